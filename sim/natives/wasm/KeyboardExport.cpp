// KeyboardExport.cpp - the WebAssembly build's stand-in for the platform's
// keyboard query, which the linked-in plug-in's calls resolve to when the
// program is linked.

#include "natives/NativeCall.h"

extern "C" short GetKeyState(int virtual_key) {
    return sim::QueryKeyState(virtual_key);
}
