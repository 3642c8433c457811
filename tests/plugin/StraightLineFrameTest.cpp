// StraightLineFrameTest.cpp - the frame benchmark's straight-line baseline
// (bench/StraightLineFrame.h) makes exactly the calls of a steady on-foot
// frame of the plug-in, in the same order and with the same arguments, so
// that the benchmark's ratio compares like with like.

#include "support/HostFixture.h"

#include "bench/StraightLineFrame.h"

#include <string>
#include <string_view>
#include <vector>

namespace korva_test {
namespace {

// The plug-in in its steady frame loop, player on foot on the ground.
constexpr std::uint64_t kSteadyMs = 20000;

void BaselineEntry() {
    for (;;) {
        StraightLineFrame();
        Wait(0);
    }
}

// The calls traced after the first offset bytes of the trace, each as its
// name and arguments.
std::vector<json> CallsAfter(const sim::TraceWriter& trace, std::size_t offset) {
    std::vector<json> calls;
    std::string_view text = trace.text().substr(offset);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        json j = json::parse(text.substr(0, end));
        if (j.contains("fn")) {
            calls.push_back(json{j["fn"], j["args"]});
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return calls;
}

// The first frame among the calls with no korva tick in it: from
// GetPlayerId up to and including the frame's Wait(0).
std::vector<json> SteadyFrame(const std::vector<json>& calls) {
    std::vector<json> frame;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i][0] != "GetPlayerId") {
            continue;
        }
        frame.clear();
        bool tick = false;
        for (std::size_t k = i; k < calls.size(); ++k) {
            frame.push_back(calls[k]);
            tick = tick || calls[k][0] == "SetTimerB";
            if (calls[k][0] == "Wait") {
                break;
            }
        }
        if (!tick && frame.back()[0] == "Wait") {
            return frame;
        }
    }
    return {};
}

// A second of the script's steady frames, as calls.
std::vector<json> SteadySecond(sim::Host& host) {
    EXPECT_TRUE(host.RunUntil(kSteadyMs)) << host.fault();
    std::size_t offset = host.trace().text().size();
    EXPECT_TRUE(host.RunUntil(kSteadyMs + 1000)) << host.fault();
    return CallsAfter(host.trace(), offset);
}

TEST_F(HostTest, StraightLineBaselineMakesTheCallsOfASteadyFrame) {
    std::vector<json> plugin = SteadyFrame(SteadySecond(host()));

    host_.reset();
    sim::HostOptions options;
    options.trace_in_memory = true;
    host_ = std::make_unique<sim::Host>(options);
    host().UseEntry(&BaselineEntry);
    std::vector<json> baseline = SteadyFrame(SteadySecond(host()));

    ASSERT_EQ(plugin.size(), 248u) << "the steady frame is not the 248-call frame it was";
    ASSERT_EQ(baseline.size(), plugin.size());
    for (std::size_t i = 0; i < plugin.size(); ++i) {
        EXPECT_EQ(baseline[i], plugin[i]) << "call " << i;
    }
}

} // namespace
} // namespace korva_test
