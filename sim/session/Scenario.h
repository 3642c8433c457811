// Scenario.h - scenario files: a session of play written down as JSON, and
// the plain data they are read into.
//
// A scenario says how the world starts (armour, the maximum, the wanted
// level, the ground and water, how long animations take to load and to
// play, when a shooter fires ...) and what happens when: keys pressed,
// held and let go by name, aiming, deaths, respawns, arrests, loss of
// control, cars and taxis, fades, jumps, water, walks, the wanted level and
// armour changing, the game taking a squad member away. docs/korva-sim.md
// describes the format member by member; scenarios/ holds examples.
//
// A Scenario is plain data: values only, one event per event of the file,
// nothing that refers to a world. It can be played any number of times
// (ScenarioSteps.h makes each run's actions from it, fresh), built event by
// event by a program and checked as the reader checks a file
// (CheckScenario, ScenarioSteps.h), and written back out as a file
// (ScenarioWriter.h).
//
// Index
//   Errors and limits
//   Settings: SettingsChange, WorldStart (the "world" block)
//   Events: one type for each "do" (namespace events), EventAction
//   ScenarioEvent, Scenario
//   Reading
//
// A new kind of event is its type here and in EventAction, its reader in
// Scenario.cpp (EventSpecs), its steps (and any check) in ScenarioSteps.cpp
// and its members in ScenarioWriter.cpp; the writer's tests build one of
// every kind and read it back.
//
// Reading checks the whole file before anything runs: a malformed file, an
// unknown member, a value of the wrong type or out of range, a time that is
// negative or earlier than the event before it, an unknown key name, or
// events that contradict each other (letting go of a key that is not held,
// two holds of one key at once, a respawn of a player who is alive) are
// refused with the file, the line and column, and what is wrong.

#pragma once

#include "world/World.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sim {

//-----------------------------------------------------------------------------
// Errors and limits
//-----------------------------------------------------------------------------

struct ScenarioError {
    std::string file;
    int line = 0; // 0: the file as a whole (it cannot be read)
    int column = 0;
    std::string message;
    // "file:line:column: message", the form compilers use.
    std::string Text() const;
};

// Limits of the values a scenario may give; a longer session or frame is
// a mistake in the file, not a session anyone means to run.
constexpr std::uint32_t kMaxFrameMs = 1000;
constexpr std::uint64_t kMaxDurationMs = 24ull * 60 * 60 * 1000;
constexpr std::uint64_t kDefaultDurationMs = 60000;
// A scenario file larger than this is refused unread; the longest session
// anyone writes by hand is a small fraction of it.
constexpr std::size_t kMaxScenarioBytes = std::size_t{4} << 20;
constexpr std::uint64_t kDefaultTapMs = 100;

//-----------------------------------------------------------------------------
// Settings: the world's rules, in the "world" block and in "settings" events
//-----------------------------------------------------------------------------

// Each member given replaces the world's setting; the two maps replace the
// entries they name and leave the others.
struct SettingsChange {
    std::optional<std::uint32_t> fire_burn_ms;
    std::optional<std::uint32_t> anim_load_delay_ms;
    std::optional<std::map<std::string, std::uint32_t>> anim_load_delay_by_group;
    std::optional<std::map<std::string, double>> anim_duration_ms; // "GROUP/NAME" -> ms
    std::optional<double> anim_default_duration_ms;
    // The outer optional: whether it is given; the inner one: null, the
    // shooter never fires.
    std::optional<std::optional<std::uint32_t>> shooter_delay_ms;
    std::optional<std::uint32_t> shooting_ms;
    std::optional<float> ground_z;
    std::optional<std::vector<WorldSettings::Area>> ground_areas;
    std::optional<std::vector<WorldSettings::Area>> water_areas;
    std::optional<float> gravity;
    std::optional<float> running_speed;
    std::optional<float> running_jump_vz;
    std::optional<float> standing_jump_vz;
    std::optional<double> running_jump_anim_ms;
    std::optional<double> standing_jump_anim_ms;

    // The names of the members given, in the file's order of names.
    std::vector<std::string> Names() const;
    bool operator==(const SettingsChange&) const = default;
};

