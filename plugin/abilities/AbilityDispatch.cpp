// AbilityDispatch.cpp - the keypad keys and the abilities they run.

#include "Abilities.h"

// The key table, in the order in which the keys are tested: the key of each
// row and its ability.
static const int16_t AbilityKeys[7] = {
    KeyExplosionRing,        // keypad 5
    KeyGroundSlam,           // keypad 9
    KeyShockTrail,           // keypad 8
    KeyStunPunchBlast,       // keypad 7
    KeyBodyguardSquad,       // keypad 6
    KeyHiddenRocketShove,    // keypad 3
    KeyWantedLevelReduction, // keypad 2
};

static void (*const AbilityProcs[7])() = {
    ExplosionRing,        // keypad 5
    GroundSlam,           // keypad 9
    ShockTrail,           // keypad 8
    StunPunchBlast,       // keypad 7
    BodyguardSquad,       // keypad 6
    HiddenRocketShove,    // keypad 3
    WantedLevelReduction, // keypad 2
};

// Each ability returns only after its own key is up, so a later key still
// held by then starts its ability within this same call.
void PollAbilityKeys() {
    for (int i = 0; i < 7; i++) {
        if (IsKeyHeld(AbilityKeys[i])) {
            AbilityProcs[i]();
        }
    }
}
