#include "ScriptUseful.h"

bool IsKeyHeld(int16_t key) {
    // The code is widened with its sign, and the state's low 16 bits are
    // shifted logically, so that only a state of 0xFF00 or more is "held".
    short state = GetKeyState((int)key);
    uint16_t bits = (uint16_t)state;
    return (bits >> 8) == 255;
}