// The names a settings change may give, as the file spells them.
const std::vector<std::string>& SettingNames();

// The "world" block: the settings, and the player as the session starts.
struct WorldStart {
    SettingsChange settings;
    std::optional<std::uint32_t> armour;
    std::optional<std::int32_t> max_armour;
    std::optional<std::int32_t> wanted_level;
    std::optional<Vec3> position;
    std::optional<float> heading;
    std::optional<bool> aiming;
    bool operator==(const WorldStart&) const = default;
};

//-----------------------------------------------------------------------------
// Events: one type for each "do", named by kDo
//-----------------------------------------------------------------------------

namespace events {

// Keys are virtual-key codes that have a name (KeyNames.h).
struct Press {
    static constexpr const char* kDo = "press";
    int key = 0;
    bool operator==(const Press&) const = default;
};
struct Release {
    static constexpr const char* kDo = "release";
    int key = 0;
    bool operator==(const Release&) const = default;
};
// A tap is a short hold; both let go of the key by themselves.
struct Tap {
    static constexpr const char* kDo = "tap";
    int key = 0;
    std::uint64_t for_ms = kDefaultTapMs;
    bool operator==(const Tap&) const = default;
};
struct Hold {
    static constexpr const char* kDo = "hold";
    int key = 0;
    std::uint64_t for_ms = 1;
    bool operator==(const Hold&) const = default;
};
struct KeyState {
    static constexpr const char* kDo = "key_state";
    int key = 0;
    std::uint16_t state = 0;
    bool operator==(const KeyState&) const = default;
};

// An on/off change of the player or the screen, undone after for_ms when
// that is given.
struct Switch {
    bool on = true;
    std::optional<std::uint64_t> for_ms;
    bool operator==(const Switch&) const = default;
};
struct Aim : Switch {
    static constexpr const char* kDo = "aim";
    bool operator==(const Aim&) const = default;
};
struct Control : Switch {
    static constexpr const char* kDo = "control";
    bool operator==(const Control&) const = default;
};
struct Fade : Switch {
    static constexpr const char* kDo = "fade";
    bool operator==(const Fade&) const = default;
};
struct Water : Switch {
    static constexpr const char* kDo = "water";
    bool operator==(const Water&) const = default;
};

struct Die {
    static constexpr const char* kDo = "die";
    bool operator==(const Die&) const = default;
};
struct Arrest {
    static constexpr const char* kDo = "arrest";
    bool operator==(const Arrest&) const = default;
};
struct Respawn {
    static constexpr const char* kDo = "respawn";
    bool operator==(const Respawn&) const = default;
};
struct EnterCar {
    static constexpr const char* kDo = "enter_car";
    bool taxi = false;
    bool operator==(const EnterCar&) const = default;
};
struct LeaveCar {
    static constexpr const char* kDo = "leave_car";
    bool operator==(const LeaveCar&) const = default;
};
// What is left unset comes from the world's settings (JumpStart).
struct Jump {
    static constexpr const char* kDo = "jump";
    JumpKind kind = JumpKind::Running;
    bool left_foot = false;
    std::optional<float> speed;
    std::optional<double> anim_ms;
    std::optional<std::uint32_t> takeoff_delay_ms;
    bool operator==(const Jump&) const = default;
};
struct Fall {
    static constexpr const char* kDo = "fall";
    float height_m = 1.0f;
    bool operator==(const Fall&) const = default;
};
struct Wanted {
    static constexpr const char* kDo = "wanted";
    std::int32_t level = 0;
    bool operator==(const Wanted&) const = default;
};
struct Armour {
    static constexpr const char* kDo = "armour";
    std::uint32_t value = 0;
    bool operator==(const Armour&) const = default;
};
struct MaxArmour {
    static constexpr const char* kDo = "max_armour";
    std::int32_t value = 0;
    bool operator==(const MaxArmour&) const = default;
};
// What is not given stays as it is; at least one is given.
struct Move {
    static constexpr const char* kDo = "move";
    std::optional<float> x, y, z, heading;
    bool operator==(const Move&) const = default;
};
// A straight walk at an even pace, facing the way; a motion of the world
// (World::StartWalk).
struct Walk {
    static constexpr const char* kDo = "walk";
    float x = 0.0f;
    float y = 0.0f;
    std::uint64_t for_ms = 1;
    bool operator==(const Walk&) const = default;
};
// A steady walk, as the play page's movement keys make one: on at a heading
// and a pace until the next go, a walk or a stop (World::Go).
struct Go {
    static constexpr const char* kDo = "go";
    float heading = 0.0f;
    float speed = 1.0f; // metres a second
    bool operator==(const Go&) const = default;
};
struct Stop {
    static constexpr const char* kDo = "stop";
    bool operator==(const Stop&) const = default;
};
// The game takes the squad's member-th living member (1-based, oldest
// first), or kills it.
struct RemoveMember {
    static constexpr const char* kDo = "remove_member";
    std::uint32_t member = 1;
    bool kill = false;
    bool operator==(const RemoveMember&) const = default;
};
struct Settings {
    static constexpr const char* kDo = "settings";
    SettingsChange change;
    bool operator==(const Settings&) const = default;
};
// What is not given stays as it is; at least one is given.
struct Player {
    static constexpr const char* kDo = "player";
    std::optional<std::int32_t> index;
    std::optional<bool> playing;
    std::optional<bool> has_char;
    bool operator==(const Player&) const = default;
};

// Answers for the next random draws, queued after any still waiting, in
// the order the plug-in asks: each draw, whatever its bounds, takes the
// next one and must fit it, or the host faults naming it (QueuedDraw,
// World.h). At most kMaxDrawsPerEvent.
struct Draws {
    static constexpr const char* kDo = "draws";
    std::vector<double> values;
    bool operator==(const Draws&) const = default;
};

} // namespace events

