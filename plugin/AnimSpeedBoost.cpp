// AnimSpeedBoost.cpp - the animation speed boost.
//
// On foot, a fixed list of the character's animations runs at twice its rate.
// Nothing is remembered between frames: every qualifying frame sets every
// listed speed again, whether or not the animation is playing. The tables are
// constant data of fixed length, with no terminating entry.

#include "Korva.h"

// Group "JUMP_STD", 9 names.
static const char* const JumpStdAnims[9] = {
    "JUMP_LAND_R",    "JUMP_ON_SPOT",   "JUMP_LAND_L",    "JUMP_INAIR_R", "JUMP_LAND_SQUAT",
    "JUMP_TAKEOFF_R", "JUMP_TAKEOFF_L", "JUMP_LAND_ROLL", "JUMP_INAIR_L",
};

// Group "SWIMMING", 19 names.
static const char* const SwimmingAnims[19] = {
    "SPRINT",  "RUN",         "WALK_TURN_R", "RUNSTART_FWD",  "SPRINT_TURN_R",
    "RSTOP_R", "WSTOP_R",     "RUN_TURN_R",  "WALK_STRAFE_L", "SPRINT_TURN_L",
    "IDLE",    "WALK_TURN_L", "WALK",        "WALK_STRAFE_B", "WSTART",
    "WSTOP_L", "RUN_TURN_L",  "RSTOP_L",     "WALK_STRAFE_R",
};

// Group "CLIMB_STD", 43 names.
static const char* const ClimbStdAnims[43] = {
    "LADDER_CLIMB_DOWN",
    "LADDER_CLIMB_RUN",
    "FALL_FALL",
    "LADDER_CLIMB",
    "WAIST_TO_VAULT_SHALLOW",
    "WAIST_TO_STAND_UNARMED",
    "FALL_LAND",
    "VAULT_TO_STAND_RIFLE_R",
    "HANG_TO_WAIST",
    "HANG_DROP_RIFLE",
    "LADDER_JUMPOFF",
    "LADDER_IDLE_AMBIENT",
    "WAIST_TO_STAND_RIFLE",
    "LADDER_GETOFF_TOP",
    "FALL_BACK",
    "LADDER_IDLE",
    "VAULT_START_R",
    "SHIMMY_R",
    "SHIMMY_L",
    "CLIMB_IDLE",
    "VAULT_END",
    "VAULT_TO_STAND_RIFLE",
    "LANDING_WAIST_HEIGHT",
    "VAULT_TO_STAND_UNARMED_R",
    "LADDER_GETON",
    "VAULT_END_R",
    "VAULT_START",
    "FALL_FRONT",
    "LANDING_STRETCH_HEIGHT",
    "LADDER_CLIMB_DOWN_RUN",
    "VAULT_TO_STAND_UNARMED",
    "HANG_DROP_UNARMED",
    "VAULT_START_STANDING",
    "LADDER_GETON_TOPB",
    "FALL_COLLAPSE",
    "LANDING_HEAD_HEIGHT",
    "WAIST_TO_VAULT",
    "CLIMB_JUMP",
    "FALL_GLIDE",
    "WAIST_TO_HANG",
    "LADDER_GETON_TOP",
    "LADDER_SLIDE",
    "VAULT_START_STANDING_R",
};

// Group "GET_UP_BACK", 3 names.
static const char* const GetUpBackAnims[3] = {
    "GET_UP_NORMAL",
    "GET_UP_SLOW",
    "GET_UP_FAST",
};

// Group "GET_UP", 4 names.
static const char* const GetUpAnims[4] = {
    "GET_UP_NORMAL",
    "GET_UP_SLOW",
    "GET_UP_INJURED",
    "GET_UP_FAST",
};

// Group "MELEE_PLAYER_GROUND", 5 names.
static const char* const MeleePlayerGroundAnims[5] = {
    "GROUND_ATTACK_D_RECOIL", "GROUND_ATTACK_D",        "GROUND_ATTACK_C",
    "GROUND_ATTACK_B",        "GROUND_ATTACK_C_RECOIL",
};

// Group "MELEE_UNARMED_BASE", 17 names.
static const char* const MeleeUnarmedBaseAnims[17] = {
    "HIT_CROSS_R",     "HIT_LOW_KICK", "CROSS_R_RECOIL", "LOW_KICK_R",      "JAB_RECOIL",
    "STUN_PUNCH",      "HIT_LEFT",     "HIT_RIGHT",      "LOW_KICK_RECOIL", "HIT_JAB",
    "GROUND_ATTACK_A", "HIT_BACK",     "CROSS_R",        "HIT_MELEE_GUN",   "BLOCK",
    "PARTIAL_PUNCH_R", "JAB",
};

