// KorvaMeter.cpp - korva, the armour of the player's character.
//
// The meter keeps nothing of its own: every call reads the armour and the
// maximum afresh. Armour can only be added to, so a new value is set by
// emptying the meter with the negated maximum and then adding the value.

#include "Korva.h"

// 32-bit two's-complement negation, done in unsigned arithmetic so that the
// most negative maximum wraps instead of overflowing.
static int32_t NegateArmour(int32_t value) {
    return (int32_t)(0u - (uint32_t)value);
}

bool HasKorva(uint32_t cost) {
    uint32_t armour = 0;
    GetCharArmour(PlayerChar, &armour);
    if (cost <= armour) {
        return true;
    }
    PrintStringWithLiteralStringNow("STRING", "You do not have enough korva!", 1000, 0);
    return false;
}

void SpendKorva(uint32_t cost) {
    uint32_t armour = 0;
    GetCharArmour(PlayerChar, &armour);
    if (cost > armour) {
        return;
    }
    int32_t max = 0;
    GetPlayerMaxArmour(PlayerIndex, &max);
    AddArmourToChar(PlayerChar, NegateArmour(max));
    AddArmourToChar(PlayerChar, (int32_t)(armour - cost));
}

void GrantKorva(int32_t amount) {
    int32_t max = 0;
    GetPlayerMaxArmour(PlayerIndex, &max);
    uint32_t armour = 0;
    GetCharArmour(PlayerChar, &armour);
    // Signed maximum against unsigned armour, exactly: a negative maximum
    // never grants, and an armour above 2^31 is not mistaken for a small one.
    if ((int64_t)max <= (int64_t)armour) {
        return;
    }
    AddArmourToChar(PlayerChar, NegateArmour(max));
    // Not capped at the maximum: that is the host's business.
    AddArmourToChar(PlayerChar, (int32_t)(armour + (uint32_t)amount));
}

void RegenerateKorva() {
    if (TimerB() <= 1000u) {
        return;
    }
    int32_t amount = 0;
    GenerateRandomIntInRange(1, 6, &amount);
    GrantKorva(amount);
    // Reset even when the meter was full, so a full meter restarts the count.
    SetTimerB(0);
}
