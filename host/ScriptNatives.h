// ScriptNatives.h - the natives of the script-hook host ALICE.ASI.
//
// One declaration per native, in the host's parameter order. Every argument
// is one 32-bit cell: integers, handles, 32-bit floats, or the address of a
// caller's cell. Booleans come back in the low byte of the result; any other
// value a native produces is written through a pointer to the caller's cell
// (only GetPlayerId, TimerA and TimerB return a number).
//
// In the shipped 32-bit Windows module every native is imported by its
// undecorated name from ALICE.ASI and called with the standard stack
// convention (the callee removes the arguments). In the native build the
// same names resolve to the stand-in host that loaded the module.
//
// Index
//   Types of the cells
//   Script control, timers and random numbers
//   Player
//   Character
//   Animations
//   Cars
//   Blasts, ground and positions
//   Blips and groups
//   Wanted level
//   Texts

#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define KORVA_CALL __stdcall
#if defined(ALICE_HOST_BUILD)
#define KORVA_NATIVE extern "C" __declspec(dllexport)
#else
#define KORVA_NATIVE extern "C" __declspec(dllimport)
#endif
#else
#define KORVA_CALL
#define KORVA_NATIVE extern "C" __attribute__((visibility("default")))
#endif

//-----------------------------------------------------------------------------
// Types of the cells
//-----------------------------------------------------------------------------

typedef int32_t Player; // signed: a negative index means no player
typedef uint32_t Char;  // 0 means no character
typedef uint32_t Car;
typedef uint32_t Blip;
typedef uint32_t Group;

//-----------------------------------------------------------------------------
// Script control, timers and random numbers
//-----------------------------------------------------------------------------

// Hands control to the game; returns at the first frame at least ms later,
// or at the next frame for 0. The game advances only inside Wait.
KORVA_NATIVE void KORVA_CALL Wait(uint32_t ms);
KORVA_NATIVE uint32_t KORVA_CALL TimerA();
KORVA_NATIVE uint32_t KORVA_CALL TimerB();
KORVA_NATIVE void KORVA_CALL SetTimerA(uint32_t ms);
KORVA_NATIVE void KORVA_CALL SetTimerB(uint32_t ms);
KORVA_NATIVE void KORVA_CALL GenerateRandomIntInRange(int32_t min, int32_t max, int32_t* out);
KORVA_NATIVE void KORVA_CALL GenerateRandomFloatInRange(float min, float max, float* out);

//-----------------------------------------------------------------------------
// Player
//-----------------------------------------------------------------------------

KORVA_NATIVE Player KORVA_CALL GetPlayerId();
KORVA_NATIVE bool KORVA_CALL IsPlayerPlaying(Player player);
KORVA_NATIVE bool KORVA_CALL PlayerHasChar(Player player);
KORVA_NATIVE void KORVA_CALL GetPlayerChar(Player player, Char* pchar);
KORVA_NATIVE bool KORVA_CALL IsPlayerDead(Player player);
KORVA_NATIVE bool KORVA_CALL IsPlayerBeingArrested();
KORVA_NATIVE bool KORVA_CALL IsPlayerControlOn(Player player);
KORVA_NATIVE bool KORVA_CALL IsScreenFading();
KORVA_NATIVE void KORVA_CALL SetPlayerInvincible(Player player, int32_t on);
KORVA_NATIVE void KORVA_CALL GetPlayerMaxArmour(Player player, int32_t* max);
KORVA_NATIVE bool KORVA_CALL IsPlayerTargettingAnything(Player player);
KORVA_NATIVE void KORVA_CALL GetPlayerGroup(Player player, Group* group);

//-----------------------------------------------------------------------------
// Character
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL StartCharFire(Char ch);
KORVA_NATIVE bool KORVA_CALL IsCharOnFire(Char ch);
KORVA_NATIVE bool KORVA_CALL IsCharInTaxi(Char ch);
KORVA_NATIVE bool KORVA_CALL IsCharInAnyCar(Char ch);
KORVA_NATIVE bool KORVA_CALL IsCharInAir(Char ch);
KORVA_NATIVE bool KORVA_CALL IsCharInWater(Char ch);
KORVA_NATIVE void KORVA_CALL GetCharArmour(Char ch, uint32_t* armour);
KORVA_NATIVE void KORVA_CALL AddArmourToChar(Char ch, int32_t delta);
KORVA_NATIVE void KORVA_CALL GetCharSpeed(Char ch, float* speed);
KORVA_NATIVE void KORVA_CALL GetCharVelocity(Char ch, float* x, float* y, float* z);
KORVA_NATIVE void KORVA_CALL SetCharVelocity(Char ch, float x, float y, float z);
KORVA_NATIVE void KORVA_CALL GetCharHeading(Char ch, float* heading);
KORVA_NATIVE void KORVA_CALL SetCharHeading(Char ch, float heading);
KORVA_NATIVE void KORVA_CALL CreateRandomChar(float x, float y, float z, Char* pchar);
KORVA_NATIVE void KORVA_CALL DeleteChar(Char* pchar);
KORVA_NATIVE void KORVA_CALL MarkCharAsNoLongerNeeded(Char* pchar);
KORVA_NATIVE void KORVA_CALL SetCharVisible(Char ch, int32_t visible);
KORVA_NATIVE void KORVA_CALL SetCharInvincible(Char ch, int32_t on);
KORVA_NATIVE void KORVA_CALL SetCharMoney(Char ch, int32_t money);
KORVA_NATIVE void KORVA_CALL SetCharClimbAnimRate(Char ch, float rate);
KORVA_NATIVE void KORVA_CALL SetCharMoveAnimSpeedMultiplier(Char ch, float multiplier);
KORVA_NATIVE void KORVA_CALL SetCharRelationshipAnyGroup(Char ch, int32_t setting);
KORVA_NATIVE void KORVA_CALL SetCharWeaponSkill(Char ch, int32_t skill);
KORVA_NATIVE void KORVA_CALL SetCharShootRate(Char ch, int32_t rate);
KORVA_NATIVE void KORVA_CALL GiveWeaponToChar(Char ch, int32_t weapon, int32_t ammo,
                                              int32_t hidden);
