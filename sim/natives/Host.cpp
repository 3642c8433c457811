/*
 * Runs a script against a simulated world, frame by frame. LoadModule or UseEntry must supply the
 * entry first; RunUntil then starts the script once through Begin and, for each frame, moves the
 * clock, applies due events, steps the world and resumes the script if its wake time has come. The
 * first fault recorded ends the run for good, and every later RunUntil returns false.
 */
#include "natives/Host.h"
#include "natives/KeyboardBinding.h"
#include "natives/NativeCall.h"

#include "engine/Invariant.h"

#include <cassert>
#include <cstdio>

namespace sim {

// The clock and the random source read options_, not the moved-from parameter, so options_ has to
// be declared before them in the class.
Host::Host(HostOptions options)
    : options_(std::move(options)), clock_(options_.frame_ms), random_(options_.seed) {
    trace_.KeepInMemory(options_.trace_in_memory);
    if (options_.trace_file != nullptr) {
        trace_.UseFile(options_.trace_file);
    } else if (!options_.trace_path.empty()) {
        std::string error;
        if (!trace_.OpenFile(options_.trace_path, &error)) {
            Fault(error);
        }
    }
    // Has to follow the choice of sinks, because ResumeScript asserts that the traced reason
    // agrees with trace_.on().
    SetRecorded();
}

Host::~Host() {
    trace_.Close();
    // The module is unloaded (module_ goes) after the script's stack is no
    // longer used; the script itself is simply never resumed.
}

bool Host::LoadModule(const std::string& path) {
    std::string error;
    module_ = PluginModule::Load(path, ModuleKeyStateQuery(), &error);
    if (!module_) {
        Fault(error);
        return false;
    }
    entry_ = module_->entry();
    return true;
}

void Host::UseEntry(ScriptScheduler::Entry entry) {
    entry_ = entry;
}

inline void Host::ResumeScript() {
    // A fault recorded while the script waited (by a scripted event, say)
    // ends the run before the script could make another call.
    if (!fault_.empty()) {
        return;
    }
    // The trace's sinks are the host's to set (SetRecorded). Debug-only: every
    // frame passes here, and only SetRecorded changes what it compares.
    assert(call_mode_.Has(CallMode::kTraced) == trace_.on());
    assert(call_mode_.observed() == (observer_ != nullptr));
    SetMode(CallMode::kOutsideScript, false);
    scheduler_.Resume();
    SetMode(CallMode::kOutsideScript, true);
}

void Host::SetCallObserver(CallObserver* observer) {
    observer_ = observer;
    observer_reads_.reset();
    if (observer != nullptr) {
        for (std::string_view name : observer->Reads()) {
            std::optional<std::size_t> native = NativeIndex(name);
            KORVA_INVARIANT(native.has_value(), "an observer reads natives by their names");
            observer_reads_.set(*native);
        }
        // An observer that names no natives is taken to read all of them.
        if (observer->Reads().empty()) {
            observer_reads_.set();
        }
    }
    SetRecorded();
}

// Events due at time 0 are applied before the script starts, so its first calls already see their
// effect.
void Host::Begin() {
    std::string header = "\"scenario\":";
    TraceWriter::AppendJsonString(header, options_.scenario_name);
    header += ",\"seed\":" + std::to_string(options_.seed) +
              ",\"frame_ms\":" + std::to_string(options_.frame_ms);
    trace_.Header(header);
    timeline_.ApplyDue(world_, 0);
    if (observer_ != nullptr) {
        observer_->BeforeScriptStarts(clock_.now_ms());
    }
    scheduler_.Start(entry_);
    ResumeScript();
}

bool Host::RunUntil(std::uint64_t until_ms) {
    if (!fault_.empty()) {
        return false;
    }
    if (entry_ == nullptr) {
        Fault("no module loaded: nothing to run");
        return false;
    }
    if (!scheduler_.Started()) {
        Begin();
    }
    // Time moves in whole frames and may pass until_ms: with 16 ms frames from 0, a limit of 40
    // stops at 48.
    while (fault_.empty() && clock_.now_ms() < until_ms) {
        if (answers_ != nullptr && answers_->Done()) {
            break;
        }
        clock_.AdvanceFrame();
        std::uint64_t now = clock_.now_ms();
        timeline_.ApplyDue(world_, now);
        world_.Step(now, clock_.frame_ms());
        // Until the wake time the world and its events go on while the script stays suspended.
        if (now >= wake_ms_) {
            ResumeScript();
            if (scheduler_.Over()) {
                Fault("the script's entry returned; main must run for as long as the game");
            }
        }
    }
    if (!trace_.Flush()) {
        Fault("the trace file could not be written");
    }
    return fault_.empty();
}

bool Host::RunFrames(std::uint64_t frames) {
    std::uint64_t until = clock_.now_ms() + frames * clock_.frame_ms();
    return RunUntil(until);
}

void Host::WaitOutsideScript() {
    Fault("Wait called from outside the script");
}

// Only the first message is kept. It must not be empty, since an empty fault_ is how the run loop
// recognises a run without a fault.
void Host::Fault(const std::string& message) {
    SetMode(CallMode::kFaulted, true);
    if (fault_.empty()) {
        fault_ = message;
    }
}

void Host::AbandonScript() {
    trace_.End(); // keep the faulting call in the trace
    scheduler_.Abandon();
}

} // namespace sim
