// SuperJump.cpp - the jump boost.
//
// Every jump on foot gets one extra push: a running jump has its velocity
// scaled by the character's speed plus a random lift, a standing jump is
// thrown straight up. JumpBoosted allows one boost per jump; the frame loop
// clears it whenever the character stands on the ground.

#include "Korva.h"

static bool IsRunningJumpInAir() {
    // The left-foot jump is asked only when the right-foot one is not playing.
    return IsCharPlayingAnim(PlayerChar, "JUMP_STD", "JUMP_INAIR_R") ||
           IsCharPlayingAnim(PlayerChar, "JUMP_STD", "JUMP_INAIR_L");
}

void BoostJump() {
    if (JumpBoosted == 0 && IsRunningJumpInAir()) {
        float speed = 0.0f;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        float lift = 0.0f;
        GetCharSpeed(PlayerChar, &speed);
        GetCharVelocity(PlayerChar, &x, &y, &z);
        // Formed in double and rounded to float once, when stored, so that
        // z * speed is not rounded before the lift is added.
        x = (float)((double)x * (double)speed);
        y = (float)((double)y * (double)speed);
        GenerateRandomFloatInRange(2.5f, 5.0f, &lift);
        z = (float)((double)z * (double)speed + (double)lift);
        SetCharVelocity(PlayerChar, x, y, z);
        // Tests before it waits: a jump already over costs no frame.
        while (IsRunningJumpInAir()) {
            Wait(0);
        }
        JumpBoosted = 1;
    }

    // The latch keeps this from following a running-jump boost in one frame.
    if (JumpBoosted == 0 && IsCharPlayingAnim(PlayerChar, "JUMP_STD", "JUMP_ON_SPOT")) {
        float lift = 0.0f;
        Wait(250);
        GenerateRandomFloatInRange(2.5f, 5.0f, &lift);
        float z = (float)(10.0 + (double)lift);
        SetCharVelocity(PlayerChar, 0.0f, 0.0f, z);
        while (IsCharPlayingAnim(PlayerChar, "JUMP_STD", "JUMP_ON_SPOT")) {
            Wait(0);
        }
        JumpBoosted = 1;
    }
}
