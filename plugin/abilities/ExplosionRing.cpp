// ExplosionRing.cpp - keypad 5.
//
// The character raises its hands and, for as long as the key stays held,
// the hands stay up and korva lasts, sets off ground explosions at random
// points of a square around itself that widens every frame, with more blasts
// per frame as it grows. Each frame of blasts costs 2 korva.

#include "Abilities.h"

// One blast at a random point within the bounds, 1.5 below the ground there.
static void RingBlast(float low1, float high1, float low2, float high2) {
    float first = 0.0f;
    float second = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    GenerateRandomFloatInRange(low1, high1, &first);
    GenerateRandomFloatInRange(low2, high2, &second);
    GetOffsetFromCharInWorldCoords(PlayerChar, first, second, 1000.0f, &x, &y, &z);
    GetGroundZFor3DCoord(x, y, z, &z);
    z = z - 1.5f;
    AddExplosion(x, y, z, 2, 1.0f, 0, 1, 0.375f);
}

void ExplosionRing() {
    if (!HasKorva(2)) {
        WaitKeyRelease(KeyExplosionRing);
        return;
    }

    float low1 = -5.0f;
    float high1 = 5.0f;
    float low2 = -5.0f;
    float high2 = 5.0f;

    PlayAnimNow("PED", "HANDSUP");
    Wait(500);

    // The korva test comes first, so running out shows its message even when
    // the key is let go in the same frame.
    while (HasKorva(2) && IsKeyHeld(KeyExplosionRing) &&
           IsCharPlayingAnim(PlayerChar, "PED", "HANDSUP")) {
        RingBlast(low1, high1, low2, high2);
        if (high1 > 10.0f) {
            RingBlast(low1, high1, low2, high2);
        }
        if (high1 > 15.0f) {
            RingBlast(low1, high1, low2, high2);
        }
        if (high1 > 20.0f) {
            RingBlast(low1, high1, low2, high2);
        }
        if (high1 > 25.0f) {
            RingBlast(low1, high1, low2, high2);
        }
        // The square stops growing at 27.0 to each side.
        if (high2 <= 26.0f) {
            high1 = high1 + 1.0f;
            low1 = low1 + -1.0f;
            high2 = high2 + 1.0f;
            low2 = low2 + -1.0f;
        }
        Wait(0);
        SpendKorva(2);
    }

    // Hands still up (key released or korva gone): take them down.
    if (!HasCharAnimFinished(PlayerChar, "PED", "HANDSUP")) {
        ClearCharTasks(PlayerChar);
        Wait(250);
    }

    WaitKeyRelease(KeyExplosionRing);
}
