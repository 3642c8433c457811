// ToolOptions.h - the command-line options korva-sim and korva-play share,
// declared once so that the two programs cannot drift apart.
//
// Header only: the stand-in host itself does not use CLI11, only the
// programs do.

#pragma once

#include "common/ToolCommon.h"
#include "session/SessionRun.h"

// Generated into the build tree from the project's version.
#include "korva_version.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// The seeds a scenario file takes, 0 to 2^63 - 1, checked on the text: a
// plain conversion to 64 bits would take "-1" and numbers past 2^64 for
// the largest seed without a word.
inline CLI::Validator SeedRange() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            constexpr std::string_view kMax = "9223372036854775807";
            bool digits = !text.empty() && text.size() <= kMax.size() &&
                          text.find_first_not_of("0123456789") == std::string::npos;
            if (digits && (text.size() < kMax.size() || text <= kMax)) {
                return "";
            }
            return "a seed is a whole number from 0 to " + std::string(kMax) + ", not " + text;
        },
        "0 to 2^63-1");
}

// Errors of the command line as every other message of the program reads:
// after "program: ".
inline void SetFailureMessage(CLI::App& app, const std::string& program) {
    app.failure_message([program](const CLI::App*, const CLI::Error& e) {
        return program + ": " + e.what() + "\nRun with --help for more information.\n";
    });
}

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
        cmd.add_option("--summary-json", args_.summary_json,
                       "write the summary as JSON, for programs, to FILE");
        seed_ = cmd.add_option("--seed", args_.seed, "seed of the host's random draws")
                    ->check(SeedRange());
        frame_ = cmd.add_option("--frame-ms", args_.frame_ms, "frame length in ms")
                     ->check(CLI::Range(1u, kMaxFrameMs));
        duration_ = cmd.add_option("--duration", args_.duration_ms, "game time to play, in ms")
                        ->check(CLI::Range(std::uint64_t{1}, kMaxDurationMs));
        cmd.add_option("--module", args_.module, module_help);
        cmd.add_flag("--quiet", args_.quiet, "show no progress line on long runs");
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

// --version on the program itself prints "program VERSION" and exits 0,
// before any subcommand is asked for.
inline void AddVersionFlag(CLI::App& app, const std::string& program) {
    app.set_version_flag("--version", program + " " + KORVA_VERSION,
                         "print the program's version and exit");
}

// The options of a chaos run, bound to cmd; --module goes to module, which
// the program resolves to its default module when it stays empty.
inline void AddChaosOptions(CLI::App& cmd, ChaosOptions& chaos, std::string& module,
                            const std::string& module_help, bool& quiet) {
    cmd.add_option("--seed", chaos.seed, "seed of every answer")->check(SeedRange());
    cmd.add_option("--frames", chaos.frames, "frames to run")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{100000000}));
    cmd.add_option("--frame-ms", chaos.frame_ms, "frame length in ms")
        ->check(CLI::Range(1u, kMaxFrameMs));
    cmd.add_option("--trace", chaos.trace_path, "write the call trace to FILE");
    cmd.add_option("--module", module, module_help);
    cmd.add_flag("--quiet", quiet, "show no progress line on long runs");
}

} // namespace sim
