// HiddenRocketShove.cpp - keypad 3.
//
// The character starts a shove and holds it still, while an invisible,
// invincible shooter created right beside it fires a rocket straight ahead.
// Once the shot is off (or after 4000 ms) the shove goes on at twice its
// rate and the shooter is deleted. Each use costs 20 korva.

#include "Abilities.h"

// The shooter's rocket animations, run at twice their rate until it fires.
static const char* const GunRocketAnims[14] = {
    "MELEE_CROUCH",   "UNHOLSTER_CROUCH", "UNHOLSTER",     "MELEE",           "RELOAD",
    "HOLSTER_CROUCH", "FIRE_CROUCH",      "RELOAD_CROUCH", "DISCARD_CROUCH",  "DISCARD",
    "HOLSTER_2_AIM",  "HOLSTER",          "FIRE",          "WALL_BLOCK_IDLE",
};

void HiddenRocketShove() {
    if (!HasKorva(20)) {
        WaitKeyRelease(KeyHiddenRocketShove);
        return;
    }
    SpendKorva(20);

    PlayAnimNow("MELEE_PED_UNARMED", "SHOVE");
    Wait(300);
    SetCharAnimSpeed(PlayerChar, "MELEE_PED_UNARMED", "SHOVE", 0.0f);

    // The shooter stands on the ground beside the character, turned its way.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float h = 0.0f;
    Char shooter = 0;
    GetOffsetFromCharInWorldCoords(PlayerChar, -0.125f, 0.5f, 0.0f, &x, &y, &z);
    GetGroundZFor3DCoord(x, y, z, &z);
    GetCharHeading(PlayerChar, &h);
    CreateRandomChar(x, y, z, &shooter);
    GiveWeaponToChar(shooter, 18, 8, 1);
    SetBlockingOfNonTemporaryEvents(shooter, 1);
    SetCharHeading(shooter, h);
    SetCharInvincible(shooter, 1);
    SetCharVisible(shooter, 0);

    // The target, 1000.0 ahead of the shooter, written over the spot.
    GetOffsetFromCharInWorldCoords(shooter, 0.0f, 1000.0f, 0.0f, &x, &y, &z);
    TaskShootAtCoord(shooter, x, y, z, 2000, 2000);

    // Tested before any wait: a shooter already firing costs no frame.
    SetTimerA(0);
    for (;;) {
        if (IsCharShooting(shooter)) {
            break;
        }
        if (TimerA() >= 4000u) {
            break;
        }
        for (int i = 0; i < 14; i++) {
            SetCharAnimSpeed(shooter, "GUN@ROCKET", GunRocketAnims[i], 2.0f);
        }
        Wait(0);
    }

    SetCharAnimSpeed(PlayerChar, "MELEE_PED_UNARMED", "SHOVE", 2.0f);
    DeleteChar(&shooter);
    MarkCharAsNoLongerNeeded(&shooter);

    WaitAnimEnd("MELEE_PED_UNARMED", "SHOVE");
    WaitKeyRelease(KeyHiddenRocketShove);
}
