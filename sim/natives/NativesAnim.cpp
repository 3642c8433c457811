// NativesAnim.cpp - animation groups and the animations of characters.

#include "host/ScriptNatives.h"
#include "natives/NativeCall.h"

using sim::NativeCall;

KORVA_NATIVE void KORVA_CALL RequestAnims(const char* group) {
    NativeCall c("RequestAnims");
    c.Str(group);
    if (c.ans == nullptr) {
        c.world.RequestAnimGroup(group, c.now_ms);
    }
}

KORVA_NATIVE bool KORVA_CALL HaveAnimsLoaded(const char* group) {
    NativeCall c("HaveAnimsLoaded");
    c.Str(group);
    if (c.ans) {
        return c.Ret(c.ans->Bool("HaveAnimsLoaded", true));
    }
    return c.Ret(c.world.AnimGroupLoaded(group, c.now_ms));
}

KORVA_NATIVE void KORVA_CALL TaskPlayAnim(Char ch, const char* anim, const char* group, float blend,
                                          int32_t loop, int32_t lock_x, int32_t lock_y,
                                          int32_t lock_f, int32_t time_ms) {
    NativeCall c("TaskPlayAnim");
    c.U32(ch);
    c.Str(anim);
    c.Str(group);
    c.F32(blend);
    c.I32(loop);
    c.I32(lock_x);
    c.I32(lock_y);
    c.I32(lock_f);
    c.I32(time_ms);
    if (c.ans) {
        return;
    }
    sim::Character& p = c.CharAt(ch);
    // As in the game, an animation of a group that is not loaded does not play.
    if (p.exists && c.world.AnimGroupLoaded(group, c.now_ms)) {
        c.world.PlayAnim(p, group, anim, true);
        p.anims.back().started_ms = c.now_ms;
    }
}

KORVA_NATIVE bool KORVA_CALL IsCharPlayingAnim(Char ch, const char* group, const char* anim) {
    NativeCall c("IsCharPlayingAnim");
    c.U32(ch);
    c.Str(group);
    c.Str(anim);
    if (c.ans) {
        return c.Ret(c.ans->Bool("IsCharPlayingAnim", false));
    }
    const sim::PlayingAnim* a = c.world.FindAnim(c.CharAt(ch), group, anim);
    return c.Ret(a != nullptr && a->playing);
}

KORVA_NATIVE bool KORVA_CALL HasCharAnimFinished(Char ch, const char* group, const char* anim) {
    NativeCall c("HasCharAnimFinished");
    c.U32(ch);
    c.Str(group);
    c.Str(anim);
    if (c.ans) {
        return c.Ret(c.ans->Bool("HasCharAnimFinished", true));
    }
    const sim::PlayingAnim* a = c.world.FindAnim(c.CharAt(ch), group, anim);
    return c.Ret(a != nullptr && a->finished);
}

namespace {

// Every call of SetCharAnimSpeed that neither shortcut below takes: calls
// that are answered, observed, faulted or from outside the script, unknown
// or gone characters, new pairs of texts.
[[gnu::noinline]] void SetCharAnimSpeedWholeRoad(Char ch, const char* group, const char* anim,
                                                 float speed) {
    NativeCall c("SetCharAnimSpeed");
    c.U32(ch);
    c.Str(group);
    c.Str(anim);
    c.F32(speed);
    if (c.ans) {
        return;
    }
    c.CharAt(ch).anim_speeds.Set(group, anim, speed);
}

// Every call the plain-call shortcut does not take. A traced run writes a
// line for each of the frame loop's two hundred sets: when the call is only
// traced (no observer reads it, the world answers, no fault, in the script)
// and the character exists and its table knows the pair, the whole road
// would do no more than count the call for an observer that does not read
// it, set the speed and write the line, so this does just that, without the
// whole road's tests of what it is not.
[[gnu::noinline]] void SetCharAnimSpeedCall(Char ch, const char* group, const char* anim,
                                            float speed) {
    static constexpr sim::NativeName kName("SetCharAnimSpeed");
    sim::Host* h = sim::Host::Current();
    if (h != nullptr && h->UncountedModeOf(kName.index).only_traced()) {
        sim::Character* p = h->world().FindChar(ch);
        if (p != nullptr && p->exists && p->anim_speeds.SetKnown(group, anim, speed)) {
            if (h->call_mode().observed()) {
                h->CountUnobservedCall();
            }
            sim::TraceWriter& tr = h->trace();
            tr.Begin(h->clock().now_ms(), kName.text, kName.chars);
            tr.ArgU32(ch);
            tr.ArgStr(group);
            tr.ArgStr(anim);
            tr.ArgF32(speed);
            tr.End();
            return;
        }
    }
    SetCharAnimSpeedWholeRoad(ch, group, anim, speed);
}

} // namespace

KORVA_NATIVE void KORVA_CALL SetCharAnimSpeed(Char ch, const char* group, const char* anim,
                                              float speed) {
    // The plug-in's frame loop makes over two hundred of these calls in
    // every frame, with the same texts each time. In a plain call on a
    // character that exists and whose table knows the pair, the speed is
    // simply set: the whole road would do no more than that.
    if (NativeCall::CharShortcut("SetCharAnimSpeed", ch, [&](sim::Character& p) {
            return p.anim_speeds.SetKnown(group, anim, speed);
        })) {
        return;
    }
    SetCharAnimSpeedCall(ch, group, anim, speed);
}
