// Scenario.h - scenario files: a session of play written down as JSON.
//
// A scenario says how the world starts (armour, the maximum, the wanted
// level, the ground and water, how long animations take to load and to
// play, when a shooter fires ...) and what happens when: keys pressed,
// held and let go by name, aiming, deaths, respawns, arrests, loss of
// control, cars and taxis, fades, jumps, water, walks, the wanted level and
// armour changing, the game taking a squad member away. docs/korva-sim.md
// describes the format member by member; scenarios/ holds examples.
//
// Reading checks the whole file before anything runs: a malformed file, an
// unknown member, a value of the wrong type or out of range, a time that is
// negative or earlier than the event before it, an unknown key name, or
// events that contradict each other (letting go of a key that is not held,
// two holds of one key at once, a respawn of a player who is alive) are
// refused with the file, the line and column, and what is wrong.

#pragma once

#include "world/Timeline.h"
#include "world/World.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Host;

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

struct ScenarioEvent {
    std::uint64_t at_ms = 0;
    int line = 0;     // where the file asked for it
    std::string kind; // the event's "do": "press", "die" ...
    std::string what; // what the timeline shows; empty for the steps of a walk
    Timeline::Action action;
};

struct Scenario {
    std::string file; // as given; "" for text not read from a file
    std::string name;
    std::string description;
    std::uint64_t seed = 1;
    std::uint32_t frame_ms = 33;
    std::uint64_t duration_ms = kDefaultDurationMs;
    // The "world" block, applied before the script starts.
    std::vector<std::function<void(World&)>> setup;
    // Every event, in the order the host applies them (time, then file order).
    std::vector<ScenarioEvent> events;
};

struct ScenarioRead {
    std::optional<Scenario> scenario;
    ScenarioError error; // meaningful when scenario is empty
};

ScenarioRead ReadScenarioFile(const std::string& path);
// file names the text in errors.
ScenarioRead ParseScenario(std::string_view text, const std::string& file);

// Sets the world up as the scenario says and puts its events on the host's
// timeline. Call before the first frame.
void ApplyScenario(const Scenario& scenario, Host& host);

} // namespace sim
