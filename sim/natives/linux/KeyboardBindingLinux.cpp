// KeyboardBindingLinux.cpp - the keyboard query, exported by the stand-in
// host under the platform's name, GetKeyState: the module's import of that
// name binds to it when the module is loaded.

#include "natives/KeyboardBinding.h"
#include "natives/NativeCall.h"

extern "C" __attribute__((visibility("default"))) short GetKeyState(int virtual_key) {
    return sim::QueryKeyState(virtual_key);
}

namespace sim {

PluginModule::KeyStateQuery ModuleKeyStateQuery() {
    return &GetKeyState;
}

} // namespace sim
