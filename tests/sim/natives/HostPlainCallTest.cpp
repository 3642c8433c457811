// HostPlainCallTest.cpp - a native's plain-call shortcut (CallMode.h:
// nothing recorded, no answers, no fault) leaves the world exactly as the
// whole road does, and SetCharAnimSpeed's shortcut for a call that is only
// traced writes the same trace as well. Each case runs the same script with
// the trace kept and every call observed (which takes the whole road), and
// again with nothing recorded, with the trace kept, and with the trace kept
// and an observer that reads Wait alone (the shortcut counts the calls it
// does not read, as the whole road does), and compares what the world holds
// afterwards, the traces and the count of calls.

#include "support/HostFixture.h"

#include "engine/CallObserver.h"
#include "host/ScriptNatives.h"
#include "natives/Host.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace korva_test {
namespace {

constexpr Char kPlayer = sim::kFirstCharHandle;
constexpr Char kSecond = sim::kFirstCharHandle + 1; // made by the case's set-up

void WaitForever() {
    for (;;) {
        Wait(0);
    }
}

void KnownPairAgain() {
    SetCharAnimSpeed(kPlayer, "PED", "RUN_PLAYER", 2.0f);
    SetCharAnimSpeed(kPlayer, "PED", "RUN_PLAYER", 1.5f);
    SetCharAnimSpeed(kPlayer, "PED", "WALK_PLAYER", 3.0f);
    WaitForever();
}

void SameTextsElsewhere() {
    // Equal contents at other addresses are the same animation.
    static char group[] = "PED";
    static char name[] = "RUN_PLAYER";
    SetCharAnimSpeed(kPlayer, "PED", "RUN_PLAYER", 2.0f);
    SetCharAnimSpeed(kPlayer, group, name, 0.5f);
    SetCharAnimSpeed(kPlayer, "PED", "RUN_PLAYER", 4.0f);
    WaitForever();
}

void ManyPairsOverFrames() {
    // Enough pairs that the table grows, set again in later frames.
    static std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 700; ++i) {
            v.push_back("ANIM_" + std::to_string(i));
        }
        return v;
    }();
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            SetCharAnimSpeed(kPlayer, "PED", names[i].c_str(), static_cast<float>(i + pass));
        }
        Wait(0);
    }
    WaitForever();
}

void GoneCharacter() {
    SetCharAnimSpeed(kSecond, "PED", "RUN_PLAYER", 2.0f);
    SetCharAnimSpeed(kSecond, "PED", "RUN_PLAYER", 2.0f);
    WaitForever();
}

void SpeedEveryFrame() {
    for (;;) {
        SetCharAnimSpeed(kPlayer, "PED", "RUN_PLAYER", 1.0f);
        Wait(0);
    }
}

void UnknownCharacter() {
    SetCharAnimSpeed(kPlayer, "PED", "RUN_PLAYER", 2.0f);
    SetCharAnimSpeed(0x1fff, "PED", "RUN_PLAYER", 2.0f);
    SetCharAnimSpeed(kPlayer, "PED", "WALK_PLAYER", 2.0f);
    WaitForever();
}

// A fault recorded by the host's side while the script waits: the script
// makes no call after it.
void FaultAtThirdFrame(sim::Host& h) {
    h.timeline().At(3 * 33, "fault", [&h](sim::World&, std::uint64_t) { h.Fault("stop here"); });
}

struct PlainCallCase {
    const char* name;
    void (*entry)();
    std::function<void(sim::Host&)> set_up;
};

void PrintTo(const PlainCallCase& c, std::ostream* os) {
    *os << c.name;
}

using Speeds = std::vector<std::tuple<std::string, std::string, float, std::uint64_t>>;

struct Outcome {
    std::string fault;
    std::uint64_t stale = 0;
    Speeds player;
    Speeds second;
    std::string trace;
    std::uint64_t calls_made = 0; // while an observer was set
};

enum class Recording { None, Traced, TracedAndObserved, TracedAndWaitObserved };

struct CountCalls : sim::CallObserver {
    std::uint64_t calls = 0;
    void OnCall(const sim::ObservedCall&) override { ++calls; }
};

struct CountWaits : CountCalls {
    std::span<const std::string_view> Reads() const override {
        static constexpr std::string_view kWait[] = {"Wait"};
        return kWait;
    }
};

Speeds SpeedsOf(const sim::World& w, Char handle) {
    Speeds out;
    for (const sim::Character& c : w.chars) {
        if (c.handle == handle) {
            for (const auto& e : c.anim_speeds.entries()) {
                out.emplace_back(e.group, e.name, e.speed, e.sets);
            }
        }
    }
    return out;
}

Outcome RunCase(const PlainCallCase& c, Recording recording) {
    sim::HostOptions options;
    options.trace_in_memory = recording != Recording::None;
    sim::Host host(options);
    CountCalls observer;
    CountWaits waits;
    if (recording == Recording::TracedAndObserved) {
        host.SetCallObserver(&observer);
    } else if (recording == Recording::TracedAndWaitObserved) {
        host.SetCallObserver(&waits);
    }
    host.UseEntry(c.entry);
    if (c.set_up) {
        c.set_up(host);
    }
    host.RunFrames(5);
    host.SetCallObserver(nullptr);
    return Outcome{host.fault(),
                   host.world().stale_handle_calls,
                   SpeedsOf(host.world(), kPlayer),
                   SpeedsOf(host.world(), kSecond),
                   std::string(host.trace().text()),
                   host.calls_made()};
}

class HostPlainCall : public ::testing::TestWithParam<PlainCallCase> {};

