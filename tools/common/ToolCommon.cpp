/*
 * Carries one scenario play or one chaos run from checked arguments to an exit status. Both entry
 * points follow the same path: refuse output paths that clash or cannot be written, install the
 * Ctrl-C handler, run with a watcher the session calls as it goes, wipe the progress line, then
 * print the account. The watcher is where the parts meet: it reads the process-wide interrupt
 * flag, and its false return asks the run to stop. Handler and progress line live in local
 * objects, so each early return restores and clears them.
 */
#include "common/ToolCommon.h"
#include "engine/Invariant.h"

#include "korva/KorvaStory.h"
#include "session/OutputFile.h"
#include "session/ReportHtml.h"
#include "session/Scenario.h"
#include "session/SessionRun.h"
#include "session/SessionText.h"
#include "session/SummaryJson.h"

#include <cassert>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace sim {

namespace fs = std::filesystem;

namespace {

// A path with the words a message uses for it, so that a clash can be told in terms of what the
// user typed.
struct NamedFile {
    std::string what; // "the scenario", "--trace"
    std::string path;
};

// Outputs are put in place by a rename that replaces what was there, so
// each is checked before anything runs: it must not be an input or another
// output, and its place must take a file. Says what is wrong on stderr.
bool CheckOutputs(const char* program, const std::vector<NamedFile>& inputs,
                  const std::vector<NamedFile>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& out = outputs[i];
        for (const NamedFile& in : inputs) {
            if (SameFile(out.path, in.path)) {
                std::fprintf(stderr, "%s: %s %s is %s %s: an output never replaces an input\n",
                             program, out.what.c_str(), out.path.c_str(), in.what.c_str(),
                             in.path.c_str());
                return false;
            }
        }
        // Looking only at earlier outputs compares each pair once and never an output with itself;
        // the message then names the two in the order they were listed.
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(out.path, outputs[j].path)) {
                std::fprintf(stderr, "%s: %s %s and %s %s are the same file\n", program,
                             outputs[j].what.c_str(), outputs[j].path.c_str(), out.what.c_str(),
                             out.path.c_str());
                return false;
            }
        }
        std::string error;
        if (!OutputFile::CheckPlace(out.path, &error)) {
            std::fprintf(stderr, "%s: %s: %s\n", program, out.what.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

// Inputs: the given ones, then the program's own files.
std::vector<NamedFile> WithOwnFiles(std::vector<NamedFile> inputs, const OwnFiles& own_files) {
    // Appended last, so a clash with the scenario or the module is reported under that name first.
    for (const std::string& f : own_files) {
        inputs.push_back({"the program's own file", f});
    }
    return inputs;
}

//-----------------------------------------------------------------------------
// Interrupts and the progress line
//-----------------------------------------------------------------------------

volatile std::sig_atomic_t g_interrupted = 0;

// Does nothing but set a volatile sig_atomic_t, since little else is allowed inside a signal
// handler. Printing and cleaning up are left to the code that later sees the flag.
extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
}

// Catches Ctrl-C for as long as a run lasts: the run stops at its next look
// at the flag, instead of the program dying with its outputs half made.
class InterruptCatch {
  public:
    InterruptCatch() {
        // Cleared before the handler goes in: an interrupt left from an earlier run cannot stop
        // this one, and one that arrives right after installation is not wiped out.
        g_interrupted = 0;
#ifdef _WIN32
        previous_ = std::signal(SIGINT, OnInterrupt);
#else
        // Without SA_RESTART: a wait for a pipe's reader ends at Ctrl-C too.
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &previous_);
#endif
    }
    // Puts back whatever handled SIGINT before, so Ctrl-C regains its former effect once the run's
    // scope ends.
    ~InterruptCatch() {
#ifdef _WIN32
        std::signal(SIGINT, previous_);
#else
        ::sigaction(SIGINT, &previous_, nullptr);
#endif
    }
    InterruptCatch(const InterruptCatch&) = delete;
    InterruptCatch& operator=(const InterruptCatch&) = delete;
    static bool Caught() {
        return g_interrupted != 0;
    }

  private:
#ifdef _WIN32
    void (*previous_)(int) = nullptr;
#else
    struct sigaction previous_ {};
#endif
};

// Asks about stderr, not stdout: with the account redirected to a file, the progress line can
// still show.
bool StderrIsTerminal() {
#if defined(__EMSCRIPTEN__)
    // The C library calls every standard stream a terminal under node.
    return EM_ASM_INT({ return require('tty').isatty(2) ? 1 : 0; }) == 1;
#elif defined(_WIN32)
    return ::_isatty(2) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

// "1 min 05 s", "12 s": a wait as a person reads it.
std::string WaitText(double seconds) {
    // Rounded to the nearest second before a unit is chosen, so 59.6 becomes 60 and reads "1 min
    // 00 s", never "60 s".
    auto s = static_cast<long long>(seconds + 0.5);
    char text[64];
    if (s >= 3600) {
        // Seconds are dropped from an hour up: 3725 s gives 3725 / 3600 = 1 and 62 % 60 = 2, "1 h
        // 02 min".
        std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
    } else if (s >= 60) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld s", s);
    }
    return text;
}

