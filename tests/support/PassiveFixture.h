// PassiveFixture.h - the passive boosts seen pass by pass: the trace cut into
// passes of the frame loop, and a host whose start-up fire goes out at once.

#pragma once

#include "support/HostFixture.h"
#include "support/Scripting.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korva_test {

constexpr std::uint32_t kMe = 4097; // the player's character
constexpr std::uint64_t kFrameLengthMs = 33;
// A pass well into the frame loop: the one-time steps are behind it.
constexpr std::uint64_t kSteadyMs = kFirstFrameMs + 10 * kFrameLengthMs;

// One pass of the frame loop: the calls from its GetPlayerId up to the next
// one. A pass that waits (an ability, a jump boost) spans several frames.
struct Pass {
    std::uint64_t t_ms = 0; // when it began
    std::vector<Call> calls;
};

inline std::vector<Pass> SplitPasses(const std::vector<Call>& calls) {
    std::vector<Pass> passes;
    for (const Call& c : calls) {
        if (c.fn == "GetPlayerId") {
            passes.push_back(Pass{c.t, {}});
        }
        if (!passes.empty()) {
            passes.back().calls.push_back(c);
        }
    }
    return passes;
}

// The call as its trace line has it from the native's name on: what was
// passed, exactly as written (a float's text included), and what came back.
inline std::string FromFn(const Call& c) {
    return c.line.substr(c.line.find("\"fn\":"));
}

inline std::vector<Call> Only(const std::vector<Call>& calls, const std::string& fn) {
    std::vector<Call> out;
    for (const Call& c : calls) {
        if (c.fn == fn) {
            out.push_back(c);
        }
    }
    return out;
}

// The passes that began at or after t_ms.
inline std::vector<Pass> PassesFrom(const std::vector<Pass>& passes, std::uint64_t t_ms) {
    std::vector<Pass> out;
    for (const Pass& p : passes) {
        if (p.t_ms >= t_ms) {
            out.push_back(p);
        }
    }
    return out;
}

// The pass that began in the frame at t_ms; fails the test when none did.
inline Pass PassAt(const std::vector<Pass>& passes, std::uint64_t t_ms) {
    for (const Pass& p : passes) {
        if (p.t_ms == t_ms) {
            return p;
        }
    }
    ADD_FAILURE() << "no pass of the frame loop began at " << t_ms << " ms";
    return Pass{};
}

class PassiveTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        // The start-up fire goes out in the next frame instead of holding the
        // frame loop for seconds.
        world().settings.fire_burn_ms = 0;
    }

    sim::Timeline& timeline() { return host().timeline(); }

    // Reading the trace back is the slow part of a test: read it once,
    // then pick passes out of the result.
    std::vector<Pass> Passes() const { return SplitPasses(Calls()); }
};

} // namespace korva_test
