// ShockTrail.cpp - keypad 8.
//
// The character plays a ground attack; 230 ms in, a blast goes off close to
// it. While the key stays held and korva lasts, the attack is held still and
// further ground blasts follow at short random intervals, each a random step
// further out, until the trail has run past 12.5. Each blast costs 5 korva.

#include "Abilities.h"

void ShockTrail() {
    if (!HasKorva(5)) {
        WaitKeyRelease(KeyShockTrail);
        return;
    }

    float first = 0.0f;
    float second = 0.0f;
    int frozen = 0;
    int armed = 0;
    int32_t interval = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    PlayAnimNow("MELEE_PLAYER_GROUND", "GROUND_ATTACK_D");
    Wait(230);

    // The first blast goes off whatever the spend did, with no ground lookup.
    SpendKorva(5);
    GetOffsetFromCharInWorldCoords(PlayerChar, 0.0f, 0.5f, 0.0f, &x, &y, &z);
    AddExplosion(x, y, z, 1, 1.0f, 1, 0, 0.0625f);

    // The length limit is tested before a pass, so the last blast lies past
    // 12.5; the korva test comes first and shows its message when short.
    while (HasKorva(5) && IsKeyHeld(KeyShockTrail) && second <= 12.5f) {
        if (frozen == 0) {
            frozen = 1;
            SetCharAnimSpeed(PlayerChar, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_D", 0.0f);
        }
        if (armed == 0) {
            armed = 1;
            SetTimerA(0);
            GenerateRandomIntInRange(0, 250, &interval);
        }
        if (TimerA() > (uint32_t)interval) {
            float step1 = 0.0f;
            float step2 = 0.0f;
            SpendKorva(5);
            GenerateRandomFloatInRange(-1.0f, 1.0f, &step1);
            GenerateRandomFloatInRange(2.5f, 5.0f, &step2);
            first = first + step1;
            second = second + step2;
            // Placed from where the character is now, not from the first blast.
            GetOffsetFromCharInWorldCoords(PlayerChar, first, second, 1000.0f, &x, &y, &z);
            GetGroundZFor3DCoord(x, y, z, &z);
            AddExplosion(x, y, z, 1, 1.0f, 1, 0, 0.0625f);
            // The next pass resets the clock and draws a new interval.
            armed = 0;
        }
        Wait(0);
    }

    // Back to the normal rate, not the doubled one of the speed boost.
    if (frozen == 1) {
        SetCharAnimSpeed(PlayerChar, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_D", 1.0f);
    }

    WaitAnimEnd("MELEE_PLAYER_GROUND", "GROUND_ATTACK_D");
    WaitKeyRelease(KeyShockTrail);
}
