// KeyboardExport.cpp - the native build's stand-in for the platform's
// keyboard query, which the module resolves by name when it is loaded. (On
// Windows the module loader patches the module's import of the real one
// instead.)

#include "natives/NativeCall.h"

extern "C" __attribute__((visibility("default"))) short GetKeyState(int virtual_key) {
    return sim::QueryKeyState(virtual_key);
}
