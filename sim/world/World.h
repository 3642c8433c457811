// World.h - the small simulated game world behind the natives.
//
// Index
//   Handles and limits
//   Player and keyboard
//   Characters (the player's own and those the script creates), walks
//   Animations
//   Cars, blips, groups
//   Blasts, shots and texts (what the script made happen)
//   World
//
// The world holds what the natives read and change, and what tests and
// reports look at afterwards. It moves on by itself only in Step(), once per
// frame, while the script waits: walks go on, fires burn out, animations
// play, jumps fly and land, shooters fire. Everything else changes through
// the natives or through scripted events (Timeline.h).

#pragma once

#include "world/AnimSpeedTable.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

//-----------------------------------------------------------------------------
// Handles and limits
//-----------------------------------------------------------------------------

// The kinds of thing the world hands out handles for.
enum class Thing : std::uint32_t { Char = 1, Car = 2, Blip = 3, Group = 4 };

// Handles say their kind, for any number of things: the first
// kLowHandles things of a kind count up from kind * 0x1000 + 1 (the
// player's character is the first character, 0x1001; the first car 0x2001),
// and every later one has the kind in the handle's top four bits and its
// number below them (the 4096th character is 0x10000000). A handle of one
// kind is never one of another, so a character's handle passed as a car is
// an unknown car. Handles are never reused, so a stale handle stays
// recognisable as one; a kind whose handles are all given out
// (kHandlesPerKind things) makes no more.
constexpr std::uint32_t kLowHandles = 0xFFF;
constexpr std::uint64_t kHandlesPerKind = kLowHandles + (std::uint64_t{1} << 28);
constexpr std::uint32_t kFirstCharHandle = 0x1001;
constexpr std::uint32_t kFirstCarHandle = 0x2001;
constexpr std::uint32_t kFirstBlipHandle = 0x3001;
constexpr std::uint32_t kFirstGroupHandle = 0x4001;

// The handle of the number-th thing of a kind (0: the first).
constexpr std::uint32_t HandleOf(Thing kind, std::uint64_t number) {
    auto k = static_cast<std::uint32_t>(kind);
    return number < kLowHandles ? (k << 12) + 1 + static_cast<std::uint32_t>(number)
                                : (k << 28) + static_cast<std::uint32_t>(number - kLowHandles);
}
// The number of the thing of that kind a handle names; false for a handle
// that no thing of the kind could have.
constexpr bool NumberOf(Thing kind, std::uint32_t handle, std::uint64_t* number) {
    auto k = static_cast<std::uint32_t>(kind);
    if ((handle >> 28) != 0) {
        *number = kLowHandles + (handle & 0x0FFFFFFFu);
        return (handle >> 28) == k;
    }
    *number = (handle & 0xFFFu) - 1u;
    return (handle >> 12) == k && (handle & 0xFFFu) != 0;
}
// More characters, cars, blips or groups than this in one world is a runaway
// script; the host stops it rather than grow without bound.
constexpr std::size_t kMaxThings = 1u << 20;
// The world keeps the record of a thing that is done with (a character the
// script let go of that is gone or dead, a removed blip, a car the script
// let go of that the player has left), so that tests and reports can look at
// it. Past the newest kKeptDoneRecords such characters, the older ones keep
// only what reports read (their handle, flags, place and times): their
// animations, animation speeds, weapons and jumps are let go. With
// WorldSettings::keep_records off, the older records are dropped whole, so
// that a long run holds a bounded world; a dropped thing's handle still
// reads as one that is gone, never as one the world did not give out.
constexpr std::size_t kKeptDoneRecords = 256;

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vec3&) const = default;
};

//-----------------------------------------------------------------------------
// Player and keyboard
//-----------------------------------------------------------------------------

struct PlayerState {
    std::int32_t index = 0; // what GetPlayerId answers; negative: no player
    bool playing = true;
    bool has_char = true;
    bool dead = false;
    bool arrested = false;
    bool control = true;
    bool invincible = false;
    bool targetting = false;
    std::int32_t max_armour = 100;
    std::int32_t wanted_level = 0;
    std::optional<std::int32_t> pending_wanted_level; // AlterWantedLevel, until applied
    std::uint32_t group = 0;                          // 0 until the world sets one up
    std::uint32_t invincible_sets = 0;                // SetPlayerInvincible calls
};

