// ToolOptions.h - the command-line options korva-sim and korva-play share,
// declared once so that the two programs cannot drift apart.
//
// Header only: the stand-in host itself does not use CLI11, only the
// programs do.

#pragma once

#include "common/ToolCommon.h"
#include "session/SessionRun.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace sim {

// The options of a scenario play, bound to cmd. Read Parsed() after the
// command line is parsed. CLI11 holds references into this object, so it
// stays where it was made.
class PlayOptions {
  public:
    PlayOptions(CLI::App& cmd, const std::string& module_help) {
        cmd.add_option("scenario", args_.scenario, "scenario file (JSON; see docs/korva-sim.md)");
        cmd.add_option("--trace", args_.trace, "write the call trace (JSON Lines) to FILE");
        cmd.add_option("--report", args_.report, "write a self-contained HTML report to FILE")
            ->take_last();
        seed_ = cmd.add_option("--seed", args_.seed, "seed of the host's random draws");
        frame_ = cmd.add_option("--frame-ms", args_.frame_ms, "frame length in ms")
                     ->check(CLI::Range(1u, kMaxFrameMs));
        duration_ = cmd.add_option("--duration", args_.duration_ms, "game time to play, in ms")
                        ->check(CLI::Range(std::uint64_t{1}, kMaxDurationMs));
        cmd.add_option("--module", args_.module, module_help);
    }
    PlayOptions(const PlayOptions&) = delete;
    PlayOptions& operator=(const PlayOptions&) = delete;

    PlayArgs Parsed() const {
        PlayArgs args = args_;
        args.seed_given = seed_->count() > 0;
        args.frame_given = frame_->count() > 0;
        args.duration_given = duration_->count() > 0;
        return args;
    }

  private:
    PlayArgs args_;
    CLI::Option* seed_ = nullptr;
    CLI::Option* frame_ = nullptr;
    CLI::Option* duration_ = nullptr;
};

// The options of a chaos run, bound to cmd; --module goes to module, which
// the program resolves to its default module when it stays empty.
inline void AddChaosOptions(CLI::App& cmd, ChaosOptions& chaos, std::string& module,
                            const std::string& module_help) {
    cmd.add_option("--seed", chaos.seed, "seed of every answer");
    cmd.add_option("--frames", chaos.frames, "frames to run")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{100000000}));
    cmd.add_option("--frame-ms", chaos.frame_ms, "frame length in ms")
        ->check(CLI::Range(1u, kMaxFrameMs));
    cmd.add_option("--trace", chaos.trace_path, "write the call trace to FILE");
    cmd.add_option("--module", module, module_help);
}

} // namespace sim
