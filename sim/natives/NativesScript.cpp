// NativesScript.cpp - Wait, the timers, random numbers, texts and the
// keyboard query.

#include "host/ScriptNatives.h"
#include "natives/NativeCall.h"

#include <cstdio>
#include <optional>
#include <string>

using sim::NativeCall;

namespace {

[[gnu::noinline]] void WaitCall(uint32_t ms) {
    NativeCall c("Wait");
    c.U32(ms);
    // The line is complete before the script leaves: a run that ends while
    // the script waits still has this call in its trace.
    c.tr.End();
    c.host.ScriptWait(ms);
}

} // namespace

KORVA_NATIVE void KORVA_CALL Wait(uint32_t ms) {
    // Every frame of the script ends here. A plain call has nothing to
    // record before it leaves, and nothing to close once resumed (the host
    // resumes no script once the run has a fault), so the switch is its
    // last act. (A Wait the observer does not read still takes the whole
    // road: once a frame, it is counted before the switch.)
    if (sim::Host* h = NativeCall::PlainCallHost()) {
        h->WaitInScript(ms);
        return;
    }
    WaitCall(ms);
}

KORVA_NATIVE uint32_t KORVA_CALL TimerA() {
    NativeCall c("TimerA");
    std::uint32_t real = c.host.clock().TimerA();
    return c.RetU32(c.ans ? c.ans->Timer(real) : real);
}

KORVA_NATIVE uint32_t KORVA_CALL TimerB() {
    NativeCall c("TimerB");
    std::uint32_t real = c.host.clock().TimerB();
    return c.RetU32(c.ans ? c.ans->Timer(real) : real);
}

KORVA_NATIVE void KORVA_CALL SetTimerA(uint32_t ms) {
    NativeCall c("SetTimerA");
    c.U32(ms);
    c.host.clock().SetTimerA(ms);
}

KORVA_NATIVE void KORVA_CALL SetTimerB(uint32_t ms) {
    NativeCall c("SetTimerB");
    c.U32(ms);
    c.host.clock().SetTimerB(ms);
}

KORVA_NATIVE void KORVA_CALL GenerateRandomIntInRange(int32_t min, int32_t max, int32_t* out) {
    NativeCall c("GenerateRandomIntInRange");
    c.I32(min);
    c.I32(max);
    if (c.ans) {
        c.OutI32(out, c.ans->Int("GenerateRandomIntInRange", min, max));
        return;
    }
    sim::Scripted<std::int32_t> scripted = c.world.TakeScriptedInt(min, max);
    if (scripted.is == sim::Scripted<std::int32_t>::Is::None) [[likely]] {
        c.OutI32(out, c.host.random().Int(min, max));
        return;
    }
    if (scripted.is == sim::Scripted<std::int32_t>::Is::Unfit) {
        c.host.Fault("GenerateRandomIntInRange(" + std::to_string(min) + ", " +
                     std::to_string(max) + "): " + c.world.draws.unfit);
        c.OutI32(out, min);
        return;
    }
    c.OutI32(out, scripted.value);
}

KORVA_NATIVE void KORVA_CALL GenerateRandomFloatInRange(float min, float max, float* out) {
    NativeCall c("GenerateRandomFloatInRange");
    c.F32(min);
    c.F32(max);
    if (c.ans) {
        c.OutF32(out, c.ans->Float("GenerateRandomFloatInRange", min, max));
        return;
    }
    sim::Scripted<float> scripted = c.world.TakeScriptedFloat(min, max);
    if (scripted.is == sim::Scripted<float>::Is::None) [[likely]] {
        c.OutF32(out, c.host.random().Float(min, max));
        return;
    }
    if (scripted.is == sim::Scripted<float>::Is::Unfit) {
        char bounds[64];
        std::snprintf(bounds, sizeof bounds, "(%.9g, %.9g): ", min, max);
        c.host.Fault("GenerateRandomFloatInRange" + std::string(bounds) + c.world.draws.unfit);
        c.OutF32(out, min);
        return;
    }
    c.OutF32(out, scripted.value);
}

KORVA_NATIVE void KORVA_CALL PrintStringWithLiteralStringNow(const char* key, const char* text,
                                                             uint32_t time_ms, int32_t flag) {
    NativeCall c("PrintStringWithLiteralStringNow");
    c.Str(key);
    c.Str(text);
    c.U32(time_ms);
    c.I32(flag);
    if (c.ans == nullptr) {
        c.world.Log(c.world.texts, c.world.made.texts,
                    sim::TextShown{c.now_ms, key ? key : "", text ? text : "", time_ms});
    }
}

namespace sim {

short QueryKeyState(int virtual_key) {
    NativeCall c("GetKeyState");
    c.I32(virtual_key);
    std::uint16_t state = c.ans ? c.ans->KeyState(virtual_key) : c.world.keys.Get(virtual_key);
    auto value = static_cast<short>(state);
    c.RetI32(value);
    return value;
}

} // namespace sim
