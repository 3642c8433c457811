// NativesPlayer.cpp - the player: index, state, control, armour maximum,
// aiming, group and wanted level.

#include "host/ScriptNatives.h"
#include "natives/NativeCall.h"

#include <algorithm>

using sim::NativeCall;

// The index comes from c.ans when there is one, else from the world's player. The natives below
// that take an index hand it to CheckPlayer before they use the world.
KORVA_NATIVE Player KORVA_CALL GetPlayerId() {
    NativeCall c("GetPlayerId");
    return c.RetI32(c.ans ? c.ans->PlayerIndex() : c.world.player.index);
}

// The player tests all take the index and answer one flag of the player.
#define KORVA_PLAYER_TEST(name, expr, settle)                                                      \
    KORVA_NATIVE bool KORVA_CALL name(Player player) {                                             \
        NativeCall c(#name);                                                                       \
        c.I32(player);                                                                             \
        if (c.ans) {                                                                               \
            return c.Ret(c.ans->Bool(#name, settle));                                              \
        }                                                                                          \
        c.CheckPlayer(player);                                                                     \
        const sim::PlayerState& p = c.world.player;                                                \
        return c.Ret(expr);                                                                        \
    }

// The index is checked before any flag is read, but only when the world answers; with c.ans set it
// is recorded and not checked. The expression sees the player's state as p.
KORVA_PLAYER_TEST(IsPlayerPlaying, p.playing, true)
KORVA_PLAYER_TEST(PlayerHasChar, p.has_char, true)
KORVA_PLAYER_TEST(IsPlayerDead, p.dead, false)
KORVA_PLAYER_TEST(IsPlayerControlOn, p.control, true)
KORVA_PLAYER_TEST(IsPlayerTargettingAnything, p.targetting, false)

#undef KORVA_PLAYER_TEST

KORVA_NATIVE void KORVA_CALL GetPlayerChar(Player player, Char* pchar) {
    NativeCall c("GetPlayerChar");
    c.I32(player);
    if (c.ans) {
        c.OutU32(pchar, c.ans->Handle("GetPlayerChar"));
        return;
    }
    c.CheckPlayer(player);
    // player_char() is called only when has_char is on. Without a character the script gets handle
    // 0, the value that DeleteChar and MarkCharAsNoLongerNeeded pass over.
    c.OutU32(pchar, c.world.player.has_char ? c.world.player_char().handle : 0);
}

KORVA_NATIVE bool KORVA_CALL IsPlayerBeingArrested() {
    NativeCall c("IsPlayerBeingArrested");
    // There is no index among the arguments, so this test has nothing to record or to give to
    // CheckPlayer.
    return c.Ret(c.ans ? c.ans->Bool("IsPlayerBeingArrested", false) : c.world.player.arrested);
}

KORVA_NATIVE bool KORVA_CALL IsScreenFading() {
    NativeCall c("IsScreenFading");
    return c.Ret(c.ans ? c.ans->Bool("IsScreenFading", false) : c.world.screen_fading);
}

KORVA_NATIVE void KORVA_CALL SetPlayerInvincible(Player player, int32_t on) {
    NativeCall c("SetPlayerInvincible");
    c.I32(player);
    c.I32(on);
    if (c.ans) {
        return;
    }
    c.CheckPlayer(player);
    c.world.player.invincible = on != 0;
    // This counts calls, not changes: turning the flag on twice adds 2. Calls made while c.ans is
    // set return earlier and are not counted.
    ++c.world.player.invincible_sets;
}

KORVA_NATIVE void KORVA_CALL GetPlayerMaxArmour(Player player, int32_t* max) {
    NativeCall c("GetPlayerMaxArmour");
    c.I32(player);
    if (c.ans) {
        c.OutI32(max, c.ans->MaxArmour());
        return;
    }
    c.CheckPlayer(player);
    c.OutI32(max, c.world.player.max_armour);
}

KORVA_NATIVE void KORVA_CALL GetPlayerGroup(Player player, Group* group) {
    NativeCall c("GetPlayerGroup");
    c.I32(player);
    if (c.ans) {
        c.OutU32(group, c.ans->Handle("GetPlayerGroup"));
        return;
    }
    c.CheckPlayer(player);
    c.OutU32(group, c.world.player.group);
}

KORVA_NATIVE bool KORVA_CALL IsWantedLevelGreater(Player player, int32_t level) {
    NativeCall c("IsWantedLevelGreater");
    c.I32(player);
    c.I32(level);
    if (c.ans) {
        return c.Ret(c.ans->Bool("IsWantedLevelGreater", false));
    }
    c.CheckPlayer(player);
    // The comparison is strict: at wanted level 2 the answer is true for 1 and false for 2. A
    // level that is still pending does not count.
    return c.Ret(c.world.player.wanted_level > level);
}

KORVA_NATIVE void KORVA_CALL AlterWantedLevel(Player player, int32_t level) {
    NativeCall c("AlterWantedLevel");
    c.I32(player);
    c.I32(level);
    if (c.ans) {
        return;
    }
    c.CheckPlayer(player);
    // The request is only parked here, and wanted_level keeps its value until
    // ApplyWantedLevelChangeNow. A second request before that replaces the first: asking for 2 and
    // then 4 applies 4.
    c.world.player.pending_wanted_level = level;
}

KORVA_NATIVE void KORVA_CALL ApplyWantedLevelChangeNow(Player player) {
    NativeCall c("ApplyWantedLevelChangeNow");
    c.I32(player);
    if (c.ans) {
        return;
    }
    c.CheckPlayer(player);
    sim::PlayerState& p = c.world.player;
    // With nothing pending, the call leaves the level alone. A pending 3 makes the level 3, and a
    // pending -1 makes it 0.
    if (p.pending_wanted_level) {
        // The game keeps the level at 0 or more whatever it is asked for.
        p.wanted_level = std::max(0, *p.pending_wanted_level);
        // Emptying the request makes it work once. If it stayed, a later call would bring the old
        // level back over whatever had been set since.
        p.pending_wanted_level.reset();
    }
}
