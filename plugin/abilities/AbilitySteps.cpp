// AbilitySteps.cpp - the steps that the abilities share.

#include "Abilities.h"

// Tests before it waits, so a key already up costs no frame.
void WaitKeyRelease(int16_t key) {
    while (IsKeyHeld(key)) {
        Wait(0);
    }
}

// Returns as soon as the animation has been started. A group already loaded
// costs no frame; a group that never loads holds the script here.
void PlayAnimNow(const char* group, const char* anim) {
    RequestAnims(group);
    while (!HaveAnimsLoaded(group)) {
        Wait(0);
    }
    // This native alone takes the name before the group.
    TaskPlayAnim(PlayerChar, anim, group, 8.0f, 0, 1, 0, 0, -1);
}

// Returns when the animation has finished or TimerA reads 2000 ms; an
// animation already finished costs no frame.
void WaitAnimEnd(const char* group, const char* anim) {
    SetTimerA(0);
    for (;;) {
        if (HasCharAnimFinished(PlayerChar, group, anim)) {
            return;
        }
        if (TimerA() >= 2000u) {
            return;
        }
        Wait(0);
    }
}
