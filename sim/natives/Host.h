// Host.h - the stand-in host: loads the plug-in, runs it as a script, and
// moves the world on frame by frame.
//
// Index
//   HostOptions   frame length, seed, trace sinks
//   Host          loading, the frame loop (RunUntil / RunFrames), the
//                 world's parts, answers and observer
//     for the natives: the call mode (CallMode.h), Wait, faults, the
//     observed calls' arguments
//
// One Host is live per process at a time: the natives are plain exported
// functions, as the real host's are, and find their host through
// Host::Current().
//
// A frame: the clock moves on by the frame length, scripted events that are
// due are applied, the world takes its step, and, if the script's Wait has
// run out, the script runs until it calls Wait again. A call the host cannot
// make sense of (an unknown handle, Wait outside the script) is a fault: the
// run stops with a message that names the call, and the script is never
// resumed.

#pragma once

#include "engine/AnswerSource.h"
#include "engine/CallObserver.h"
#include "engine/Clock.h"
#include "engine/Invariant.h"
#include "engine/PluginModule.h"
#include "engine/Random.h"
#include "engine/ScriptScheduler.h"
#include "engine/TraceWriter.h"
#include "natives/CallMode.h"
#include "natives/CurrentHost.h"
#include "natives/NativeNames.h"
#include "world/Timeline.h"
#include "world/World.h"

#include <bitset>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace sim {

struct HostOptions {
    std::uint32_t frame_ms = Clock::kDefaultFrameMs;
    std::uint64_t seed = 1;
    std::string scenario_name; // recorded in the trace's header line
    bool trace_in_memory = false;
    std::string trace_path; // empty: no trace file
    // Or a file opened by the caller, written to and flushed, never closed:
    // the caller puts it in place (RunTrace).
    std::FILE* trace_file = nullptr;
};

class Host {
  public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The live host, or nullptr (CurrentHost.h).
    static Host* Current() { return CurrentHost::Get(); }
    // The live host while a call made now is plain (CallMode.h), else nullptr.
    static Host* PlainCallHost() { return CurrentHost::Plain(); }
    // The live host while a call of that native made now would be plain but
    // for an observer that does not read it, else nullptr.
    static Host* UnobservedCallHost(std::size_t native) {
        Host* h = CurrentHost::Get();
        return h != nullptr && h->call_mode_.only_observed() && !h->observer_reads_[native]
                   ? h
                   : nullptr;
    }

    // Loads the module and finds "main". False, with fault() saying why,
    // when it cannot.
    bool LoadModule(const std::string& path);
    // Runs an entry linked into the host itself instead of a module (used by
    // benchmarks and fuzzers that cannot reload a module per run).
    void UseEntry(ScriptScheduler::Entry entry);

    // Runs frames until the clock reaches until_ms (game time since the
    // script started) or a fault stops the run. The script starts at 0 ms,
    // before the first frame. False once the run has a fault.
    bool RunUntil(std::uint64_t until_ms);
    bool RunFrames(std::uint64_t frames);

    // The first fault of the run; empty while there is none.
    const std::string& fault() const { return fault_; }
    bool ok() const { return fault_.empty(); }

    World& world() { return world_; }
    Clock& clock() { return clock_; }
    Timeline& timeline() { return timeline_; }
    TraceWriter& trace() { return trace_; }
    Random& random() { return random_; }
    const HostOptions& options() const { return options_; }

    // Answers from a source other than the world (chaos, fuzzing); nullptr
    // puts the world back. Not owned.
    void SetAnswers(AnswerSource* answers) {
        answers_ = answers;
        SetMode(CallMode::kAnswered, answers_ != nullptr);
    }
    AnswerSource* answers() const { return answers_; }

    // Every native call the observer reads (CallObserver::Reads), with its
    // arguments, as it closes (CallObserver.h); nullptr for none. The calls
    // it does not read take the plain path unless the trace or anything
    // else needs the whole road. Not owned.
    void SetCallObserver(CallObserver* observer);
    CallObserver* call_observer() const { return observer_; }
    // Every native call made while an observer is set, read or not,
    // counted as it opens, whatever its path (calls with none need no
    // count, and the plain path stays one test).
    std::uint64_t calls_made() const { return calls_made_; }
    // The script is waiting to be resumed: it sits in a Wait whose trace
    // line is written, though the call has not closed (nor been observed).
    bool ScriptWaiting() const {
        return scheduler_.Started() && !scheduler_.Over() && !scheduler_.InScript();
    }