// Key states as the platform's query gives them: 0xFF80 while down, plus the
// toggle bit (bit 0), which flips on every press.
// A code outside 0..255 is no key: the query answers it as up, and pressing
// it presses nothing (not the key that shares its low byte).
struct Keyboard {
    static constexpr int kKeys = 256;
    std::uint16_t state[kKeys] = {};
    static bool IsKey(int vk) { return vk >= 0 && vk < kKeys; }
    void Press(int vk);
    void Release(int vk);
    // Sets the raw 16-bit state, for tests of odd states.
    void SetRaw(int vk, std::uint16_t raw) {
        if (IsKey(vk)) {
            state[vk] = raw;
        }
    }
    std::uint16_t Get(int vk) const { return IsKey(vk) ? state[vk] : 0; }
};

//-----------------------------------------------------------------------------
// Animations
//-----------------------------------------------------------------------------

struct PlayingAnim {
    std::string group;
    std::string name;
    double elapsed_ms = 0.0;  // animation time, advanced by speed x frame length
    double duration_ms = 0.0; // at the normal rate
    bool playing = true;
    bool finished = false; // ran to its end, or was cleared
    bool from_task = true; // false for the world's own (jumps)
    std::uint64_t started_ms = 0;
};

struct AnimGroupState {
    bool requested = false;
    std::uint64_t requested_at_ms = 0;
};

//-----------------------------------------------------------------------------
// Characters
//-----------------------------------------------------------------------------

struct Weapon {
    std::int32_t weapon = 0;
    std::int32_t ammo = 0;
    std::int32_t hidden = 0;
};

enum class JumpKind { Running, Standing };

// How a scripted jump goes; what is left unset comes from WorldSettings.
struct JumpStart {
    JumpKind kind = JumpKind::Running;
    // A running jump plays "JUMP_INAIR_R", or "JUMP_INAIR_L" off the left foot.
    bool left_foot = false;
    // How long the jump's animation plays at the normal rate; a speed set on
    // it shortens or stretches that. Landing ends it in any case.
    std::optional<double> anim_ms;
    // Running: the speed GetCharSpeed reports while the jump lasts.
    std::optional<float> speed;
    // The take-off velocity, instead of the one made from heading and speed.
    std::optional<Vec3> velocity;
    // A standing jump plays "JUMP_ON_SPOT" on the ground this long before it
    // leaves it; a push up (SetCharVelocity) in that time lifts it at once.
    std::uint32_t takeoff_delay_ms = 0;
};

struct Jump {
    JumpKind kind = JumpKind::Running;
    std::uint64_t started_ms = 0;
    std::uint64_t takeoff_at_ms = 0; // when the world lifts it off the ground
    bool left_ground = false;
    Vec3 takeoff_velocity;
    std::uint64_t landed_ms = 0; // 0 while in the air
    bool landed_in_water = false;
    float start_z = 0.0f;
    float peak_z = 0.0f;
    std::uint32_t velocity_sets = 0; // SetCharVelocity calls during the jump
    Vec3 last_velocity_set;
};

// A walk under way: a straight line to (to_x, to_y) at an even pace, facing
// the way it goes, arriving for_ms after it was asked for. It moves in steps
// every kWalkStepMs from then, each placing the walker by the time of the
// frame it falls in, so that the pace does not depend on the frame length.
// A step falls among the frame's scripted events by its time: an event at
// 25 ms past a step finds the walker placed by that step (CatchUpWalk).
constexpr std::uint64_t kWalkStepMs = 10;

struct Walk {
    float to_x = 0.0f;
    float to_y = 0.0f;
    std::uint64_t for_ms = 1;
    std::uint64_t due_ms = 0;   // when it was asked for
    std::uint64_t begin_ms = 0; // the frame it set out in, at or after due_ms
    Vec3 from;
    std::uint64_t next_step_ms = 0; // the next step not yet taken
    std::uint64_t arrive_ms() const { return due_ms + for_ms; }
};