KORVA_NATIVE void KORVA_CALL SetBlockingOfNonTemporaryEvents(Char ch, int32_t on);
KORVA_NATIVE void KORVA_CALL ClearCharTasks(Char ch);
KORVA_NATIVE void KORVA_CALL TaskDie(Char ch);
KORVA_NATIVE void KORVA_CALL TaskShootAtCoord(Char ch, float x, float y, float z, int32_t time_ms,
                                              int32_t pattern);
KORVA_NATIVE bool KORVA_CALL IsCharShooting(Char ch);

//-----------------------------------------------------------------------------
// Animations. TaskPlayAnim takes the name before the group; every other
// animation native takes the group first.
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL RequestAnims(const char* group);
KORVA_NATIVE bool KORVA_CALL HaveAnimsLoaded(const char* group);
KORVA_NATIVE void KORVA_CALL TaskPlayAnim(Char ch, const char* anim, const char* group, float blend,
                                          int32_t loop, int32_t lock_x, int32_t lock_y,
                                          int32_t lock_f, int32_t time_ms);
KORVA_NATIVE bool KORVA_CALL IsCharPlayingAnim(Char ch, const char* group, const char* anim);
KORVA_NATIVE bool KORVA_CALL HasCharAnimFinished(Char ch, const char* group, const char* anim);
KORVA_NATIVE void KORVA_CALL SetCharAnimSpeed(Char ch, const char* group, const char* anim,
                                              float speed);

//-----------------------------------------------------------------------------
// Cars
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL GetCarCharIsUsing(Char ch, Car* pcar);
KORVA_NATIVE void KORVA_CALL SetCanBurstCarTyres(Car car, int32_t on);
KORVA_NATIVE void KORVA_CALL SetCarCanBeDamaged(Car car, int32_t on);
KORVA_NATIVE void KORVA_CALL SetCarCanBeVisiblyDamaged(Car car, int32_t on);
KORVA_NATIVE void KORVA_CALL MarkCarAsNoLongerNeeded(Car* pcar);

//-----------------------------------------------------------------------------
// Blasts, ground and positions
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL GetOffsetFromCharInWorldCoords(Char ch, float ox, float oy, float oz,
                                                            float* x, float* y, float* z);
KORVA_NATIVE bool KORVA_CALL GetGroundZFor3DCoord(float x, float y, float z, float* ground_z);
KORVA_NATIVE void KORVA_CALL AddExplosion(float x, float y, float z, int32_t kind, float radius,
                                          int32_t sound, int32_t invisible, float camera_shake);

//-----------------------------------------------------------------------------
// Blips and groups
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL AddBlipForChar(Char ch, Blip* pblip);
KORVA_NATIVE void KORVA_CALL RemoveBlip(Blip blip);
KORVA_NATIVE void KORVA_CALL SetBlipAsFriendly(Blip blip, int32_t on);
KORVA_NATIVE void KORVA_CALL ChangeBlipColour(Blip blip, int32_t colour);
KORVA_NATIVE void KORVA_CALL ChangeBlipScale(Blip blip, float scale);
KORVA_NATIVE bool KORVA_CALL DoesGroupExist(Group group);
KORVA_NATIVE void KORVA_CALL CreateGroup(int32_t kind, Group* pgroup, int32_t script_owned);
KORVA_NATIVE void KORVA_CALL SetGroupMember(Group group, Char ch);
KORVA_NATIVE void KORVA_CALL RemoveCharFromGroup(Char ch);
KORVA_NATIVE void KORVA_CALL SetGroupSeparationRange(Group group, float range);

//-----------------------------------------------------------------------------
// Wanted level
//-----------------------------------------------------------------------------

KORVA_NATIVE bool KORVA_CALL IsWantedLevelGreater(Player player, int32_t level);
KORVA_NATIVE void KORVA_CALL AlterWantedLevel(Player player, int32_t level);
KORVA_NATIVE void KORVA_CALL ApplyWantedLevelChangeNow(Player player);

//-----------------------------------------------------------------------------
// Texts
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL PrintStringWithLiteralStringNow(const char* key, const char* text,
                                                             uint32_t time_ms, int32_t flag);
