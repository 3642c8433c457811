// OtherModule.cpp - a plug-in that is not Korva, for the tests of how a
// session of a module the host knows nothing of is told: it greets, sets off
// three blasts a second apart, each a few metres further east, and idles.

#include "host/ScriptNatives.h"

extern "C" void OtherMain() {
    Wait(1000);
    PrintStringWithLiteralStringNow("STRING", "Hello from another plug-in.", 2000, 1);
    for (int blast = 0; blast < 3; ++blast) {
        Wait(1000);
        AddExplosion(5.0f * static_cast<float>(blast), 10.0f, 0.0f, 2, 3.0f, 1, 0, 0.5f);
    }
    for (;;) {
        Wait(0);
    }
}
