#include "session/ChaosRun.h"

#include "korva/KorvaBoundaries.h"
#include "natives/ChaosAnswers.h"
#include "natives/Host.h"
#include "session/RunTrace.h"

namespace sim {

ChaosResult RunChaos(const ChaosOptions& options) {
    ChaosResult result;
    HostOptions host_options;
    host_options.frame_ms = options.frame_ms;
    host_options.seed = options.seed;
    host_options.scenario_name = "chaos";
    RunTrace trace(options.trace_path, host_options);
    {
        Host host(host_options);
        if (!host.ok() || !host.LoadModule(options.module_path)) {
            result.fault = host.fault();
            return result;
        }
        ChaosAnswers answers(options.seed, KorvaBoundaries());
        host.SetAnswers(&answers);
        host.RunFrames(options.frames);
        result.fault = host.fault();
        result.frames = host.clock().frames();
        result.end_ms = host.clock().now_ms();
        result.answers = answers.answers();
        result.calls = host.trace().calls();
        host.SetAnswers(nullptr);
    }
    trace.Commit(result.fault);
    result.ok = result.fault.empty();
    return result;
}

} // namespace sim
