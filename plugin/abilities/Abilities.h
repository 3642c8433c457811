// Abilities.h - the keypad abilities, their dispatch and their shared steps.
//
// Index
//   Dispatch             AbilityDispatch.cpp
//   Shared steps         AbilitySteps.cpp
//   One file per ability ExplosionRing.cpp ... WantedLevelReduction.cpp

#pragma once

#include "../Korva.h"
#include "../../host/ScriptUseful.h"

// Virtual-key codes of the keypad keys, in the order the dispatch tests them.
enum : int16_t {
    KeyExplosionRing = 101,        // VK_NUMPAD5
    KeyGroundSlam = 105,           // VK_NUMPAD9
    KeyShockTrail = 104,           // VK_NUMPAD8
    KeyStunPunchBlast = 103,       // VK_NUMPAD7
    KeyBodyguardSquad = 102,       // VK_NUMPAD6
    KeyHiddenRocketShove = 99,     // VK_NUMPAD3
    KeyWantedLevelReduction = 98,  // VK_NUMPAD2
};

// Tests every ability key once, in table order, and runs the ability of each
// key found held to its end (every ability returns only after its key is up).
void PollAbilityKeys();

// Shared steps.
void WaitKeyRelease(int16_t key);
void PlayAnimNow(const char* group, const char* anim);
void WaitAnimEnd(const char* group, const char* anim);

// The abilities.
void ExplosionRing();
void GroundSlam();
void ShockTrail();
void StunPunchBlast();
void BodyguardSquad();
void HiddenRocketShove();
void WantedLevelReduction();

// The squad roster, the only ability state that outlives a call. Touched by
// BodyguardSquad alone; visible here so the host's tests can read it.
extern Char MemberChars[7];
extern Blip MemberBlips[7];
extern int8_t LastMember;
extern int8_t LastMemberBlip;
