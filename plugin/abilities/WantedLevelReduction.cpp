// WantedLevelReduction.cpp - keypad 2.
//
// When the player is wanted, the character makes a rude gesture and, 250 ms
// into it, the wanted level drops by one star, for 100 korva. When the
// player is not wanted, a message says so and nothing is spent.

#include "Abilities.h"

void WantedLevelReduction() {
    // Asked before korva, so a player not wanted sees only this message.
    if (!IsWantedLevelGreater(PlayerIndex, 0)) {
        PrintStringWithLiteralStringNow("STRING", "You do not need use that at this moment!", 1000,
                                        0);
        WaitKeyRelease(KeyWantedLevelReduction);
        return;
    }

    if (!HasKorva(100)) {
        WaitKeyRelease(KeyWantedLevelReduction);
        return;
    }
    SpendKorva(100);

    PlayAnimNow("PED", "FUCK_U");
    Wait(250);

    // The level is read now, after the delay, not at the press; anything
    // above 5 counts as 6.
    int32_t level = 0;
    for (int32_t n = 5; n >= 0; n--) {
        if (IsWantedLevelGreater(PlayerIndex, n)) {
            level = n + 1;
            break;
        }
    }

    // A level that fell to 0 during the delay is left alone rather than set
    // to -1; the korva is spent and the animation plays all the same.
    if (level > 0) {
        AlterWantedLevel(PlayerIndex, level - 1);
        ApplyWantedLevelChangeNow(PlayerIndex);
    }

    WaitAnimEnd("PED", "FUCK_U");
    WaitKeyRelease(KeyWantedLevelReduction);
}
