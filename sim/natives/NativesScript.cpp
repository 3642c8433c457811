// NativesScript.cpp - Wait, the timers, random numbers, texts and the
// keyboard query.

#include "host/ScriptNatives.h"
#include "natives/NativeCall.h"

#include <optional>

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
    // last act.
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
    std::optional<std::int32_t> scripted = c.world.TakeScriptedInt(min, max);
    c.OutI32(out, scripted ? *scripted : c.host.random().Int(min, max));
}

KORVA_NATIVE void KORVA_CALL GenerateRandomFloatInRange(float min, float max, float* out) {
    NativeCall c("GenerateRandomFloatInRange");
    c.F32(min);
    c.F32(max);
    if (c.ans) {
        c.OutF32(out, c.ans->Float("GenerateRandomFloatInRange", min, max));
        return;
    }
    std::optional<float> scripted = c.world.TakeScriptedFloat(min, max);
    c.OutF32(out, scripted ? *scripted : c.host.random().Float(min, max));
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
