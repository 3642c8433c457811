// BaselineModule.cpp - the frame benchmark's baseline, built as a module of
// its own exactly as the plug-in is (same flags, natives resolved at load),
// so the two differ only in the code that makes the calls.

#include "StraightLineFrame.h"

// Exported as "main", like the plug-in's entry. The start-up matches the
// plug-in's so both scripts reach their frames after the same Waits.
extern "C" void BaselineMain() {
    Wait(5000);
    PrintStringWithLiteralStringNow("STRING", "Welcome to KORVAFUL MODE MOD by Dornel.", 4000, 0);
    Wait(5000);
    for (;;) {
        StraightLineFrame();
        Wait(0);
    }
}
