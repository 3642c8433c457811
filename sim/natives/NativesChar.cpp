// NativesChar.cpp - characters: state tests, armour, motion, the ones the
// script creates and lets go, and their tasks.
//
// Index
//   Tests of one flag          IsCharOnFire .. IsCharShooting, IsCharInTaxi
//   Setters of one value       SetCharVisible .. , StartCharFire
//   Armour                     GetCharArmour, AddArmourToChar
//   Motion                     GetCharSpeed, Get/SetCharVelocity, GetCharHeading
//   Made and let go            CreateRandomChar, DeleteChar,
//                              MarkCharAsNoLongerNeeded
//   Weapons and tasks          GiveWeaponToChar, ClearCharTasks, TaskDie,
//                              TaskShootAtCoord

#include "host/ScriptNatives.h"
#include "natives/NativeCall.h"

#include <algorithm>
#include <limits>

using sim::NativeCall;

// Tests of one flag of a character.
#define KORVA_CHAR_TEST(name, expr, settle)                                                        \
    KORVA_NATIVE bool KORVA_CALL name(Char ch) {                                                   \
        NativeCall c(#name);                                                                       \
        c.U32(ch);                                                                                 \
        if (c.ans) {                                                                               \
            return c.Ret(c.ans->Bool(#name, settle));                                              \
        }                                                                                          \
        sim::Character& p = c.CharAt(ch);                                                          \
        return c.Ret(p.exists && (expr));                                                          \
    }

// p.exists is tested before the expression, so a character that is gone answers false to each of
// these tests, whatever its other fields still hold. Shooting is a span of time whose end is not
// included: with shooting_until_ms at 5000 the answer is true at 4999 and false at 5000.
KORVA_CHAR_TEST(IsCharOnFire, p.on_fire, false)
KORVA_CHAR_TEST(IsCharInAnyCar, p.car != 0, false)
KORVA_CHAR_TEST(IsCharInAir, p.in_air, false)
KORVA_CHAR_TEST(IsCharInWater, p.in_water, false)
KORVA_CHAR_TEST(IsCharShooting, c.now_ms < p.shooting_until_ms, true)

#undef KORVA_CHAR_TEST

KORVA_NATIVE bool KORVA_CALL IsCharInTaxi(Char ch) {
    NativeCall c("IsCharInTaxi");
    c.U32(ch);
    if (c.ans) {
        return c.Ret(c.ans->Bool("IsCharInTaxi", false));
    }
    sim::Character& p = c.CharAt(ch);
    // A car handle the world cannot find gives null, just as no car does, and both answer false.
    // FindCar is used because its null can be tested here.
    const sim::CarState* car = p.car != 0 ? c.world.FindCar(p.car) : nullptr;
    return c.Ret(car != nullptr && car->is_taxi);
}

// Setters of one value of a character; nothing is read back.
#define KORVA_CHAR_SET(name, type, trace, field, expr)                                             \
    KORVA_NATIVE void KORVA_CALL name(Char ch, type value) {                                       \
        NativeCall c(#name);                                                                       \
        c.U32(ch);                                                                                 \
        c.trace(value);                                                                            \
        if (c.ans) {                                                                               \
            return;                                                                                \
        }                                                                                          \
        sim::Character& p = c.CharAt(ch);                                                          \
        p.field = (expr);                                                                          \
    }

// The setters that test value != 0 store a flag, so any nonzero number means on. The others hand
// the value over with no limit applied here. The third macro argument names the NativeCall method
// that records the value, so it has to suit the parameter type: I32 for int32_t, F32 for float.
KORVA_CHAR_SET(SetCharVisible, int32_t, I32, visible, value != 0)
KORVA_CHAR_SET(SetCharInvincible, int32_t, I32, invincible, value != 0)
KORVA_CHAR_SET(SetCharMoney, int32_t, I32, money, value)
KORVA_CHAR_SET(SetCharClimbAnimRate, float, F32, climb_rate, value)
KORVA_CHAR_SET(SetCharMoveAnimSpeedMultiplier, float, F32, move_multiplier, value)
KORVA_CHAR_SET(SetCharRelationshipAnyGroup, int32_t, I32, relationship_any_group, value)
KORVA_CHAR_SET(SetCharWeaponSkill, int32_t, I32, weapon_skill, value)
KORVA_CHAR_SET(SetCharShootRate, int32_t, I32, shoot_rate, value)
KORVA_CHAR_SET(SetBlockingOfNonTemporaryEvents, int32_t, I32, blocks_events, value != 0)
KORVA_CHAR_SET(SetCharHeading, float, F32, heading_deg, value)

#undef KORVA_CHAR_SET

KORVA_NATIVE void KORVA_CALL StartCharFire(Char ch) {
    NativeCall c("StartCharFire");
    c.U32(ch);
    if (c.ans) {
        return;
    }
    sim::Character& p = c.CharAt(ch);
    // A burn time of 0 is a fire that is out before anyone can ask.
    std::uint32_t burn_ms = c.world.settings.fire_burn_ms;
    // A character already burning keeps its first end time, so a second call does not prolong the
    // fire. With a burn time of 3000, a call at 1000 sets the end to 4000, and another at 2000
    // leaves it at 4000.
    if (p.exists && !p.on_fire && burn_ms > 0) {
        p.on_fire = true;
        p.fire_out_at_ms = c.now_ms + burn_ms;
    }
}

KORVA_NATIVE void KORVA_CALL GetCharArmour(Char ch, uint32_t* armour) {
    NativeCall c("GetCharArmour");
    c.U32(ch);
    if (c.ans) {
        c.OutU32(armour, c.ans->Armour());
        return;
    }
    c.OutU32(armour, c.CharAt(ch).armour);
}

KORVA_NATIVE void KORVA_CALL AddArmourToChar(Char ch, int32_t delta) {
    NativeCall c("AddArmourToChar");
    c.U32(ch);
    c.I32(delta);
    if (c.ans) {
        return;
    }
    sim::Character& p = c.CharAt(ch);
    // Armour never goes below zero, and the game caps it at the player's
    // maximum (at zero when that maximum is negative).
    std::int64_t cap = std::numeric_limits<std::uint32_t>::max();
    // For anyone but the player the cap stays at the largest value a uint32_t holds, so only the
    // width of the stored number limits the armour.
    if (p.is_player) {
        cap = std::max<std::int64_t>(0, c.world.player.max_armour);
    }
    // The sum is taken in 64 bits because armour is unsigned and delta may be negative. Armour 50
    // with delta -80 gives -30 here, which the clamp turns into 0; in unsigned 32-bit arithmetic
    // it would wrap to a huge number and end up at the cap.
    std::int64_t sum = static_cast<std::int64_t>(p.armour) + delta;
    std::uint32_t before = p.armour;
    p.armour = static_cast<std::uint32_t>(std::clamp<std::int64_t>(sum, 0, cap));
    // The entry holds the delta as asked for, not the change that took place. With armour 80, a
    // maximum of 100 and a delta of 50, it reads 80, 50, 100. A call that the clamp leaves without
    // effect is logged too.
    if (p.is_player) {
        c.world.Log(c.world.armour_changes, c.world.made.armour_changes,
                    sim::ArmourChange{c.now_ms, before, delta, p.armour});
    }
}

KORVA_NATIVE void KORVA_CALL GetCharSpeed(Char ch, float* speed) {
    NativeCall c("GetCharSpeed");
    c.U32(ch);
    if (c.ans) {
        c.OutF32(speed, c.ans->Float("GetCharSpeed", 0.0f, 20.0f));
        return;
    }
    c.OutF32(speed, c.CharAt(ch).speed);
}

KORVA_NATIVE void KORVA_CALL GetCharVelocity(Char ch, float* x, float* y, float* z) {
    NativeCall c("GetCharVelocity");
    c.U32(ch);
    if (c.ans) {
        // Each axis takes its own value from c.ans, in the order x, y, z, so the three are
        // separate requests and not one vector.
        c.OutF32(x, c.ans->Float("GetCharVelocity", -20.0f, 20.0f));
        c.OutF32(y, c.ans->Float("GetCharVelocity", -20.0f, 20.0f));
        c.OutF32(z, c.ans->Float("GetCharVelocity", -20.0f, 20.0f));
        return;
    }
    const sim::Vec3 v = c.CharAt(ch).velocity;
    c.OutF32(x, v.x);
    c.OutF32(y, v.y);
    c.OutF32(z, v.z);
}

KORVA_NATIVE void KORVA_CALL SetCharVelocity(Char ch, float x, float y, float z) {
    NativeCall c("SetCharVelocity");
    c.U32(ch);
    c.F32(x);
    c.F32(y);
    c.F32(z);
    if (c.ans) {
        return;
    }
    sim::Character& p = c.CharAt(ch);
    // A character that is gone or sits in a car is not pushed. The arguments are already recorded
    // by then, so the call shows in the trace even when it has no effect.
    if (!p.exists || p.car != 0) {
        return;
    }
    // The velocity goes through the world's PushChar instead of being written to the field here,
    // unlike the plain setters above.
    c.world.PushChar(p, sim::Vec3{x, y, z});
}

KORVA_NATIVE void KORVA_CALL GetCharHeading(Char ch, float* heading) {
    NativeCall c("GetCharHeading");
    c.U32(ch);
    if (c.ans) {
        c.OutF32(heading, c.ans->Float("GetCharHeading", 0.0f, 360.0f));
        return;
    }
    c.OutF32(heading, c.CharAt(ch).heading_deg);
}

KORVA_NATIVE void KORVA_CALL CreateRandomChar(float x, float y, float z, Char* pchar) {
    NativeCall c("CreateRandomChar");
    c.F32(x);
    c.F32(y);
    c.F32(z);
    if (c.ans) {
        c.OutU32(pchar, c.ans->Handle("CreateRandomChar"));
        return;
    }
    // Both limits are checked before NewChar, so a refused call adds no character. After either
    // fault the caller's cell is not written.
    if (c.world.chars.size() >= sim::kMaxThings) {
        c.host.Fault("CreateRandomChar: the world already holds " +
                     std::to_string(c.world.chars.size()) + " characters");
        return;
    }
    // This limit is apart from the one on size: the container may have room while no handle is
    // left to give.
    if (!c.world.HandlesLeft(sim::Thing::Char)) {
        c.host.Fault("CreateRandomChar: every character handle has been given out");
        return;
    }
    c.OutU32(pchar, c.world.NewChar(sim::Vec3{x, y, z}, c.now_ms).handle);
}

KORVA_NATIVE void KORVA_CALL DeleteChar(Char* pchar) {
    NativeCall c("DeleteChar");
    std::uint32_t h = c.InOutCell(pchar);
    if (c.ans == nullptr && h != 0) {
        sim::Character& p = c.CharAt(h);
        // The fault returns before the cell is cleared, so the script keeps the handle of the
        // player's character.
        if (p.is_player) {
            c.host.Fault("DeleteChar: the player's own character");
            return;
        }
        // A repeated delete is counted and is not a fault. A character that went away in some
        // other manner has exists off and deleted_by_script off, so it passes both branches and
        // only the caller's cell changes.
        if (p.deleted_by_script) {
            ++c.world.double_deletes;
        } else if (p.exists) {
            // The entry is marked and not erased. That is what lets a later delete through a copy
            // of the handle find deleted_by_script set and be counted.
            p.exists = false;
            p.deleted_by_script = true;
            p.script_holds = false;
            p.gone_ms = c.now_ms;
        }
    }
    // Deleting clears the caller's cell, so the handle cannot be used again.
    c.OutU32(pchar, 0);
}

KORVA_NATIVE void KORVA_CALL MarkCharAsNoLongerNeeded(Char* pchar) {
    NativeCall c("MarkCharAsNoLongerNeeded");
    std::uint32_t h = c.InOutCell(pchar);
    if (c.ans == nullptr && h != 0) {
        c.CharAt(h).script_holds = false;
    }
    // Unlike DeleteChar, this writes the handle back unchanged, and the character goes on
    // existing; only the script's hold on it ends.
    c.OutU32(pchar, h);
}

KORVA_NATIVE void KORVA_CALL GiveWeaponToChar(Char ch, int32_t weapon, int32_t ammo,
                                              int32_t hidden) {
    NativeCall c("GiveWeaponToChar");
    c.U32(ch);
    c.I32(weapon);
    c.I32(ammo);
    c.I32(hidden);
    if (c.ans) {
        return;
    }
    // Each call appends an entry. Giving the same weapon twice leaves two entries, with their ammo
    // kept apart and not added up.
    c.CharAt(ch).weapons.push_back(sim::Weapon{weapon, ammo, hidden});
}

KORVA_NATIVE void KORVA_CALL ClearCharTasks(Char ch) {
    NativeCall c("ClearCharTasks");
    c.U32(ch);
    if (c.ans) {
        return;
    }
    c.world.ClearTasks(c.CharAt(ch));
}

KORVA_NATIVE void KORVA_CALL TaskDie(Char ch) {
    NativeCall c("TaskDie");
    c.U32(ch);
    if (c.ans) {
        return;
    }
    sim::Character& p = c.CharAt(ch);
    // The player is refused before dead is touched, so the fault leaves the character as it was.
    if (p.is_player) {
        c.host.Fault("TaskDie: the player's own character");
        return;
    }
    // Only dead is set; exists stays on. The body therefore still answers the flag tests above,
    // while TaskShootAtCoord turns it away.
    if (p.exists) {
        p.dead = true;
    }
}

KORVA_NATIVE void KORVA_CALL TaskShootAtCoord(Char ch, float x, float y, float z, int32_t time_ms,
                                              int32_t pattern) {
    NativeCall c("TaskShootAtCoord");
    c.U32(ch);
    c.F32(x);
    c.F32(y);
    c.F32(z);
    c.I32(time_ms);
    c.I32(pattern);
    if (c.ans) {
        return;
    }
    sim::Character& p = c.CharAt(ch);
    if (!p.exists || p.dead) {
        return;
    }
    // The task and its target are stored before FireShot is handed the character, so an immediate
    // shot finds the new target and not that of an earlier task. time_ms and pattern go into the
    // trace only.
    p.shoot_task = true;
    p.shoot_target = sim::Vec3{x, y, z};
    // A delay of 0 is a shooter that fires as it is told, so the script's
    // very next test already sees it shooting.
    const auto& delay = c.world.settings.shooter_delay_ms;
    if (delay && *delay == 0) {
        c.world.FireShot(p, c.now_ms);
        return;
    }
    // With a delay of 200 and the clock at 1000, the shot is due at 1200. With no delay configured
    // the field becomes 0, which also wipes the due time of an earlier task.
    p.fires_at_ms = delay ? c.now_ms + *delay : 0;
}
