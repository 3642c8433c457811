/*
 * Runs the plug-in for a set number of frames against seeded random answers and reports how it
 * went. Options become the host's settings, the host runs in steps, and its clock, fault and
 * counts are copied into the result before it is destroyed; only then is the trace committed.
 */
#include "session/ChaosRun.h"

#include "natives/ChaosAnswers.h"
#include "natives/Host.h"
#include "session/RunTrace.h"
#include "session/SessionStory.h"

#include <algorithm>

namespace sim {

ChaosResult RunChaos(const ChaosOptions& options) {
    ChaosResult result;
    HostOptions host_options;
    host_options.frame_ms = options.frame_ms;
    host_options.seed = options.seed;
    host_options.scenario_name = "chaos";
    RunTrace trace(options.trace_path, host_options);
    if (!trace.error().empty()) {
        result.fault = trace.error();
        return result;
    }
    {
        Host host(host_options);
        if (!host.ok() || !host.LoadModule(options.module_path)) {
            result.fault = host.fault();
            return result;
        }
        // The answers are drawn at and around the values the plug-in's story
        // knows it to turn on.
        const std::unique_ptr<SessionStory> story = MakeStory(options.story);
        ChaosAnswers answers(options.seed, story->ChaosBoundaries());
        host.SetAnswers(&answers);
        // In steps, so that a watcher hears how far the run is; the frames
        // run are the same either way.
        RunProgress progress;
        progress.end_frames = options.frames;
        // With the defaults, 10000 frames of 33 ms end at 330000 ms.
        progress.end_ms = options.frames * options.frame_ms;
        std::uint64_t left = options.frames;
        while (left > 0) {
            std::uint64_t step = options.watch ? std::min(left, kRunWatchFrames) : left;
            // A false return ends the run early; the fault and the frames reached are read from
            // the host below.
            if (!host.RunFrames(step)) {
                break;
            }
            left -= step;
            // Not asked after the last step, so a run that got through all its frames can't be
            // marked stopped.
            if (options.watch && left > 0) {
                progress.now_ms = host.clock().now_ms();
                progress.frames = host.clock().frames();
                if (!options.watch(progress)) {
                    result.stopped = true;
                    break;
                }
            }
        }
        result.fault = host.fault();
        result.frames = host.clock().frames();
        result.end_ms = host.clock().now_ms();
        result.answers = answers.answers();
        result.calls = host.trace().calls();
        // answers is destroyed before host, being declared later, so the host must not keep its
        // address.
        host.SetAnswers(nullptr);
    }
    result.trace_written = trace.Commit(result.fault, !result.stopped);
    // A stopped run isn't ok even without a fault.
    result.ok = result.fault.empty() && !result.stopped;
    return result;
}

} // namespace sim