// Group "MOVE_CROUCH", 18 names.
static const char* const MoveCrouchAnims[18] = {
    "RUN",     "WALK_TURN_R", "RSTOP_R",     "WSTOP_R",    "CROUCHIDLE2IDLE", "RUN_TURN_R",
    "IDLE",    "WALK_TURN_L", "TURN_360_R",  "WALK",       "WSTART",          "IDLE2CROUCHIDLE",
    "WSTOP_L", "TURN_360_L",  "RUN_TURN_L2", "RUN_TURN_L", "RSTOP_L",         "RUN_TURN_R2",
};

// Group "PED", 25 names.
static const char* const PedAnims[25] = {
    "OPEN_DOOR_SHOVE",
    "OPEN_DOOR_R_ALT",
    "FUCK_U",
    "HIT_WALL",
    "OPEN_DOOR",
    "HAIL_TAXI",
    "RUN_OPEN_DOOR_ALT",
    "IDLE_TIRED",
    "RUN_OPEN_DOOR_R",
    "MCIVI_FLAGTAXI_IN",
    "SEARCHPED_INTRO",
    "CELLPHONE_TEXT",
    "CELLPHONE_IN",
    "OPEN_DOOR_R",
    "HANDSUP",
    "DUCK_COWER",
    "SEARCHPED_LOOP",
    "RUN_OPEN_DOOR",
    "PLEAD",
    "SWIM_IDLE",
    "HELMET_OFF",
    "RUN_OPEN_DOOR_R_ALT",
    "OPEN_DOOR_ALT",
    "RUN_OPEN_DOOR_SHOVE",
    "NM_MELEE",
};

// Group "MELEE_PLAYER_UNARMED", 30 names.
static const char* const MeleePlayerUnarmedAnims[30] = {
    "FIGHT_INTRO_03",
    "LOWBLOW_L",
    "ELBOW_L_RECOIL",
    "LOWBLOW_R",
    "LOWBLOW_R_RECOIL",
    "UPPERCUT_L_RECOIL",
    "STUN_A",
    "ELBOW_R_RECOIL",
    "HOOK_L_LONG",
    "HOOK_L_LONG_RECOIL",
    "HEADBUTT_RECOIL",
    "HOOK_R_LONG_RECOIL",
    "UPPERCUT_R",
    "TAUNT_03",
    "FIGHT_INTRO_04",
    "UPPERCUT_R_RECOIL",
    "HOOK_L",
    "LOWBLOW_L_RECOIL",
    "KNEE",
    "HOOK_R_LONG",
    "ELBOW_L",
    "ELBOW_R",
    "HOOK_R_RECOIL",
    "HOOK_L_RECOIL",
    "UPPERCUT_L",
    "HEADBUTT",
    "LOW_KICK_R_LONG_RECOIL",
    "KNEE_RECOIL",
    "HOOK_R",
    "LOW_KICK_R_LONG",
};

// Group "MOVE_PLAYER", 53 names.
static const char* const MovePlayerAnims[53] = {
    "RUN_TURN_180_L",
    "WALK_TURN_180_R",
    "RUN_DOWN",
    "SPRINT",
    "RUN",
    "WALK_TURN_R",
    "RUNSTART_FWD",
    "WSTART_TURN_L90",
    "RUN_STRAFE_L",
    "RUN_TURN_180_R",
    "RUNSTART_L_90",
    "WSTART_TURN_R180",
    "SPRINT_TURN_R",
    "RUNSTART_R_180",
    "WALK_DOWN",
    "RSTOP_R",
    "WSTOP_R",
    "RUN_TURN_R",
    "WALK_STRAFE_L",
    "WALK_UP",
    "RUN_UP",
    "SPRINT_TURN_L",
    "IDLE",
    "RUN_TURN_180",
    "WALK_TURN_L",
    "TURN_360_R",
    "WALK",
    "RUNSTART_R_90",
    "SPRINT_TURN_180_L",
    "SPRINT_TURN_180_R",
    "SSTOP_L",
    "WALK_STRAFE_B",
    "WALK_B",
    "WSTART_TURN_R90",
    "RUNSTART_L_180",
    "WALK_TURN_L3",
    "WALK_TURN_180_L",
    "WSTART",
    "WSTOP_L",
    "RUN_STRAFE_R",
    "TURN_360_L",
    "WALK_TURN_R2",
    "WALK_C",
    "RUN_TURN_L2",
    "RUN_TURN_L",
    "WALK_TURN_R3",
    "WALK_TURN_L2",
    "RSTOP_L",
    "RUN_STRAFE_B",
    "WSTART_TURN_L180",
    "RUN_TURN_R2",
    "WALK_STRAFE_R",
    "SSTOP_R",
};

