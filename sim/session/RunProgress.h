// RunProgress.h - how far a run is, told to whoever watches it.
//
// A session or chaos run tells its watcher every few frames how far it has
// come in game time and frames, so that a program can show a long run's
// progress and stop it when asked (an interrupt). The watcher only watches:
// it never changes what the run does, so a watched run writes the same
// trace as any other.

#pragma once

#include <cstdint>
#include <functional>

namespace sim {

struct RunProgress {
    std::uint64_t now_ms = 0; // game time reached
    std::uint64_t end_ms = 0; // game time the run ends at
    std::uint64_t frames = 0; // frames run
    std::uint64_t end_frames = 0;
};

// False stops the run where it is: it ends as stopped, without its outputs.
using RunWatch = std::function<bool(const RunProgress&)>;

// How often the watcher is told: a few milliseconds of work at most.
constexpr std::uint64_t kRunWatchFrames = 256;

} // namespace sim
