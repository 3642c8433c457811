// Scripting.h - short ways to script the world over game time from a test.
//
// Each helper puts one event on the host's timeline. An event set for t_ms is
// applied at the start of the first frame at or after t_ms, before the world
// steps and before the script runs in that frame, so the script sees the
// change in that frame. FrameAt() gives the time of that frame.
//
//   DieAt(tl, 12000);  RespawnAt(tl, 15000);
//   EnterCarAt(tl, 20000);  LeaveCarAt(tl, 22000);
//   FadeScreen(tl, 10000, 10500);
//   HoldKey(tl, 105, 10131, 10500);  SetTargettingAt(tl, 10131, true);

#pragma once

#include "world/Timeline.h"
#include "world/World.h"

#include <cstdint>
#include <string>

namespace korva_test {

// The time of the first frame at or after t_ms, with frames every frame_ms
// from 0.
constexpr std::uint64_t FrameAt(std::uint64_t t_ms, std::uint32_t frame_ms = 33) {
    return (t_ms + frame_ms - 1) / frame_ms * frame_ms;
}

// The frame after the one at or after t_ms.
constexpr std::uint64_t FrameAfter(std::uint64_t t_ms, std::uint32_t frame_ms = 33) {
    return FrameAt(t_ms, frame_ms) + frame_ms;
}

// --- The player ---

inline void DieAt(sim::Timeline& tl, std::uint64_t t_ms) {
    tl.At(t_ms, "the player dies", [](sim::World& w, std::uint64_t) { w.KillPlayer(); });
}

// Alive again, on foot, out of any car and out of the water.
inline void RespawnAt(sim::Timeline& tl, std::uint64_t t_ms) {
    tl.At(t_ms, "the player respawns", [](sim::World& w, std::uint64_t) { w.RespawnPlayer(); });
}

inline void ArrestAt(sim::Timeline& tl, std::uint64_t t_ms) {
    tl.At(t_ms, "the player is being arrested",
          [](sim::World& w, std::uint64_t) { w.player.arrested = true; });
}

inline void LoseControlAt(sim::Timeline& tl, std::uint64_t t_ms) {
    tl.At(t_ms, "the player loses control",
          [](sim::World& w, std::uint64_t) { w.player.control = false; });
}

inline void RegainControlAt(sim::Timeline& tl, std::uint64_t t_ms) {
    tl.At(t_ms, "the player regains control",
          [](sim::World& w, std::uint64_t) { w.player.control = true; });
}

inline void SetPlayerIndexAt(sim::Timeline& tl, std::uint64_t t_ms, std::int32_t index) {
    tl.At(t_ms, "the player index changes",
          [index](sim::World& w, std::uint64_t) { w.player.index = index; });
}

inline void SetPlayingAt(sim::Timeline& tl, std::uint64_t t_ms, bool playing) {
    tl.At(t_ms, playing ? "the player plays" : "the player stops playing",
          [playing](sim::World& w, std::uint64_t) { w.player.playing = playing; });
}

inline void SetHasCharAt(sim::Timeline& tl, std::uint64_t t_ms, bool has_char) {
    tl.At(t_ms, has_char ? "the player gets a character" : "the player loses the character",
          [has_char](sim::World& w, std::uint64_t) { w.player.has_char = has_char; });
}

// --- Armour ---

inline void SetArmourAt(sim::Timeline& tl, std::uint64_t t_ms, std::uint32_t armour) {
    tl.At(t_ms, "the armour is set",
          [armour](sim::World& w, std::uint64_t) { w.player_char().armour = armour; });
}

inline void SetMaxArmourAt(sim::Timeline& tl, std::uint64_t t_ms, std::int32_t max) {
    tl.At(t_ms, "the maximum armour is set",
          [max](sim::World& w, std::uint64_t) { w.player.max_armour = max; });
}

// --- Cars, screen, air and water ---

// Into a new car (a taxi when taxi is true); nothing if already in one.
inline void EnterCarAt(sim::Timeline& tl, std::uint64_t t_ms, bool taxi = false) {
    tl.At(t_ms, taxi ? "the player takes a taxi" : "the player gets into a car",
          [taxi](sim::World& w, std::uint64_t) { w.EnterCar(taxi); });
}

inline void LeaveCarAt(sim::Timeline& tl, std::uint64_t t_ms) {
    tl.At(t_ms, "the player leaves the car", [](sim::World& w, std::uint64_t) { w.LeaveCar(); });
}

// The screen fades from from_ms until to_ms.
inline void FadeScreen(sim::Timeline& tl, std::uint64_t from_ms, std::uint64_t to_ms) {
    tl.At(from_ms, "the screen starts fading",
          [](sim::World& w, std::uint64_t) { w.screen_fading = true; });
    tl.At(to_ms, "the screen stops fading",
          [](sim::World& w, std::uint64_t) { w.screen_fading = false; });
}

// The character drops from height_m above the ground; it stays in the air
// until the world's gravity lands it (a drop of 100 m lasts about 4.5 s).
inline void FallAt(sim::Timeline& tl, std::uint64_t t_ms, float height_m) {
    tl.At(t_ms, "the player falls", [height_m](sim::World& w, std::uint64_t) {
        sim::Character& me = w.player_char();
        me.pos.z = w.GroundZ(me.pos.x, me.pos.y) + height_m;
        me.velocity = sim::Vec3{};
        me.in_air = true;
    });
}

inline void SetInWaterAt(sim::Timeline& tl, std::uint64_t t_ms, bool in_water) {
    tl.At(t_ms, in_water ? "the player goes into the water" : "the player leaves the water",
          [in_water](sim::World& w, std::uint64_t) { w.player_char().in_water = in_water; });
}

// --- Jumps ---

// The player's character jumps as start says (a running jump unless told
// otherwise); not from a car, the air or the water.
inline void JumpAt(sim::Timeline& tl, std::uint64_t t_ms, sim::JumpStart start = {}) {
    tl.At(t_ms,
          start.kind == sim::JumpKind::Running ? "the player takes a running jump"
                                               : "the player jumps on the spot",
          [start](sim::World& w, std::uint64_t now_ms) { w.StartJump(start, now_ms); });
}

// One of the jump animations of "JUMP_STD" plays again by itself, for anim_ms
// at the normal rate, whatever the character is doing.
inline void PlayJumpAnimAt(sim::Timeline& tl, std::uint64_t t_ms, const char* name,
                           double anim_ms) {
    tl.At(t_ms, std::string("JUMP_STD/") + name + " plays",
          [name, anim_ms](sim::World& w, std::uint64_t) {
              w.PlayAnim(w.player_char(), "JUMP_STD", name, false);
              w.player_char().anims.back().duration_ms = anim_ms;
          });
}

// --- Keys ---

inline void PressKeyAt(sim::Timeline& tl, std::uint64_t t_ms, int vk) {
    tl.At(t_ms, "a key goes down", [vk](sim::World& w, std::uint64_t) { w.keys.Press(vk); });
}

inline void ReleaseKeyAt(sim::Timeline& tl, std::uint64_t t_ms, int vk) {
    tl.At(t_ms, "a key goes up", [vk](sim::World& w, std::uint64_t) { w.keys.Release(vk); });
}

// Held from from_ms until to_ms.
inline void HoldKey(sim::Timeline& tl, int vk, std::uint64_t from_ms, std::uint64_t to_ms) {
    PressKeyAt(tl, from_ms, vk);
    ReleaseKeyAt(tl, to_ms, vk);
}

// The key's raw 16-bit state as the platform's query gives it, for states a
// press and a release never make.
inline void SetKeyStateAt(sim::Timeline& tl, std::uint64_t t_ms, int vk, std::uint16_t state) {
    tl.At(t_ms, "a key state is set",
          [vk, state](sim::World& w, std::uint64_t) { w.keys.SetRaw(vk, state); });
}

// --- Aiming and the wanted level ---

// The player starts (or stops) targetting something.
inline void SetTargettingAt(sim::Timeline& tl, std::uint64_t t_ms, bool on) {
    tl.At(t_ms, on ? "the player starts aiming" : "the player stops aiming",
          [on](sim::World& w, std::uint64_t) { w.player.targetting = on; });
}

// The game changes the wanted level by itself (the police see a crime, or
// lose the player).
inline void SetWantedLevelAt(sim::Timeline& tl, std::uint64_t t_ms, std::int32_t level) {
    tl.At(t_ms, "the wanted level changes",
          [level](sim::World& w, std::uint64_t) { w.player.wanted_level = level; });
}

} // namespace korva_test
