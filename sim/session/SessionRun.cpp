/*
 * Plays one session: takes seed, frame length and duration from the options or, where unset, from
 * the scenario, and gives the trace and the host the same settings. The host then runs single
 * frames until the duration is reached, a frame fails or the watcher says stop. Results are copied
 * out while the host lives, and the trace is committed only after the host is gone. If the trace
 * or the module fails, it returns early with started still false.
 */
#include "session/SessionRun.h"
#include "engine/Invariant.h"

#include "natives/Host.h"
#include "session/RunTrace.h"
#include "session/ScenarioSteps.h"

#include <cassert>
#include <chrono>

namespace sim {

RunResult RunSession(const Scenario& scenario, const RunOptions& options) {
    RunResult result;
    result.seed = options.seed.value_or(scenario.seed);
    result.frame_ms = options.frame_ms.value_or(scenario.frame_ms);
    result.duration_ms = options.duration_ms.value_or(scenario.duration_ms);
    KORVA_INVARIANT(result.frame_ms >= 1 && result.frame_ms <= kMaxFrameMs,
                    "a frame lasts 1 ms to kMaxFrameMs");

    HostOptions host_options;
    host_options.frame_ms = result.frame_ms;
    host_options.seed = result.seed;
    host_options.scenario_name = scenario.name;
    RunTrace trace(options.trace_path, host_options);
    if (!trace.error().empty()) {
        result.fault = trace.error();
        return result;
    }

    auto started = std::chrono::steady_clock::now();
    {
        Host host(host_options);
        if (!host.ok() || !host.LoadModule(options.module_path)) {
            result.fault = host.fault();
            return result;
        }
        result.started = true;
        ApplyScenario(scenario, host);
        // The log watches the host's calls until Finish.
        result.log.Begin(host, MakeStory(options.story));
        // One frame at a time, so the log sees every frame's changes.
        RunProgress progress;
        progress.end_ms = result.duration_ms;
        // Rounded up, since the loop runs a whole frame while any time is left: 1000 ms in frames
        // of 16 ms gives 1015 / 16 = 63. The division relies on the frame_ms check above.
        progress.end_frames = (result.duration_ms + result.frame_ms - 1) / result.frame_ms;
        while (host.clock().now_ms() < result.duration_ms) {
            bool ran = host.RunFrames(1);
            // Called even when the frame failed, so that the log takes in that last frame too.
            result.log.AfterFrame();
            if (!ran) {
                break;
            }
            if (options.watch && host.clock().frames() % kRunWatchFrames == 0) {
                progress.now_ms = host.clock().now_ms();
                progress.frames = host.clock().frames();
                if (!options.watch(progress)) {
                    result.stopped = true;
                    result.stopped_ms = progress.now_ms;
                    break;
                }
            }
        }
        // Finish must come before the totals are read and while the host still exists.
        result.log.Finish();
        result.fault = host.fault();
        result.calls = result.log.totals().calls_made;
        result.world = host.world();
    } // the host closes the trace here
    result.wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    result.trace_written = trace.Commit(result.fault, !result.stopped);
    result.ok = result.fault.empty() && !result.stopped;
    return result;
}

} // namespace sim
