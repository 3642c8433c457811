/*
 * Clears the plug-in's handles, flags and roster, which would otherwise carry over into the next
 * run.
 */
#include "PluginState.h"

#include "plugin/Korva.h"
#include "plugin/abilities/Abilities.h"

namespace fuzz {

void ResetPluginState() {
    PlayerIndex = 0;
    PlayerChar = 0;
    FireStepDone = 0;
    InvincibleSet = 0;
    CarProtected = 0;
    JumpBoosted = 0;
    CurrentCar = 0;
    for (int i = 0; i < 7; ++i) {
        MemberChars[i] = 0;
        MemberBlips[i] = 0;
    }
    // -1 is the empty roster; 0 would already count one member, in slot 0.
    LastMember = -1;
    LastMemberBlip = -1;
}

} // namespace fuzz
