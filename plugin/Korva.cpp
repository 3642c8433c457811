// Korva.cpp - the script entry and the frame loop.
//
// The host runs KorvaMain (exported as "main") as a script: it greets the
// player, then runs one pass of the frame loop per frame, for ever. Every
// other part of the plug-in is called from here.

#include "Korva.h"

#include "abilities/Abilities.h"

// Player globals.
Player PlayerIndex = 0;
Char PlayerChar = 0;

// Frame-loop latches.
int FireStepDone = 0;
int InvincibleSet = 0;
int CarProtected = 0;
int JumpBoosted = 0;
Car CurrentCar = 0;

// One frame, up to but not including its closing Wait(0). Returning is
// "ending the frame".
static void RunFrame() {
    PlayerIndex = GetPlayerId();
    if (PlayerIndex < 0) {
        return;
    }
    if (!IsPlayerPlaying(PlayerIndex)) {
        return;
    }
    if (!PlayerHasChar(PlayerIndex)) {
        return;
    }
    GetPlayerChar(PlayerIndex, &PlayerChar);
    if (PlayerChar == 0) {
        return;
    }

    // Dead or being arrested: the one-time steps must run again after the
    // respawn. A car protected before is handed back to the game here: once
    // the latch is cleared nothing would ever release it, and every death in
    // a car would leave one more car held by the script for good.
    if (IsPlayerDead(PlayerIndex) || IsPlayerBeingArrested()) {
        if (CarProtected == 1) {
            MarkCarAsNoLongerNeeded(&CurrentCar);
        }
        FireStepDone = 0;
        InvincibleSet = 0;
        CarProtected = 0;
        Wait(250);
        return;
    }

    // Losing control may lose the invincibility too, so it is set again.
    if (!IsPlayerControlOn(PlayerIndex)) {
        InvincibleSet = 0;
        Wait(250);
        return;
    }

    // Each wait loop tests before it waits, so a condition already false
    // costs no frame.
    if (FireStepDone == 0) {
        while (IsScreenFading()) {
            Wait(0);
        }
        StartCharFire(PlayerChar);
        while (IsCharOnFire(PlayerChar)) {
            Wait(0);
        }
        FireStepDone = 1;
    }

    if (InvincibleSet == 0) {
        while (IsCharInTaxi(PlayerChar)) {
            Wait(0);
        }
        SetPlayerInvincible(PlayerIndex, 1);
        InvincibleSet = 1;
    }

    // Korva comes back in a car as well as on foot.
    RegenerateKorva();

    if (IsCharInAnyCar(PlayerChar)) {
        if (CarProtected == 1) {
            return;
        }
        CarProtected = 1;
        GetCarCharIsUsing(PlayerChar, &CurrentCar);
        SetCanBurstCarTyres(CurrentCar, 0);
        SetCarCanBeDamaged(CurrentCar, 0);
        SetCarCanBeVisiblyDamaged(CurrentCar, 0);
        return;
    }

    // On foot: the car protected earlier is handed back to the game.
    if (CarProtected == 1) {
        MarkCarAsNoLongerNeeded(&CurrentCar);
        CarProtected = 0;
    }

    BoostOnFootAnims();

    // The water test is made only when the character is not in the air.
    if (!IsCharInAir(PlayerChar) && !IsCharInWater(PlayerChar)) {
        JumpBoosted = 0;
        BoostGroundedAnims();
        PollAbilityKeys();
    }

    BoostJump();
}

extern "C" void KorvaMain() {
    Wait(5000);
    PrintStringWithLiteralStringNow("STRING", "Welcome to KORVAFUL MODE MOD by Dornel.", 4000, 0);
    Wait(5000);

    FireStepDone = 0;
    InvincibleSet = 0;
    CarProtected = 0;
    JumpBoosted = 0;

    for (;;) {
        RunFrame();
        Wait(0);
    }
}