    // --- For the natives ---
    bool InScript() const { return scheduler_.InScript(); }
    // How a call made now is handled (CallMode.h): plain, or the whole
    // road, and whether the whole road records it.
    CallMode call_mode() const { return call_mode_; }
    // The same for one native, as it is called: a call the observer does
    // not read is not observed. Inline: every native starts here.
    [[gnu::always_inline]] CallMode CallModeOf(std::size_t native) {
        if (call_mode_.plain()) [[likely]] {
            return call_mode_;
        }
        return ObservedModeOf(native);
    }
    // The same, asked without counting the call (for a native's shortcut,
    // which counts it only once it is sure to take it).
    CallMode UncountedModeOf(std::size_t native) const {
        return call_mode_.observed() && !observer_reads_[native] ? call_mode_.Unobserved()
                                                                 : call_mode_;
    }
    // The same, asked again as the call closes: nothing is counted.
    [[gnu::always_inline]] bool PlainNow(std::size_t native) const {
        return call_mode_.plain() || (call_mode_.only_observed() && !observer_reads_[native]);
    }
    // Counts an observed call that took a native's shortcut, which makes
    // no NativeCall.
    void CountUnobservedCall() { ++calls_made_; }
    // Wait(ms): back to the frame loop until the first frame at least ms
    // later (the next frame for 0).
    // Inline: the script's every frame ends here.
    void ScriptWait(std::uint32_t ms) {
        if (!scheduler_.InScript()) [[unlikely]] {
            WaitOutsideScript();
            return;
        }
        WaitInScript(ms);
    }
    // The same from a call known to be in the script (a plain call).
    void WaitInScript(std::uint32_t ms) {
        wake_ms_ = clock_.now_ms() + (ms == 0 ? 1 : ms);
        scheduler_.Yield();
    }
    // Records the fault (the first one is kept). A native that faults from
    // inside the script goes on to its end on harmless stand-ins, and the
    // script is abandoned as the call closes (NativeCall): by then the
    // call's own locals and temporaries, the message among them, are gone,
    // so the dropped script stack owns no memory. The trace keeps the call
    // that faulted, and the script is never resumed.
    void Fault(const std::string& message);
    // From inside the script: leaves it for good. Never returns.
    [[noreturn]] void AbandonScript();
    // Game time at which the script waits to be resumed.
    std::uint64_t wake_ms() const { return wake_ms_; }

    // The arguments of the calls being observed, kept here rather than in
    // each call's own state (NativeCall), as a stack: a call made from
    // outside the script while the script waits in Wait keeps its arguments
    // above Wait's and drops them as it closes.
    static constexpr std::size_t kObservedArgsCapacity = 8 * ObservedCall::kMaxArgs;
    std::size_t ObservedArgsTop() const { return observed_top_; }
    const CallArg* ObservedArgs(std::size_t from) const { return &observed_args_[from]; }
    CallArg& KeepObservedArg(CallArg::Kind kind) {
        // Debug-only: this runs for every argument of every observed call,
        // and memory stays safe without it: past the capacity (only a runaway
        // nesting of calls), the last cell is overwritten rather than memory
        // beyond it.
        assert(observed_top_ < kObservedArgsCapacity && "calls observed too deeply nested");
        std::size_t i =
            observed_top_ < kObservedArgsCapacity ? observed_top_++ : kObservedArgsCapacity - 1;
        observed_args_[i].kind = kind;
        return observed_args_[i];
    }
    void DropObservedArgs(std::size_t from) {
        // Debug-only: every observed call closes here; a wrong from only
        // shortens the stack, whose cells stay within it.
        assert(from <= observed_top_);
        observed_top_ = from;
    }

  private:
    void Begin();
    void ResumeScript();
    // The trace's sinks are set once, from the options, as the host is
    // made; the observer whenever it is set.
    void SetRecorded() {
        SetMode(CallMode::kTraced, trace_.on());
        SetMode(CallMode::kObserved, observer_ != nullptr);
    }
    // Every change of the call mode goes through here.
    void SetMode(CallMode::Reason reason, bool on) {
        call_mode_.Set(reason, on);
        claim_.SetPlain(call_mode_.plain() ? this : nullptr);
    }
    [[gnu::cold]] void WaitOutsideScript();
    CallMode ObservedModeOf(std::size_t native) {
        if (!call_mode_.observed()) {
            return call_mode_;
        }
        ++calls_made_;
        return observer_reads_[native] ? call_mode_ : call_mode_.Unobserved();
    }

    // First, so that the process is claimed before anything else of the host
    // is made, and released after everything else is gone.
    CurrentHost::Claim claim_{this};
    HostOptions options_;
    World world_;
    Clock clock_;
    Timeline timeline_;
    TraceWriter trace_;
    Random random_;
    ScriptScheduler scheduler_;
    std::unique_ptr<PluginModule> module_;
    ScriptScheduler::Entry entry_ = nullptr;
    AnswerSource* answers_ = nullptr;
    CallObserver* observer_ = nullptr;
    std::bitset<kNativeCount> observer_reads_;
    std::uint64_t calls_made_ = 0;
    CallArg observed_args_[kObservedArgsCapacity] = {};
    std::size_t observed_top_ = 0;
    std::uint64_t wake_ms_ = 0;
    CallMode call_mode_;
    std::string fault_;
};

} // namespace sim
