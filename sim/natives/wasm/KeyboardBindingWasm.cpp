// KeyboardBindingWasm.cpp - the keyboard query the linked-in plug-in's calls
// of GetKeyState are handed to (engine/wasm/PluginModuleWasm.cpp binds them
// when the module is loaded).

#include "natives/KeyboardBinding.h"
#include "natives/NativeCall.h"

namespace sim {

namespace {

short StandInGetKeyState(int virtual_key) {
    return QueryKeyState(virtual_key);
}

} // namespace

PluginModule::KeyStateQuery ModuleKeyStateQuery() {
    return &StandInGetKeyState;
}

} // namespace sim