// The value is handed over as it stands, never multiplied by an earlier speed, so setting it again
// in every frame holds the rate at 2.0 and does not build up to 4.0 or 8.0. Both boost functions
// pass this one constant, and neither puts an earlier speed back when its condition ends.
static const float BoostedAnimSpeed = 2.0f;

// Works on a real array only. For MovePlayerAnims in the 32-bit module it gives 212 bytes / 4 =
// 53, but on a pointer, such as the names parameter below, it would give 1. It counts declared
// slots, not names: a table declared [9] with eight names would still count 9, and its last entry
// would be null. Change the declared length together with the list.
#define ANIM_COUNT(table) ((int)(sizeof(table) / sizeof((table)[0])))

// Every entry in order, with the table's group; no test, no wait.
static void ApplyAnimTable(const char* group, const char* const* names, int count) {
    // With no terminating entry in the tables, count is the only thing that stops the loop. A
    // count of 0 makes no call.
    for (int i = 0; i < count; i++) {
        // The group goes before the name, the reverse of TaskPlayAnim; both are plain strings, so
        // the compiler would accept them swapped. The handle is read from the global, which
        // RunFrame has refreshed and found to be non-zero before it reaches either boost function.
        SetCharAnimSpeed(PlayerChar, group, names[i], BoostedAnimSpeed);
    }
}

// In every on-foot frame, also in the air and in the water.
void BoostOnFootAnims() {
    // These three groups are set before RunFrame tests for air and water, because jumping,
    // swimming and falling happen just when that test fails. Moved into the grounded set, they
    // would get no new speed while in use. The cost is 9 + 19 + 43 = 71 native calls a frame.
    ApplyAnimTable("JUMP_STD", JumpStdAnims, ANIM_COUNT(JumpStdAnims));
    // A speed belongs to the pair of group and name: RUN, WALK and IDLE are also in MOVE_CROUCH
    // and MOVE_PLAYER, and setting them here does not stand in for setting them there.
    ApplyAnimTable("SWIMMING", SwimmingAnims, ANIM_COUNT(SwimmingAnims));
    ApplyAnimTable("CLIMB_STD", ClimbStdAnims, ANIM_COUNT(ClimbStdAnims));
}

// Only when the character stands on the ground, out of the water.
void BoostGroundedAnims() {
    // Adds 3 + 4 + 5 + 17 + 18 + 25 + 30 + 53 = 155 calls to the 71 above, 226 in a grounded
    // frame. No Wait comes between them, so the game does not advance until all are made. Their
    // order is free, since each writes the same speed.
    ApplyAnimTable("GET_UP_BACK", GetUpBackAnims, ANIM_COUNT(GetUpBackAnims));
    ApplyAnimTable("GET_UP", GetUpAnims, ANIM_COUNT(GetUpAnims));
    // GROUND_ATTACK_B, C and D are in this group, while GROUND_ATTACK_A is listed under
    // MELEE_UNARMED_BASE. A name moved to the other table would be sent with the wrong group.
    ApplyAnimTable("MELEE_PLAYER_GROUND", MeleePlayerGroundAnims,
                   ANIM_COUNT(MeleePlayerGroundAnims));
    ApplyAnimTable("MELEE_UNARMED_BASE", MeleeUnarmedBaseAnims, ANIM_COUNT(MeleeUnarmedBaseAnims));
    ApplyAnimTable("MOVE_CROUCH", MoveCrouchAnims, ANIM_COUNT(MoveCrouchAnims));
    ApplyAnimTable("PED", PedAnims, ANIM_COUNT(PedAnims));
    ApplyAnimTable("MELEE_PLAYER_UNARMED", MeleePlayerUnarmedAnims,
                   ANIM_COUNT(MeleePlayerUnarmedAnims));
    // RunFrame polls the ability keys right after this call, so the grounded speeds are already
    // set when an ability starts.
    ApplyAnimTable("MOVE_PLAYER", MovePlayerAnims, ANIM_COUNT(MovePlayerAnims));
}