TEST_P(HostPlainCall, LeavesTheWorldAsTheWholeRoadDoes) {
    Outcome whole = RunCase(GetParam(), Recording::TracedAndObserved);
    for (Recording r : {Recording::None, Recording::Traced, Recording::TracedAndWaitObserved}) {
        Outcome shortcut = RunCase(GetParam(), r);
        EXPECT_EQ(shortcut.fault, whole.fault);
        EXPECT_EQ(shortcut.stale, whole.stale);
        EXPECT_EQ(shortcut.player, whole.player);
        EXPECT_EQ(shortcut.second, whole.second);
        if (r != Recording::None) {
            EXPECT_EQ(shortcut.trace, whole.trace);
        }
        if (r == Recording::TracedAndWaitObserved) {
            EXPECT_EQ(shortcut.calls_made, whole.calls_made);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostPlainCall,
    ::testing::Values(PlainCallCase{"KnownPairAgain", &KnownPairAgain, nullptr},
                      PlainCallCase{"SameTextsElsewhere", &SameTextsElsewhere, nullptr},
                      PlainCallCase{"ManyPairsOverFrames", &ManyPairsOverFrames, nullptr},
                      PlainCallCase{"GoneCharacter", &GoneCharacter,
                                    [](sim::Host& h) { h.world().NewChar({}, 0).exists = false; }},
                      PlainCallCase{"UnknownCharacter", &UnknownCharacter, nullptr},
                      PlainCallCase{"FaultWhileWaiting", &SpeedEveryFrame, &FaultAtThirdFrame}),
    [](const ::testing::TestParamInfo<PlainCallCase>& info) { return info.param.name; });

// What the cases above must show, so that a shortcut that agreed with a
// broken whole road would still fail.
TEST(HostPlainCallOutcomes, AreTheOnesTheScriptsAskFor) {
    Outcome known = RunCase({"", &KnownPairAgain, nullptr}, Recording::None);
    EXPECT_EQ(known.fault, "");
    EXPECT_EQ(known.player,
              (Speeds{{"PED", "RUN_PLAYER", 1.5f, 2}, {"PED", "WALK_PLAYER", 3.0f, 1}}));

    Outcome same = RunCase({"", &SameTextsElsewhere, nullptr}, Recording::None);
    EXPECT_EQ(same.player, (Speeds{{"PED", "RUN_PLAYER", 4.0f, 3}}));

    Outcome many = RunCase({"", &ManyPairsOverFrames, nullptr}, Recording::None);
    ASSERT_EQ(many.player.size(), 700u);
    EXPECT_EQ(many.player[699], std::make_tuple(std::string("PED"), std::string("ANIM_699"), 701.0f,
                                                std::uint64_t{3}));

    Outcome gone =
        RunCase({"", &GoneCharacter, [](sim::Host& h) { h.world().NewChar({}, 0).exists = false; }},
                Recording::None);
    EXPECT_EQ(gone.fault, "");
    EXPECT_EQ(gone.stale, 2u);
    EXPECT_EQ(gone.second, (Speeds{{"PED", "RUN_PLAYER", 2.0f, 2}}));

    Outcome stopped = RunCase({"", &SpeedEveryFrame, &FaultAtThirdFrame}, Recording::None);
    EXPECT_EQ(stopped.fault, "stop here");
    // At the start and in the first two frames; not in the third.
    EXPECT_EQ(stopped.player, (Speeds{{"PED", "RUN_PLAYER", 1.0f, 3}}));

    Outcome unknown = RunCase({"", &UnknownCharacter, nullptr}, Recording::None);
    EXPECT_EQ(unknown.fault, "SetCharAnimSpeed: unknown character handle 8191");
    EXPECT_EQ(unknown.player, (Speeds{{"PED", "RUN_PLAYER", 2.0f, 1}}));
}

// The plug-in's own frames: the speed table after a minute of steady frames
// is the same with nothing recorded, with the trace kept, and with every
// call observed; and the trace is the same whether the calls are observed
// too or not.

TEST(HostPlainCallPlugin, SteadyFramesSetTheSameSpeedsHoweverTheyAreRecorded) {
    struct Run {
        Speeds speeds;
        std::uint64_t calls_observed = 0;
        std::string trace;
    };
    auto run = [](bool traced, bool observed) {
        sim::HostOptions options;
        options.trace_in_memory = traced;
        sim::Host host(options);
        EXPECT_TRUE(host.LoadModule(KORVA_MODULE_PATH)) << host.fault();
        CountCalls counter;
        if (observed) {
            host.SetCallObserver(&counter);
        }
        EXPECT_TRUE(host.RunUntil(kFirstFrameMs + 60000)) << host.fault();
        host.SetCallObserver(nullptr);
        return Run{SpeedsOf(host.world(), kPlayer), counter.calls,
                   std::string(host.trace().text())};
    };
    Run plain = run(false, false);
    Run traced = run(true, false);
    Run observed = run(false, true);
    Run both = run(true, true);
    ASSERT_GT(plain.speeds.size(), 200u);
    EXPECT_GT(std::get<3>(plain.speeds.front()), 1000u); // set in every frame
    EXPECT_EQ(plain.speeds, traced.speeds);
    EXPECT_EQ(plain.speeds, observed.speeds);
    EXPECT_EQ(plain.speeds, both.speeds);
    EXPECT_GT(observed.calls_observed, 200u * 1800u); // every frame's calls were seen
    EXPECT_GT(traced.trace.size(), 200u * 1800u * 80u);
    EXPECT_TRUE(traced.trace == both.trace);
}

} // namespace
} // namespace korva_test
