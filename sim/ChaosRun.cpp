/*
 * Runs a module under a host whose natives answer from a seeded source, then reports the fault,
 * counters and end time. One seed feeds both host and answers. A requested trace goes to a
 * temporary path, committed only after the inner block has destroyed the host.
 */
#include "ChaosRun.h"

#include "ChaosAnswers.h"
#include "Host.h"
#include "OutputFile.h"

#include <memory>

namespace sim {

ChaosResult RunChaos(const ChaosOptions& options) {
    ChaosResult result;
    std::unique_ptr<OutputFile> trace;
    HostOptions host_options;
    host_options.frame_ms = options.frame_ms;
    host_options.seed = options.seed;
    host_options.scenario_name = "chaos";
    if (!options.trace_path.empty()) {
        trace = std::make_unique<OutputFile>(options.trace_path);
        host_options.trace_path = trace->temp_path();
    }
    {
        Host host(host_options);
        if (!host.ok() || !host.LoadModule(options.module_path)) {
            // Leaves without reaching Commit.
            result.fault = host.fault();
            return result;
        }
        ChaosAnswers answers(options.seed);
        host.SetAnswers(&answers);
        host.RunFrames(options.frames);
        result.fault = host.fault();
        result.frames = host.clock().frames();
        result.end_ms = host.clock().now_ms();
        result.answers = answers.answers();
        result.calls = host.trace().calls();
        // Locals die in reverse order, so answers goes before host; detaching it leaves the host
        // no dangling pointer.
        host.SetAnswers(nullptr);
    }
    if (trace) {
        std::string error;
        // Commit runs even after a faulted run, but its error never replaces an earlier fault.
        if (!trace->Commit(&error) && result.fault.empty()) {
            result.fault = error;
        }
    }
    result.ok = result.fault.empty();
    return result;
}

} // namespace sim
