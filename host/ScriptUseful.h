// ScriptUseful.h - small helpers over the platform that every ability needs.
//
// GetKeyState is the platform's keyboard-state query: in the shipped module
// it is imported from the Windows user-interface library; in the native
// build the stand-in host that loaded the module provides it.

#pragma once

#include "ScriptNatives.h"

#if defined(_WIN32)
extern "C" __declspec(dllimport) short __stdcall GetKeyState(int virtual_key);
#else
extern "C" __attribute__((visibility("default"))) short GetKeyState(int virtual_key);
#endif

// True while the key is down: the upper byte of its 16-bit state is all ones.
// The low byte carries the toggle state and plays no part.
bool IsKeyHeld(int16_t key);