// The run's watcher: stops the run on an interrupt, and on a terminal shows
// one line of how far a long run is, redrawn in place and cleared at the
// end. A run is long when, a quarter of a second in, it is on course to
// take more than a second.
class ProgressLine {
  public:
    // The clock starts here, not at the first frame, so time spent setting up the session counts
    // as elapsed. Whether to draw is settled once for the whole run.
    ProgressLine(const char* program, bool quiet)
        : program_(program), on_(!quiet && StderrIsTerminal()),
          started_(std::chrono::steady_clock::now()) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool operator()(const RunProgress& p) {
        // Comes before the test of on_, so that Ctrl-C also stops a quiet run or one whose stderr
        // is not a terminal.
        if (InterruptCatch::Caught()) {
            return false;
        }
        // Zero frames done would divide by zero in the estimate below, and without an end there is
        // nothing to estimate.
        if (!on_ || p.frames == 0 || p.end_frames == 0) {
            return true;
        }
        auto now = std::chrono::steady_clock::now();
        double elapsed_s = std::chrono::duration<double>(now - started_).count();
        // drawn_ holds a real time only after the first drawing, hence shown_ is tested before it.
        if (elapsed_s < kFirstLookS || (shown_ && now - drawn_ < kRedraw)) {
            return true;
        }
        // Assumes the remaining frames go at the average pace so far: 100 of 400 frames in 0.5 s
        // leave 0.5 * 300 / 100 = 1.5 s. The min keeps the unsigned subtraction from wrapping
        // should frames pass end_frames.
        double left_s = elapsed_s *
                        static_cast<double>(p.end_frames - std::min(p.frames, p.end_frames)) /
                        static_cast<double>(p.frames);
        // Judged only until the line first appears; afterwards it keeps being updated even if the
        // estimate falls below the limit, rather than freezing on old figures.
        if (!shown_ && elapsed_s + left_s <= kLongRunS) {
            return true;
        }
        // The carriage return goes back over the previous text, and the escape at the end erases
        // what a longer one left behind. There is no newline, so the flush below makes it visible
        // at once.
        std::fprintf(stderr,
                     "\r%s: %.1f of %.1f s of game time, frame %llu of %llu, about %s left\033[K",
                     program_, p.now_ms / 1000.0, p.end_ms / 1000.0,
                     static_cast<unsigned long long>(p.frames),
                     static_cast<unsigned long long>(p.end_frames), WaitText(left_s).c_str());
        std::fflush(stderr);
        shown_ = true;
        drawn_ = now;
        return true;
    }

    // Call this before printing anything else, or the new text lands on the progress line.
    // Repeating it does nothing, so the destructor may follow an explicit call.
    void Clear() {
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            shown_ = false;
        }
    }

  private:
    static constexpr double kFirstLookS = 0.25;
    static constexpr double kLongRunS = 1.0;
    static constexpr std::chrono::milliseconds kRedraw{100};
    const char* program_;
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point drawn_;
};

void SayInterrupted(const char* program, std::uint64_t now_ms) {
    std::fprintf(stderr, "%s: interrupted at %.3f s of game time: no output was written\n", program,
                 now_ms / 1000.0);
}

} // namespace

std::string FirstScenarioFound(const std::vector<fs::path>& candidates) {
    // The fallback at the end takes the front element, which an empty list does not have.
    KORVA_INVARIANT(!candidates.empty(), "a module is looked for in one place at least");
    for (const fs::path& p : candidates) {
        // With an error code, a candidate that cannot be examined is passed over instead of
        // throwing.
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) {
            return fs::weakly_canonical(p, ec).string();
        }
    }
    return candidates.front().string();
}