struct Character {
    std::uint32_t handle = 0;
    bool is_player = false;
    bool exists = true; // false once deleted or removed by the game
    bool deleted_by_script = false;
    bool removed_by_game = false;
    bool script_holds = false; // created by the script and not yet released
    bool dead = false;
    bool visible = true;
    bool invincible = false;
    bool blocks_events = false;
    Vec3 pos;
    float heading_deg = 0.0f;
    Vec3 velocity;
    float speed = 0.0f;
    bool in_air = false;
    bool in_water = false;
    std::optional<Walk> walk; // the walk under way (the player's character only)
    bool on_fire = false;
    std::uint64_t fire_out_at_ms = 0;
    std::uint32_t armour = 0;
    std::uint32_t car = 0; // car the character is in, 0 on foot
    std::int32_t money = 0;
    std::vector<Weapon> weapons;
    std::int32_t weapon_skill = 0;
    std::int32_t shoot_rate = 0;
    std::int32_t relationship_any_group = 0;
    float climb_rate = 1.0f;
    float move_multiplier = 1.0f;
    std::uint32_t group = 0;
    std::uint32_t blip = 0;
    std::vector<PlayingAnim> anims;
    AnimSpeedTable anim_speeds;
    std::optional<Jump> jump; // the jump in progress or the last one
    std::vector<Jump> jumps;  // every jump that has landed
    // Shooting task.
    bool shoot_task = false;
    Vec3 shoot_target;
    std::uint64_t fires_at_ms = 0; // 0: never
    std::uint64_t shooting_until_ms = 0;
    std::uint32_t shots = 0;
    std::uint64_t created_ms = 0;
    std::uint64_t gone_ms = 0;
};

//-----------------------------------------------------------------------------
// Cars, blips, groups
//-----------------------------------------------------------------------------

// The player's steady walk under the keys of the play page: a heading and a
// pace, with no end of its own. Each frame on the ground and on foot moves
// the character by the pace times the frame's length, facing the heading;
// in the air the jump carries it, in a car it waits.
struct SteadyWalk {
    float heading_deg = 0.0f;
    float speed = 0.0f; // metres a second
};

struct CarState {
    std::uint32_t handle = 0;
    bool is_taxi = false;
    bool script_holds = false;
    bool can_burst_tyres = true;
    bool can_be_damaged = true;
    bool can_be_visibly_damaged = true;
};

struct BlipState {
    std::uint32_t handle = 0;
    std::uint32_t ch = 0;
    bool exists = true;
    bool friendly = false;
    std::int32_t colour = -1;
    float scale = 1.0f;
};

struct GroupState {
    std::uint32_t handle = 0;
    bool exists = true;
    float separation_range = 0.0f;
    std::vector<std::uint32_t> members;
};

//-----------------------------------------------------------------------------
// What the script made happen
//-----------------------------------------------------------------------------

struct Blast {
    std::uint64_t t_ms = 0;
    Vec3 pos;
    std::int32_t kind = 0;
    float radius = 0.0f;
    std::int32_t sound = 0;
    std::int32_t invisible = 0;
    float camera_shake = 0.0f;
};

struct Shot {
    std::uint64_t t_ms = 0;
    std::uint32_t shooter = 0;
    Vec3 from;
    Vec3 to;
    std::int32_t weapon = 0;
};

struct TextShown {
    std::uint64_t t_ms = 0;
    std::string key;
    std::string text;
    std::uint32_t duration_ms = 0;
};

// One AddArmourToChar on the player's character: the meter sets a value by
// two of them (empty, then add), so logs read spends and grants from pairs.
struct ArmourChange {
    std::uint64_t t_ms = 0;
    std::uint32_t before = 0;
    std::int32_t delta = 0;
    std::uint32_t after = 0;
};

//-----------------------------------------------------------------------------
// Scripted draws
//-----------------------------------------------------------------------------

// Values that GenerateRandomIntInRange and GenerateRandomFloatInRange give,
// oldest first, to calls with exactly these bounds, before the random source
// is asked again. A boundary (a trail that lands on its limit exactly) is out
// of reach of honest draws; a test scripts the draws that reach it. Draws
// with other bounds (the korva tick's) are left to the random source.
//
// A scenario queues answers instead (the "draws" event): the next draws,
// whatever their bounds, take them in the order the plug-in asks, integer
// and float alike, before any of the above. Each is checked against the
// draw that takes it, which it must fit: a whole number from min to max - 1
// (min alone when max is not above min) for an integer, a number from min
// to max for a float. One that does not fit is the scenario's mistake, and
// the host faults naming the draw.
struct QueuedDraw {
    double value = 0.0;
    std::uint64_t number = 0; // 1 for the first answer ever queued
    int line = 0;             // where the scenario queued it; 0: not from a file
};

