// KeyboardBindingWin.cpp - the keyboard query the Windows loader puts in
// place of user32's GetKeyState in the module's import table, so that the
// key presses of a scenario reach the very file that players get. It has
// GetKeyState's calling convention: the module's call site removes nothing
// from the stack, so this function must.

#include "natives/KeyboardBinding.h"
#include "natives/NativeCall.h"

namespace sim {

namespace {

short __stdcall StandInGetKeyState(int virtual_key) {
    return QueryKeyState(virtual_key);
}

} // namespace

PluginModule::KeyStateQuery ModuleKeyStateQuery() {
    return &StandInGetKeyState;
}

} // namespace sim
