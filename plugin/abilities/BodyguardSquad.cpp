// BodyguardSquad.cpp - keypad 6.
//
// A tap summons one more bodyguard for 30 korva: a blast on the ground near
// the character, and there an armed, invincible character with a friendly
// blip joins the player's group. The squad holds seven at most. Holding the
// key past one second dismisses the whole squad, free, but only with 30 korva.

#include "Abilities.h"

// The squad roster: lasts as long as the module, nothing else resets it.
// Cells above LastMember are stale and never read; a summon writes over them.
Char MemberChars[7] = {0, 0, 0, 0, 0, 0, 0};
Blip MemberBlips[7] = {0, 0, 0, 0, 0, 0, 0};
int8_t LastMember = -1;
int8_t LastMemberBlip = -1;

// Newest to oldest, all in one frame; the cells keep their old handles.
static void DismissSquad() {
    do {
        RemoveBlip(MemberBlips[LastMemberBlip]);
        RemoveCharFromGroup(MemberChars[LastMember]);
        TaskDie(MemberChars[LastMember]);
        MarkCharAsNoLongerNeeded(&MemberChars[LastMember]);
        LastMember = (int8_t)(LastMember - 1);
        LastMemberBlip = (int8_t)(LastMemberBlip - 1);
    } while (LastMember >= 0);
}

static void SummonMember() {
    // The summon goes on whatever the spend did: korva may have dropped
    // while the key was held.
    SpendKorva(30);

    float a = 0.0f;
    float b = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    GenerateRandomFloatInRange(-10.0f, 10.0f, &a);
    GenerateRandomFloatInRange(-10.0f, 10.0f, &b);
    GetOffsetFromCharInWorldCoords(PlayerChar, a, b, 1000.0f, &x, &y, &z);
    GetGroundZFor3DCoord(x, y, z, &z);
    AddExplosion(x, y, z, 7, 1.0f, 1, 0, 0.125f);
    // The member appears one frame after the blast, on the same spot.
    Wait(0);

    LastMember = (int8_t)(LastMember + 1);
    LastMemberBlip = (int8_t)(LastMemberBlip + 1);
    CreateRandomChar(x, y, z, &MemberChars[LastMember]);
    Char m = MemberChars[LastMember];
    AddBlipForChar(m, &MemberBlips[LastMemberBlip]);
    Blip blip = MemberBlips[LastMemberBlip];

    SetBlipAsFriendly(blip, 1);
    ChangeBlipColour(blip, 0);
    ChangeBlipScale(blip, 0.75f);

    SetCharClimbAnimRate(m, 2.0f);
    SetCharInvincible(m, 1);
    SetCharMoney(m, 0);
    SetCharMoveAnimSpeedMultiplier(m, 2.0f);
    SetCharRelationshipAnyGroup(m, 1);
    SetCharWeaponSkill(m, 1);

    // Weapons 6 and 8 are drawn again.
    int32_t w = 0;
    GenerateRandomIntInRange(7, 19, &w);
    while (w == 6 || w == 8) {
        GenerateRandomIntInRange(7, 19, &w);
    }
    GiveWeaponToChar(m, w, 100000, 1);
    SetCharShootRate(m, 1000);

    Group g = 0;
    GetPlayerGroup(PlayerIndex, &g);
    if (!DoesGroupExist(g)) {
        CreateGroup(0, &g, 1);
    }
    SetGroupMember(g, m);
    SetGroupSeparationRange(g, 1000.0f);
}

void BodyguardSquad() {
    // Short of korva, not even a dismissal happens.
    if (!HasKorva(30)) {
        WaitKeyRelease(KeyBodyguardSquad);
        return;
    }

    // Tell a tap from a hold. The first pass runs in the frame of the press.
    SetTimerA(0);
    for (;;) {
        if (!IsKeyHeld(KeyBodyguardSquad)) {
            break;
        }
        if (TimerA() >= 2000u) {
            break;
        }
        if (TimerA() > 1000u && LastMember >= 0) {
            DismissSquad();
            WaitKeyRelease(KeyBodyguardSquad);
            return;
        }
        Wait(0);
    }

    // A tap, or a hold with an empty squad that reached 2000 ms.
    if (LastMember >= 6) {
        PrintStringWithLiteralStringNow("STRING", "You cannot create more members!", 1000, 0);
    } else {
        SummonMember();
    }

    WaitKeyRelease(KeyBodyguardSquad);
}
