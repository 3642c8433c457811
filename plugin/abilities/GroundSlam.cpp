// GroundSlam.cpp - keypad 9.
//
// The character strikes the ground; 650 ms in, a main blast goes off just
// ahead of it, with smaller blasts in the same frame. Plain, it costs 25
// korva and adds one small blast; while aiming, it costs 50, hits harder and
// adds nine small blasts on a square grid around the character.

#include "Abilities.h"

// The aimed variant's small blasts: the centre first, then the eight around
// it in turn, on a grid of spacing 2.5.
static const float SlamGridFirst[9] = {0.0f, 0.0f, 2.5f, 2.5f, 2.5f, 0.0f, -2.5f, -2.5f, -2.5f};
static const float SlamGridSecond[9] = {0.0f, 2.5f, 2.5f, 0.0f, -2.5f, -2.5f, -2.5f, 0.0f, 2.5f};

// Small blasts take their z from the offsets alone, no ground lookup.
static void SlamSmallBlast(float first, float second) {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    GetOffsetFromCharInWorldCoords(PlayerChar, first, second, -1.5f, &x, &y, &z);
    AddExplosion(x, y, z, 3, 1.0f, 0, 1, 0.1f);
}

void GroundSlam() {
    // The variant is chosen once, before the korva test; a short aimed slam
    // does not fall back to a plain one.
    int aimed = IsPlayerTargettingAnything(PlayerIndex) ? 1 : 0;
    uint32_t cost = 25;
    int32_t kind = 6;
    float last = 0.75f;
    if (aimed == 1) {
        cost = 50;
        kind = 13;
        last = 1.0f;
    }

    if (!HasKorva(cost)) {
        WaitKeyRelease(KeyGroundSlam);
        return;
    }
    SpendKorva(cost);

    PlayAnimNow("MELEE_PLAYER_GROUND", "GROUND_ATTACK_C");
    Wait(650);

    // All blasts go off in one frame: no wait between them.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    GetOffsetFromCharInWorldCoords(PlayerChar, 0.0f, 0.75f, 0.0f, &x, &y, &z);
    AddExplosion(x, y, z, kind, 1.0f, 1, 0, last);

    if (aimed == 1) {
        for (int i = 0; i < 9; i++) {
            SlamSmallBlast(SlamGridFirst[i], SlamGridSecond[i]);
        }
    } else {
        SlamSmallBlast(0.0f, 0.75f);
    }

    WaitAnimEnd("MELEE_PLAYER_GROUND", "GROUND_ATTACK_C");
    WaitKeyRelease(KeyGroundSlam);
}