struct ScriptedDraws {
    std::map<std::pair<std::int32_t, std::int32_t>, std::deque<std::int32_t>> ints;
    std::map<std::pair<float, float>, std::deque<float>> floats;
    std::deque<QueuedDraw> queue;
    std::uint64_t queued = 0; // answers ever queued
    std::string unfit;        // why the last answer taken did not fit its draw
};

// What a draw takes: nothing scripted (the random source decides), a value,
// or a queued answer that does not fit the draw (ScriptedDraws::unfit says
// why, for the fault). Small enough to come back in registers: the draw
// with nothing scripted is the plain call.
template <typename T> struct Scripted {
    enum class Is : std::uint8_t { None, Value, Unfit } is = Is::None;
    T value{};
};

//-----------------------------------------------------------------------------
// World
//-----------------------------------------------------------------------------

struct WorldSettings {
    // The logs of what the script made happen (blasts, shots, texts, armour
    // changes, landed jumps) and the records of things done with grow with
    // the session, for the reports that read them (by index, so nothing is
    // taken out from under them). A run that reads none of them (soak, chaos,
    // fuzzing) turns this off: the logs keep their counts in World::made
    // only, and records done with are dropped past kKeptDoneRecords.
    bool keep_records = true;
    std::uint32_t fire_burn_ms = 3000;    // how long a started fire burns; 0: never catches
    std::uint32_t anim_load_delay_ms = 0; // default delay of an animation group
    std::map<std::string, std::uint32_t> anim_load_delay_by_group;
    double anim_default_duration_ms = 1000.0;
    // "GROUP/NAME" -> ms at the normal rate. The abilities' own animations
    // start with lengths like the game's: raised hands are held for a while
    // (at the doubled rate the frame loop gives them, 1000 ms would be over
    // before the ring's first pass), the strikes last about a second.
    std::map<std::string, double> anim_duration = {
        {"PED/HANDSUP", 8000.0},
        {"MELEE_PLAYER_GROUND/GROUND_ATTACK_C", 1200.0},
        {"MELEE_PLAYER_GROUND/GROUND_ATTACK_D", 1500.0},
        {"MELEE_UNARMED_BASE/STUN_PUNCH", 900.0},
        {"MELEE_PED_UNARMED/SHOVE", 1000.0},
        {"PED/FUCK_U", 1800.0},
    };
    std::optional<std::uint32_t> shooter_delay_ms = 500; // nullopt: never fires
    std::uint32_t shooting_ms = 200;                     // how long a shooter reports shooting
    float ground_z = 0.0f;                               // flat ground everywhere ...
    struct Area {
        float x0, y0, x1, y1, z;
        bool operator==(const Area&) const = default;
    };
    std::vector<Area> ground_areas; // ... except in these boxes
    // Water, with its surface at z: a character that comes down into one of
    // these boxes is in the water, not on the ground.
    std::vector<Area> water_areas;
    float gravity = 9.8f;
    float running_speed = 7.0f;   // speed while running
    float running_jump_vz = 4.0f; // take-off velocities, before any boost
    float standing_jump_vz = 3.0f;
    double running_jump_anim_ms = 800.0;  // in-air animation, normal rate
    double standing_jump_anim_ms = 600.0; // on-the-spot animation, normal rate
};

class World {
  public:
    World();

    WorldSettings settings;
    PlayerState player;
    Keyboard keys;
    bool screen_fading = false;

    // In handle order; chars[i] has HandleOf(Thing::Char, i) until records
    // of things done with are dropped (see kKeptDoneRecords): look up by
    // handle.
    std::vector<Character> chars;
    std::vector<CarState> cars;
    std::vector<BlipState> blips;
    std::vector<GroupState> groups;
    std::map<std::string, AnimGroupState> anim_groups;
    std::vector<Blast> blasts;
    std::vector<Shot> shots;
    std::vector<TextShown> texts;
    std::vector<ArmourChange> armour_changes;
    ScriptedDraws draws;
    std::optional<SteadyWalk> steady_walk;