StoryMaker StoryForModule(const std::string& module, const std::string& default_module) {
    auto lower = [](std::string s) {
        for (char& c : s) {
            // tolower is undefined for negative values other than EOF, which a plain char can hold
            // for non-ASCII bytes.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    };
    const std::string name = fs::path(module).filename().string();
    const std::string own = fs::path(default_module).filename().string();
    // Directories play no part: "other/KORVA.so" matches a default of "korva.so". A null maker
    // stands for the plain story.
    return lower(name) == lower(own) ? &KorvaStory::Make : nullptr;
}

int PlayScenario(const char* program, const std::string& scenario_path, const PlayArgs& args,
                 const std::string& default_module, const OwnFiles& own_files) {
    const std::string module = args.module.empty() ? default_module : args.module;
    std::vector<NamedFile> outputs;
    // Only outputs that were asked for are listed, so an empty path is never checked as if it were
    // a file.
    if (!args.trace.empty()) {
        outputs.push_back({"--trace", args.trace});
    }
    if (!args.report.empty()) {
        outputs.push_back({"--report", args.report});
    }
    if (!args.summary_json.empty()) {
        outputs.push_back({"--summary-json", args.summary_json});
    }
    if (!CheckOutputs(
            program,
            WithOwnFiles({{"the scenario", scenario_path}, {"the module", module}}, own_files),
            outputs)) {
        return kExitBadInput;
    }

    ScenarioRead read = ReadScenarioFile(scenario_path);
    if (!read.scenario) {
        std::fprintf(stderr, "%s: %s\n", program, read.error.Text().c_str());
        return kExitBadInput;
    }
    // Refers into read, which must therefore stay alive until the last report is made.
    const Scenario& scenario = *read.scenario;

    RunOptions options;
    options.module_path = module;
    options.story = StoryForModule(module, default_module);
    options.trace_path = args.trace;
    // Decided by the flag, not the value, so that an explicit --seed 0 is honoured as a seed.
    if (args.seed_given) {
        options.seed = args.seed;
    }
    if (args.frame_given) {
        options.frame_ms = args.frame_ms;
    }
    if (args.duration_given) {
        options.duration_ms = args.duration_ms;
    }
    // Stays in force until the function returns: Ctrl-C while the reports are being written still
    // only sets the flag.
    InterruptCatch interrupts;
    ProgressLine progress(program, args.quiet);
    // ProgressLine cannot be copied, so the watcher holds a reference to it; progress has to
    // outlive the run.
    options.watch = [&progress](const RunProgress& p) { return progress(p); };
    RunResult run = RunSession(scenario, options);
    progress.Clear();
    // Tested ahead of started and ok, so an interrupted run is reported as such and not as a
    // fault.
    if (run.stopped) {
        SayInterrupted(program, run.stopped_ms);
        return kExitInterrupted;
    }
    if (!run.started) {
        // Nothing was played: the reason alone, without an empty account.
        std::fprintf(stderr, "%s: %s\n", program, run.fault.c_str());
        return kExitFault;
    }

    std::string timeline = TimelineText(scenario, run);
    std::string summary = SummaryText(scenario, run);
    std::fputs(timeline.c_str(), stdout);
    std::fputs(summary.c_str(), stdout);
    // Out before any fault line on stderr, where both go to one console.
    std::fflush(stdout);

    // A fault during play does not return here: what was played is still worth a report and a
    // summary, and the fault's status is returned at the end.
    int status = run.ok ? 0 : kExitFault;
    if (!run.ok) {
        std::fprintf(stderr, "%s: the run stopped on a fault: %s\n", program, run.fault.c_str());
    }
    if (run.trace_written) {
        std::printf("\ntrace: %s (%llu calls)\n", args.trace.c_str(),
                    static_cast<unsigned long long>(run.calls));
    }
    if (!args.report.empty()) {
        // A failed write ends the play at once, so the JSON summary is not attempted after a
        // failed report.
        std::string error;
        if (!OutputFile::Write(args.report, ReportHtml(scenario, run, timeline + summary),
                               &error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return kExitFault;
        }
        // One blank line sets these notes off from the summary. The trace note brings its own, so
        // this one adds it only when no trace was asked for.
        std::printf("%sreport: %s\n", args.trace.empty() ? "\n" : "", args.report.c_str());
    }
    if (!args.summary_json.empty()) {
        std::string error;
        if (!OutputFile::Write(args.summary_json, SummaryJson(scenario, run), &error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return kExitFault;
        }
        std::printf("%ssummary: %s\n", args.trace.empty() && args.report.empty() ? "\n" : "",
                    args.summary_json.c_str());
    }
    std::fflush(stdout);
    return status;
}

int PlayChaos(const char* program, const ChaosOptions& options, const OwnFiles& own_files,
              bool quiet) {
    // The trace is the only output here, so without one there is nothing to check. The module path
    // is used as it comes; no default is filled in.
    if (!options.trace_path.empty() &&
        !CheckOutputs(program, WithOwnFiles({{"the module", options.module_path}}, own_files),
                      {{"--trace", options.trace_path}})) {
        return kExitBadInput;
    }
    InterruptCatch interrupts;
    ProgressLine progress(program, quiet);
    // The caller's options are const, so the watcher is attached to a copy.
    ChaosOptions watched = options;
    watched.watch = [&progress](const RunProgress& p) { return progress(p); };
    ChaosResult r = RunChaos(watched);
    progress.Clear();
    if (r.stopped) {
        SayInterrupted(program, r.end_ms);
        return kExitInterrupted;
    }
    std::printf("chaos: seed %llu, %llu frames of %u ms (%.1f s of game time), %llu answers "
                "drawn",
                static_cast<unsigned long long>(options.seed),
                static_cast<unsigned long long>(r.frames), options.frame_ms, r.end_ms / 1000.0,
                static_cast<unsigned long long>(r.answers));
    if (!options.trace_path.empty()) {
        std::printf(", %llu calls traced to %s", static_cast<unsigned long long>(r.calls),
                    options.trace_path.c_str());
    }
    // A fault is part of the account on stdout, unlike in PlayScenario, which reports it on
    // stderr. The joined string is a temporary that lives until printf returns, so its c_str()
    // stays valid.
    std::printf("\n%s\n", r.ok ? "no fault" : ("FAULT: " + r.fault).c_str());
    std::fflush(stdout);
    return r.ok ? 0 : kExitFault;
}

} // namespace sim