constexpr std::size_t kMaxDrawsPerEvent = 10000;

using EventAction =
    std::variant<events::Press, events::Release, events::Tap, events::Hold, events::KeyState,
                 events::Aim, events::Control, events::Fade, events::Water, events::Die,
                 events::Arrest, events::Respawn, events::EnterCar, events::LeaveCar, events::Jump,
                 events::Fall, events::Wanted, events::Armour, events::MaxArmour, events::Move,
                 events::Walk, events::Go, events::Stop, events::RemoveMember, events::Settings,
                 events::Player, events::Draws>;

// The event's "do".
const char* EventKind(const EventAction& action);

//-----------------------------------------------------------------------------
// ScenarioEvent, Scenario
//-----------------------------------------------------------------------------

struct ScenarioEvent {
    std::uint64_t at_ms = 0;
    EventAction does;
    std::string note; // the file's own remark, kept for writing it back
    int line = 0;     // where the file gave it; 0 for an event not read from a file
    bool operator==(const ScenarioEvent&) const = default;
};

struct Scenario {
    std::string file; // as given; "" for text not read from a file
    std::string name;
    std::string description;
    std::uint64_t seed = 1;
    std::uint32_t frame_ms = 33;
    std::uint64_t duration_ms = kDefaultDurationMs;
    WorldStart world; // applied before the script starts
    // In time order, as the file gives them.
    std::vector<ScenarioEvent> events;
    bool operator==(const Scenario&) const = default;
};

//-----------------------------------------------------------------------------
// Reading
//-----------------------------------------------------------------------------

struct ScenarioRead {
    std::optional<Scenario> scenario;
    ScenarioError error; // meaningful when scenario is empty
};

ScenarioRead ReadScenarioFile(const std::string& path);
// file names the text in errors.
ScenarioRead ParseScenario(std::string_view text, const std::string& file);
// A file's whole content, as ReadScenarioFile refuses it: larger than
// kMaxScenarioBytes in the same words, and otherwise as ParseScenario
// does. For a program handed the bytes rather than the path (the page).
ScenarioRead ParseScenarioFileText(std::string_view bytes, const std::string& file);

// One event as a file gives it ({"at_ms": 12000, "do": "tap", ...}), read
// and checked for its own shape and values only: not against other events.
// nullopt, with the reader's message (without a place), when refused.
std::optional<ScenarioEvent> ParseEvent(std::string_view text, std::string* error);

} // namespace sim