    // Calls the world tolerated but that show a fault in the script: a
    // handle of a character that is gone, a character deleted twice.
    std::uint64_t stale_handle_calls = 0;
    std::uint64_t double_deletes = 0;

    // How many of each logged thing the script made, kept or not.
    struct Made {
        std::uint64_t blasts = 0;
        std::uint64_t shots = 0;
        std::uint64_t texts = 0;
        std::uint64_t armour_changes = 0;
        std::uint64_t jumps = 0;
    } made;
    // Records of things done with that were dropped (see kKeptDoneRecords).
    std::uint64_t dropped_records() const { return dropped_records_; }
    // Characters done with whose animations, speeds, weapons and jumps were
    // let go.
    std::uint64_t slimmed_records() const { return slimmed_records_; }

    // The player's character (always chars[0]).
    Character& player_char() { return chars[0]; }
    const Character& player_char() const { return chars[0]; }

    // Lookups: nullptr for a handle the world never gave out.
    // Inline: almost every native looks up a character.
    Character* FindChar(std::uint32_t handle) {
        std::size_t i = static_cast<std::uint32_t>(handle - kFirstCharHandle);
        if (i < chars.size() && chars[i].handle == handle) {
            return &chars[i];
        }
        return FindCharSlow(handle);
    }
    CarState* FindCar(std::uint32_t handle);
    BlipState* FindBlip(std::uint32_t handle);
    GroupState* FindGroup(std::uint32_t handle);

    // Whether a thing of the kind can still be given a handle of its own.
    bool HandlesLeft(Thing kind) const { return made_[Index(kind)] < kHandlesPerKind; }
    // For tests of sessions longer than a test can run: the world goes on
    // as if count things of the kind had been made before and dropped.
    void AssumeMade(Thing kind, std::uint64_t count);

    Character& NewChar(Vec3 pos, std::uint64_t now_ms);
    CarState& NewCar(bool is_taxi);
    BlipState& NewBlip(std::uint32_t ch);
    GroupState& NewGroup();

    float GroundZ(float x, float y) const;
    // The water surface at a point, if there is water there.
    std::optional<float> WaterZ(float x, float y) const;
    Vec3 OffsetFromChar(const Character& c, float ox, float oy, float oz) const;

    // Animation groups load a settable time after they are requested.
    void RequestAnimGroup(const std::string& group, std::uint64_t now_ms);
    bool AnimGroupLoaded(const std::string& group, std::uint64_t now_ms) const;
    double AnimDuration(const std::string& group, const std::string& name) const;
    void PlayAnim(Character& c, const std::string& group, const std::string& name, bool from_task);
    PlayingAnim* FindAnim(Character& c, const char* group, const char* name);
    void ClearTasks(Character& c);

    // Scripted changes.
    void EnterCar(bool is_taxi);
    void LeaveCar();
    void KillPlayer();
    void RespawnPlayer();
    void StartJump(JumpKind kind, std::uint64_t now_ms) {
        JumpStart start;
        start.kind = kind;
        StartJump(start, now_ms);
    }
    // The player's character jumps; not from a car, the air or the water.
    void StartJump(const JumpStart& start, std::uint64_t now_ms);
    // The player's character sets out for (x, y), to arrive for_ms after
    // due_ms, the time the walk was asked for (now_ms, the frame it sets out
    // in, may be later). It takes over from a walk or a steady walk under
    // way.
    void StartWalk(float x, float y, std::uint64_t for_ms, std::uint64_t due_ms,
                   std::uint64_t now_ms);
    // The walk's steps up to upto_ms, in the frame of now_ms; the timeline
    // calls this before each event it applies, with the event's time.
    void CatchUpWalk(std::uint64_t upto_ms, std::uint64_t now_ms) {
        if (player_char().walk) {
            StepWalk(player_char(), upto_ms, now_ms);
        }
    }
    // A walk whose time is up arrives. Step() does this too; a scripted event
    // at the walk's end does it in its place among the frame's events, so
    // that what comes after it at that time (the next walk, a move) finds the
    // walker arrived.
    void ArriveIfDue(std::uint64_t now_ms);
    // The player's character walks on steadily, taking over from any walk
    // under way; or it stops, ending either kind of walk.
    void Go(float heading_deg, float speed);
    void Stop();
    // The player's character swims, or climbs out onto the ground.
    void EnterWater();
    void LeaveWater();
    // Where the scenario has water (settings.water_areas), the water follows
    // the place of a character on foot and not in the air, once it has been
    // put or has walked somewhere: in a box of water it is in the water, at
    // the surface (or at a height the move gave, keep_z); anywhere else it is
    // out, on the ground. Without water areas the water events alone say.
    void FollowWater(Character& c, bool keep_z);
    // SetCharVelocity: a push up lifts a character off the ground or out of
    // the water.
    void PushChar(Character& c, Vec3 velocity);
    void RemoveCharByGame(std::uint32_t handle, bool kill, std::uint64_t now_ms);
    void ScriptInts(std::int32_t min, std::int32_t max, std::initializer_list<std::int32_t> values);
    void ScriptFloats(float min, float max, std::initializer_list<float> values);

