// KeyboardBindingWasm.cpp - the keyboard query under the platform's name,
// GetKeyState, which the linked-in plug-in's calls resolve to when the
// program is linked.

#include "natives/KeyboardBinding.h"
#include "natives/NativeCall.h"

extern "C" short GetKeyState(int virtual_key) {
    return sim::QueryKeyState(virtual_key);
}

namespace sim {

PluginModule::KeyStateQuery ModuleKeyStateQuery() {
    return &GetKeyState;
}

} // namespace sim
