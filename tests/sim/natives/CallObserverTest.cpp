// The call observer sees every call the trace records, in the same order,
// with the same arguments; or, when it reads some natives only, those calls
// alone, while the host still counts every call.

#include "support/HostFixture.h"

#include "engine/CallObserver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace korva_test {
namespace {

struct Recorder : sim::CallObserver {
    std::vector<std::string> names;
    std::vector<json> args;
    std::vector<std::uint64_t> times;
    void OnCall(const sim::ObservedCall& c) override {
        names.push_back(c.fn);
        times.push_back(c.t_ms);
        json a = json::array();
        for (std::size_t i = 0; i < c.argc; ++i) {
            const sim::CallArg& v = c.args[i];
            switch (v.kind) {
            case sim::CallArg::Kind::U32:
                a.push_back(v.u32);
                break;
            case sim::CallArg::Kind::I32:
                a.push_back(v.i32);
                break;
            case sim::CallArg::Kind::F32:
                a.push_back(static_cast<double>(v.f32));
                break;
            case sim::CallArg::Kind::Str:
                a.push_back(v.str);
                break;
            }
        }
        args.push_back(a);
    }
};

// A slam, so that strings, floats, signed and unsigned values all pass.
void Slam(sim::Host& host) {
    host.world().player_char().armour = 100;
    host.world().settings.fire_burn_ms = 0; // no fire step to hold the first frames
    host.timeline().At(kFirstFrameMs + 99, "press",
                       [](sim::World& w, std::uint64_t) { w.keys.Press(105); });
    host.timeline().At(kFirstFrameMs + 300, "release",
                       [](sim::World& w, std::uint64_t) { w.keys.Release(105); });
}

void ExpectSeen(const Recorder& rec, const std::vector<Call>& calls) {
    for (std::size_t i = 0; i < rec.names.size(); ++i) {
        ASSERT_EQ(rec.names[i], calls[i].fn) << i;
        ASSERT_EQ(rec.times[i], calls[i].t) << i;
        ASSERT_EQ(rec.args[i].size(), calls[i].args.size()) << calls[i].line;
        for (std::size_t k = 0; k < rec.args[i].size(); ++k) {
            if (calls[i].args[k].is_number_float()) {
                EXPECT_FLOAT_EQ(rec.args[i][k].get<float>(), calls[i].args[k].get<float>())
                    << calls[i].line;
            } else {
                EXPECT_EQ(rec.args[i][k], calls[i].args[k]) << calls[i].line;
            }
        }
    }
}

TEST_F(HostTest, ObserverSeesEveryTracedCallWithItsArguments) {
    Recorder rec;
    host().SetCallObserver(&rec);
    Slam(host());
    RunUntil(kFirstFrameMs + 3000);
    std::vector<Call> calls = Calls();
    // The last Wait closes only when the script is resumed.
    ASSERT_EQ(rec.names.size() + 1, calls.size());
    ExpectSeen(rec, calls);
    EXPECT_GT(Count(calls, "TaskPlayAnim"), 0u);
    EXPECT_EQ(host().calls_made(), calls.size());
}

// SetCharAnimSpeed has a shortcut of its own, which a call it does not read
// takes; TaskPlayAnim carries every kind of argument.
struct SomeCalls : Recorder {
    static constexpr std::array<std::string_view, 3> kReads = {"TaskPlayAnim", "AddExplosion",
                                                               "Wait"};
    std::span<const std::string_view> Reads() const override { return kReads; }
};

TEST_F(HostTest, ObserverThatReadsSomeNativesSeesThoseAloneAndEveryCallIsCounted) {
    SomeCalls rec;
    host().SetCallObserver(&rec);
    Slam(host());
    RunUntil(kFirstFrameMs + 3000);
    std::vector<Call> all = Calls();
    std::vector<Call> read;
    for (const Call& c : all) {
        if (std::find(rec.kReads.begin(), rec.kReads.end(), c.fn) != rec.kReads.end()) {
            read.push_back(c);
        }
    }
    ASSERT_EQ(rec.names.size() + 1, read.size()); // and the Wait still open
    ExpectSeen(rec, read);
    EXPECT_GT(Count(read, "AddExplosion"), 0u);
    EXPECT_GT(Count(all, "SetCharAnimSpeed"), 1000u);
    EXPECT_EQ(host().calls_made(), all.size());
}

// Untraced, the calls the observer does not read take the plain path and its
// shortcuts; they are counted all the same.
TEST(HostCallCount, AnObserverThatReadsFewCallsCountsAsManyAsOneThatReadsAll) {
    auto made = [](bool reads_all) {
        sim::Host host;
        EXPECT_TRUE(host.LoadModule(KORVA_MODULE_PATH)) << host.fault();
        Recorder all;
        SomeCalls some;
        host.SetCallObserver(reads_all ? static_cast<sim::CallObserver*>(&all) : &some);
        EXPECT_TRUE(host.RunUntil(kFirstFrameMs + 20000)) << host.fault();
        return host.calls_made();
    };
    std::uint64_t every = made(true);
    EXPECT_GT(every, 200u * 600u);
    EXPECT_EQ(made(false), every);
}

} // namespace
} // namespace korva_test