    // Appends answers to the queue of the next draws; line names where the
    // scenario asked for them.
    void QueueDraws(const std::vector<double>& values, int line);

    // The next scripted draw for these bounds, taken: a queued answer first
    // (checked against the draw), then one kept for exactly these bounds;
    // Is::None when there is none and the random source decides.
    Scripted<std::int32_t> TakeScriptedInt(std::int32_t min, std::int32_t max);
    Scripted<float> TakeScriptedFloat(float min, float max);

    // The character fires its shooting task's shot now.
    void FireShot(Character& c, std::uint64_t now_ms);

    // One frame of the world's own life, after the clock moved to now_ms.
    // Inline: the host's every frame calls it, and in most frames it is
    // the one test below per character.
    void Step(std::uint64_t now_ms, std::uint32_t frame_ms) {
        if (steady_walk) {
            StepSteadyWalk(frame_ms);
        }
        for (Character& c : chars) {
            // Most characters have nothing of their own going on in most
            // frames (the player standing on foot among them): this test is
            // all they cost. It holds whenever any part of StepChar would
            // change them.
            bool busy = c.walk || c.on_fire || c.in_air || c.shoot_task || !c.anims.empty() ||
                        (c.jump && !c.jump->left_ground);
            if (c.exists && busy) [[unlikely]] {
                StepChar(c, now_ms, frame_ms);
            }
        }
    }

    // Characters, blips and cars the script still holds.
    std::size_t HeldChars() const;
    std::size_t LiveBlips() const;
    std::size_t HeldCars() const;

    // Appends to one of the logs, or only counts when the logs are off.
    template <typename T> void Log(std::vector<T>& log, std::uint64_t& made_count, T entry) {
        ++made_count;
        if (settings.keep_records) {
            log.push_back(std::move(entry));
        }
    }

  private:
    // A frame of the steady walk.
    void StepSteadyWalk(std::uint32_t frame_ms);
    // Step for one character that has something going on.
    void StepChar(Character& c, std::uint64_t now_ms, std::uint32_t frame_ms);
    // The walker placed by now_ms if a step falls at or before upto_ms.
    void StepWalk(Character& c, std::uint64_t upto_ms, std::uint64_t now_ms);
    void ArriveWalk(Character& c);
    void PlaceWalker(Character& c, double done);
    // The end of a flight, on the ground or in the water.
    void Land(Character& c, float surface_z, bool in_water, std::uint64_t now_ms);
    // Lookups of handles whose records may have been dropped.
    Character* FindCharSlow(std::uint32_t handle);
    // Every kKeptDoneRecords new things of a kind, the records done with
    // beyond the newest kKeptDoneRecords are slimmed or dropped.
    void TidyChars();
    void TidyCars();
    void TidyBlips();

    static std::size_t Index(Thing kind) { return static_cast<std::size_t>(kind) - 1; }
    // The next thing's number, for the handles (HandleOf) and the tidying.
    std::uint64_t Next(Thing kind);

    // How many things of each kind were ever made.
    std::uint64_t made_[4] = {};
    std::uint64_t dropped_records_ = 0;
    std::uint64_t slimmed_records_ = 0;
    // What a dropped thing's handle finds: a thing that is gone. Set afresh
    // at every such lookup, so that what a call does to it is forgotten.
    Character gone_char_;
    CarState gone_car_;
    BlipState gone_blip_;
};

} // namespace sim
