// ChaosRun.h - the plug-in against a host that answers at random.
//
// A chaos run loads the plug-in, gives the host a ChaosAnswers source drawn
// from the seed at the values the plug-in's story names (SessionStory.h),
// and runs a fixed number of frames. The plug-in passes when
// the host records no fault; the same seed gives the same run and trace.

#pragma once

#include "session/RunProgress.h"
#include "session/SessionStory.h"

#include <cstdint>
#include <string>

namespace sim {

struct ChaosOptions {
    std::string module_path;
    std::uint64_t seed = 1;
    std::uint64_t frames = 10000;
    std::uint32_t frame_ms = 33;
    std::string trace_path;     // empty: no trace
    RunWatch watch;             // told how far the run is; may stop it
    StoryMaker story = nullptr; // whose boundary values the answers are drawn at (nullptr: plain)
};

struct ChaosResult {
    bool ok = false;
    std::string fault;
    std::uint64_t frames = 0; // run
    std::uint64_t end_ms = 0;
    std::uint64_t answers = 0;
    std::uint64_t calls = 0;    // when traced
    bool trace_written = false; // a whole trace was put in place
    bool stopped = false;       // the watcher stopped the run: no trace
};

ChaosResult RunChaos(const ChaosOptions& options);

} // namespace sim
