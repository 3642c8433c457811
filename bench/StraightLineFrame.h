// StraightLineFrame.h - the baseline of the frame benchmark.
//
// The calls of one on-foot frame on the ground with no key held, in the
// order and with the arguments the plug-in's frame loop makes them, written
// out one after another: no tables, no loops, no tests of any result. What
// a frame of the plug-in costs beyond this is the price of its structure
// (globals, latches, table walks, branches on the answers).
//
// The closing Wait(0) is not part of it: the caller makes it, as the
// plug-in's loop does, so both pay one switch per frame.
//
// A test compares these calls with a steady frame of the plug-in in the
// stand-in host, so this stays the same frame as the plug-in's.

#pragma once

#include "host/ScriptNatives.h"
#include "host/ScriptUseful.h"

// Nothing is kept from one call to the next: p and ch are fetched afresh and feed what follows.
// The frame is nine opening calls, 71 speed settings for being on foot, two questions about air
// and water, 155 settings for the ground, seven key reads and three animation questions, 247 calls
// in all. Being inline, the definition can sit in a header that several source files include.
inline void StraightLineFrame() {
    // p goes into the player questions below and into GetPlayerChar, so this call has to come
    // first.
    Player p = GetPlayerId();
    // The calls below follow whatever this answers. The caller therefore needs a player who is
    // playing, alive, in control, on foot and on the ground; with any other state these would be
    // the calls of a path the plug-in's loop does not take.
    IsPlayerPlaying(p);
    PlayerHasChar(p);
    // The next call fills ch through its address. The zero gives it a defined value should that
    // call leave it alone, but nothing below checks for zero.
    Char ch = 0;
    // Has to stand before everything that takes ch: a call moved above it would be passed 0.
    GetPlayerChar(p, &ch);
    IsPlayerDead(p);
    // Takes no player, unlike the questions on either side of it. For a steady frame the three
    // answers are taken to be not dead, not being arrested, and in control.
    IsPlayerBeingArrested();
    IsPlayerControlOn(p);
    // The value is dropped, but the call stays: a call missing here would show up in the
    // comparison as a cost of the plug-in's structure.
    TimerB();
    // The settings that follow stand for the answer no; a yes belongs to a different frame.
    IsCharInAnyCar(ch);

    // On foot.
    // JUMP_STD, 9
    SetCharAnimSpeed(ch, "JUMP_STD", "JUMP_LAND_R", 2.0f);
    // The number beside a group's name is its count of calls: the one above and the eight from
    // here make nine. When the plug-in's list gains or loses a name, both the call and the number
    // have to change here.
    SetCharAnimSpeed(ch, "JUMP_STD", "JUMP_ON_SPOT", 2.0f);
    SetCharAnimSpeed(ch, "JUMP_STD", "JUMP_LAND_L", 2.0f);
    SetCharAnimSpeed(ch, "JUMP_STD", "JUMP_INAIR_R", 2.0f);
    SetCharAnimSpeed(ch, "JUMP_STD", "JUMP_LAND_SQUAT", 2.0f);
    SetCharAnimSpeed(ch, "JUMP_STD", "JUMP_TAKEOFF_R", 2.0f);
    SetCharAnimSpeed(ch, "JUMP_STD", "JUMP_TAKEOFF_L", 2.0f);
    SetCharAnimSpeed(ch, "JUMP_STD", "JUMP_LAND_ROLL", 2.0f);
    SetCharAnimSpeed(ch, "JUMP_STD", "JUMP_INAIR_L", 2.0f);
    // SWIMMING, 19
    SetCharAnimSpeed(ch, "SWIMMING", "SPRINT", 2.0f);
    // Group and name together pick the animation. RUN, IDLE and WALK come up here and again under
    // MOVE_CROUCH and MOVE_PLAYER, so those calls are not repeats that could be merged.
    SetCharAnimSpeed(ch, "SWIMMING", "RUN", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "WALK_TURN_R", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "RUNSTART_FWD", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "SPRINT_TURN_R", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "RSTOP_R", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "WSTOP_R", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "RUN_TURN_R", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "WALK_STRAFE_L", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "SPRINT_TURN_L", 2.0f);
    // The swimming speeds are set on dry land too, because the question about water comes only
    // after the whole on-foot part.
    SetCharAnimSpeed(ch, "SWIMMING", "IDLE", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "WALK_TURN_L", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "WALK", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "WALK_STRAFE_B", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "WSTART", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "WSTOP_L", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "RUN_TURN_L", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "RSTOP_L", 2.0f);
    SetCharAnimSpeed(ch, "SWIMMING", "WALK_STRAFE_R", 2.0f);
    // CLIMB_STD, 43
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_CLIMB_DOWN", 2.0f);
    // The largest on-foot group, 43 of the 71 calls. Ladder, vault and fall names are mixed
    // because this is call order; sorting them would break the match with the plug-in's frame.
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_CLIMB_RUN", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "FALL_FALL", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_CLIMB", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "WAIST_TO_VAULT_SHALLOW", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "WAIST_TO_STAND_UNARMED", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "FALL_LAND", 2.0f);
    // A name with _R is an entry of its own: VAULT_TO_STAND_RIFLE_R is set here and
    // VAULT_TO_STAND_RIFLE further down, and neither call stands in for the other.
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_TO_STAND_RIFLE_R", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "HANG_TO_WAIST", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "HANG_DROP_RIFLE", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_JUMPOFF", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_IDLE_AMBIENT", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "WAIST_TO_STAND_RIFLE", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_GETOFF_TOP", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "FALL_BACK", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_IDLE", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_START_R", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "SHIMMY_R", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "SHIMMY_L", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "CLIMB_IDLE", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_END", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_TO_STAND_RIFLE", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LANDING_WAIST_HEIGHT", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_TO_STAND_UNARMED_R", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_GETON", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_END_R", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_START", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "FALL_FRONT", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LANDING_STRETCH_HEIGHT", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_CLIMB_DOWN_RUN", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_TO_STAND_UNARMED", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "HANG_DROP_UNARMED", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_START_STANDING", 2.0f);
    // LADDER_GETON, LADDER_GETON_TOPB and LADDER_GETON_TOP are three entries, so a text search for
    // the shortest finds all of them.
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_GETON_TOPB", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "FALL_COLLAPSE", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LANDING_HEAD_HEIGHT", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "WAIST_TO_VAULT", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "CLIMB_JUMP", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "FALL_GLIDE", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "WAIST_TO_HANG", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_GETON_TOP", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "LADDER_SLIDE", 2.0f);
    SetCharAnimSpeed(ch, "CLIMB_STD", "VAULT_START_STANDING_R", 2.0f);
    // Asked after the 71 settings above, so those do not hang on the answer. The 155 below do:
    // they stand for a no both here and to the question about water.
    IsCharInAir(ch);
    IsCharInWater(ch);

    // On the ground.
    // GET_UP_BACK, 3
    SetCharAnimSpeed(ch, "GET_UP_BACK", "GET_UP_NORMAL", 2.0f);
    // The ground groups run 3, 4, 5, 17, 18, 25, 30 and 53 calls, smallest first, as the on-foot
    // groups ran 9, 19 and 43. A new group still has to stand where the plug-in makes its calls,
    // whatever its size.
    SetCharAnimSpeed(ch, "GET_UP_BACK", "GET_UP_SLOW", 2.0f);
    SetCharAnimSpeed(ch, "GET_UP_BACK", "GET_UP_FAST", 2.0f);
    // GET_UP, 4
    SetCharAnimSpeed(ch, "GET_UP", "GET_UP_NORMAL", 2.0f);
    // The three names of GET_UP_BACK come again under this group, and GET_UP_INJURED is the
    // fourth.
    SetCharAnimSpeed(ch, "GET_UP", "GET_UP_SLOW", 2.0f);
    SetCharAnimSpeed(ch, "GET_UP", "GET_UP_INJURED", 2.0f);
    SetCharAnimSpeed(ch, "GET_UP", "GET_UP_FAST", 2.0f);
    // MELEE_PLAYER_GROUND, 5
    SetCharAnimSpeed(ch, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_D_RECOIL", 2.0f);
    // C and D each have a recoil entry and B has none, which makes five calls and not six.
    SetCharAnimSpeed(ch, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_D", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_C", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_B", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_C_RECOIL", 2.0f);
    // MELEE_UNARMED_BASE, 17
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "HIT_CROSS_R", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "HIT_LOW_KICK", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "CROSS_R_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "LOW_KICK_R", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "JAB_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "STUN_PUNCH", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "HIT_LEFT", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "HIT_RIGHT", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "LOW_KICK_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "HIT_JAB", 2.0f);
    // GROUND_ATTACK_A belongs to this group, while B, C and D are under MELEE_PLAYER_GROUND.
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "GROUND_ATTACK_A", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "HIT_BACK", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "CROSS_R", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "HIT_MELEE_GUN", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "BLOCK", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "PARTIAL_PUNCH_R", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_UNARMED_BASE", "JAB", 2.0f);
    // MOVE_CROUCH, 18
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "RUN", 2.0f);
    // Set whether or not the character is crouching: no call in the frame asks.
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "WALK_TURN_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "RSTOP_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "WSTOP_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "CROUCHIDLE2IDLE", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "RUN_TURN_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "IDLE", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "WALK_TURN_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "TURN_360_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "WALK", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "WSTART", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "IDLE2CROUCHIDLE", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "WSTOP_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "TURN_360_L", 2.0f);
    // RUN_TURN_L2 and RUN_TURN_R2 are set beside RUN_TURN_L and RUN_TURN_R; the 18 counts all
    // four.
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "RUN_TURN_L2", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "RUN_TURN_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "RSTOP_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_CROUCH", "RUN_TURN_R2", 2.0f);
    // PED, 25
    SetCharAnimSpeed(ch, "PED", "OPEN_DOOR_SHOVE", 2.0f);
    // Ten of the 25 are doors, scattered through the group: OPEN_DOOR and RUN_OPEN_DOOR, each
    // plain and with _R, _ALT, _R_ALT and _SHOVE.
    SetCharAnimSpeed(ch, "PED", "OPEN_DOOR_R_ALT", 2.0f);
    SetCharAnimSpeed(ch, "PED", "FUCK_U", 2.0f);
    SetCharAnimSpeed(ch, "PED", "HIT_WALL", 2.0f);
    SetCharAnimSpeed(ch, "PED", "OPEN_DOOR", 2.0f);
    SetCharAnimSpeed(ch, "PED", "HAIL_TAXI", 2.0f);
    SetCharAnimSpeed(ch, "PED", "RUN_OPEN_DOOR_ALT", 2.0f);
    SetCharAnimSpeed(ch, "PED", "IDLE_TIRED", 2.0f);
    SetCharAnimSpeed(ch, "PED", "RUN_OPEN_DOOR_R", 2.0f);
    SetCharAnimSpeed(ch, "PED", "MCIVI_FLAGTAXI_IN", 2.0f);
    SetCharAnimSpeed(ch, "PED", "SEARCHPED_INTRO", 2.0f);
    SetCharAnimSpeed(ch, "PED", "CELLPHONE_TEXT", 2.0f);
    SetCharAnimSpeed(ch, "PED", "CELLPHONE_IN", 2.0f);
    SetCharAnimSpeed(ch, "PED", "OPEN_DOOR_R", 2.0f);
    SetCharAnimSpeed(ch, "PED", "HANDSUP", 2.0f);
    SetCharAnimSpeed(ch, "PED", "DUCK_COWER", 2.0f);
    SetCharAnimSpeed(ch, "PED", "SEARCHPED_LOOP", 2.0f);
    SetCharAnimSpeed(ch, "PED", "RUN_OPEN_DOOR", 2.0f);
    SetCharAnimSpeed(ch, "PED", "PLEAD", 2.0f);
    // This swimming name is in PED, so it is set in the ground part and not with the SWIMMING
    // group.
    SetCharAnimSpeed(ch, "PED", "SWIM_IDLE", 2.0f);
    SetCharAnimSpeed(ch, "PED", "HELMET_OFF", 2.0f);
    SetCharAnimSpeed(ch, "PED", "RUN_OPEN_DOOR_R_ALT", 2.0f);
    SetCharAnimSpeed(ch, "PED", "OPEN_DOOR_ALT", 2.0f);
    SetCharAnimSpeed(ch, "PED", "RUN_OPEN_DOOR_SHOVE", 2.0f);
    SetCharAnimSpeed(ch, "PED", "NM_MELEE", 2.0f);
    // MELEE_PLAYER_UNARMED, 30
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "FIGHT_INTRO_03", 2.0f);
    // Thirteen moves, each with a _RECOIL partner, make 26 calls; two fight intros, STUN_A and
    // TAUNT_03 bring them to 30. The partners are seldom next to each other, so check for both
    // when changing a move.
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "LOWBLOW_L", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "ELBOW_L_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "LOWBLOW_R", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "LOWBLOW_R_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "UPPERCUT_L_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "STUN_A", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "ELBOW_R_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HOOK_L_LONG", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HOOK_L_LONG_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HEADBUTT_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HOOK_R_LONG_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "UPPERCUT_R", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "TAUNT_03", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "FIGHT_INTRO_04", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "UPPERCUT_R_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HOOK_L", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "LOWBLOW_L_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "KNEE", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HOOK_R_LONG", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "ELBOW_L", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "ELBOW_R", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HOOK_R_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HOOK_L_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "UPPERCUT_L", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HEADBUTT", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "LOW_KICK_R_LONG_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "KNEE_RECOIL", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "HOOK_R", 2.0f);
    SetCharAnimSpeed(ch, "MELEE_PLAYER_UNARMED", "LOW_KICK_R_LONG", 2.0f);
    // MOVE_PLAYER, 53
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_TURN_180_L", 2.0f);
    // The largest group of all, 53 of the frame's 226 settings.
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_TURN_180_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_DOWN", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "SPRINT", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_TURN_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUNSTART_FWD", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WSTART_TURN_L90", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_STRAFE_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_TURN_180_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUNSTART_L_90", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WSTART_TURN_R180", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "SPRINT_TURN_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUNSTART_R_180", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_DOWN", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RSTOP_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WSTOP_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_TURN_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_STRAFE_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_UP", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_UP", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "SPRINT_TURN_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "IDLE", 2.0f);
    // RUN_TURN_180 without a side is a third entry beside RUN_TURN_180_L and RUN_TURN_180_R.
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_TURN_180", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_TURN_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "TURN_360_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUNSTART_R_90", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "SPRINT_TURN_180_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "SPRINT_TURN_180_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "SSTOP_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_STRAFE_B", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_B", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WSTART_TURN_R90", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUNSTART_L_180", 2.0f);
    // The walking turns come in three per side, plain, 2 and 3, so six calls spread over this
    // group.
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_TURN_L3", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_TURN_180_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WSTART", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WSTOP_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_STRAFE_R", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "TURN_360_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_TURN_R2", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_C", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_TURN_L2", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_TURN_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_TURN_R3", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_TURN_L2", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RSTOP_L", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_STRAFE_B", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WSTART_TURN_L180", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "RUN_TURN_R2", 2.0f);
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "WALK_STRAFE_R", 2.0f);
    // The last setting: 71 and 155 make 226, all passing 2.0f. They are made again on every call
    // of this function, although the values are the same as the time before.
    SetCharAnimSpeed(ch, "MOVE_PLAYER", "SSTOP_R", 2.0f);
    // The ability keys, in the dispatch's order.
    GetKeyState(101);
    // The same seven codes in the same order as kKeys in bench/Soak.cpp; 100 is not among them. A
    // held key would bring in an ability's own calls, which have no place in this frame.
    GetKeyState(105);
    GetKeyState(104);
    GetKeyState(103);
    GetKeyState(102);
    GetKeyState(99);
    GetKeyState(98);

    // The jump boost's questions.
    IsCharPlayingAnim(ch, "JUMP_STD", "JUMP_INAIR_R");
    // The three names asked about here also had their speeds set at the top, under JUMP_STD, and
    // are spelled the same in both places.
    IsCharPlayingAnim(ch, "JUMP_STD", "JUMP_INAIR_L");
    // Where such questions stop at the first yes, the third is reached only after two noes. That
    // is the case for a character on the ground, so all three belong to this frame.
    IsCharPlayingAnim(ch, "JUMP_STD", "JUMP_ON_SPOT");
}
