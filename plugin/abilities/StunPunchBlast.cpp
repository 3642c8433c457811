// StunPunchBlast.cpp - keypad 7.
//
// The character throws a stun punch, and 200 ms into it a blast goes off
// just ahead of it. Plain, it costs 15 korva; while aiming at anything, it
// costs 30 and the blast is stronger. One press gives one punch.

#include "Abilities.h"

void StunPunchBlast() {
    // The variant is chosen once, before the korva test; a short aimed punch
    // does not fall back to a plain one.
    uint32_t cost = 15;
    int32_t kind = 0;
    float last = 0.25f;
    if (IsPlayerTargettingAnything(PlayerIndex)) {
        cost = 30;
        kind = 2;
        last = 0.375f;
    }

    if (!HasKorva(cost)) {
        WaitKeyRelease(KeyStunPunchBlast);
        return;
    }
    SpendKorva(cost);

    PlayAnimNow("MELEE_UNARMED_BASE", "STUN_PUNCH");
    Wait(200);

    // The blast takes its z from the offsets alone, no ground lookup.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    GetOffsetFromCharInWorldCoords(PlayerChar, 0.0f, 0.375f, -1.5f, &x, &y, &z);
    AddExplosion(x, y, z, kind, 1.0f, 0, 1, last);

    WaitAnimEnd("MELEE_UNARMED_BASE", "STUN_PUNCH");
    WaitKeyRelease(KeyStunPunchBlast);
}
