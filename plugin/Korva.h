// Korva.h - the module's globals and the procedures its systems share.
//
// Index
//   Player globals (written by the frame loop only)
//   Frame-loop latches
//   Entry and frame loop         Korva.cpp
//   Korva meter                  KorvaMeter.cpp
//   Animation speed boost        AnimSpeedBoost.cpp
//   Super jump                   SuperJump.cpp
//   Abilities                    abilities/Abilities.h

#pragma once

#include "../host/ScriptNatives.h"

// Player globals: 0 at load, refreshed at the top of every frame.
extern Player PlayerIndex;
extern Char PlayerChar;

// Latches of the frame loop, 0 or 1. JumpBoosted is set by BoostJump and
// cleared by the frame loop whenever the character stands on the ground.
extern int FireStepDone;
extern int InvincibleSet;
extern int CarProtected;
extern int JumpBoosted;
extern Car CurrentCar;

// The script's entry; the module exports it as "main".
extern "C" void KorvaMain();

// Korva meter: korva is the armour of the player's character.
bool HasKorva(uint32_t cost);
void SpendKorva(uint32_t cost);
void GrantKorva(int32_t amount);
void RegenerateKorva();

// Animation speed boost.
void BoostOnFootAnims();
void BoostGroundedAnims();

// Super jump.
void BoostJump();
