// The stand-in host's own behaviour, where the plug-in leaves it to the
// host: how Wait and the timers count, the frame length, the random source
// and its bounds, the armour cap, fire, faults, and the form of the trace.
// Most tests run a small script of their own in place of the module's main.

#include "support/HostFixture.h"
#include "support/Scripting.h"

#include "host/ScriptNatives.h"
#include "host/ScriptUseful.h"
#include "engine/Random.h"
#include "engine/TraceWriter.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korva_test {
namespace {

// The player's character holds the first handle a host gives out. The call-line test below shows
// that value as 4097, both in GetPlayerChar's out value and in the arguments of SetCharVelocity.
constexpr std::uint32_t kPlayerChar = sim::kFirstCharHandle;
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The entry takes no arguments, so the test's body reaches it through this global. It has to be
// set before the first RunUntil, because the entry calls it as soon as the script starts.
std::function<void()> g_body;

// A script that runs the test's body, then waits frame after frame.
void BodyThenFrames() {
    // Bodies may simply return when they are done. The loop after this call then keeps the entry
    // alive, since the host reports an entry that returns as a fault, and its Wait hands control
    // back to the host so that frames go on.
    g_body();
    for (;;) {
        Wait(0);
    }
}

// A host with no module: the test's script is the entry.
class HostCoreTest : public HostTest {
  protected:
    void SetUp() override { MakeBareHost(sim::HostOptions{}); }
    // Bodies capture the test's locals by reference, and those are gone once the test function has
    // returned, so the body is dropped here and cannot carry over into the next test.
    void TearDown() override { g_body = nullptr; }

    void MakeBareHost(sim::HostOptions options) {
        // The old host is destroyed before its successor is built, so the fixture never holds two
        // at once. A test may therefore call this again with its own options after SetUp has
        // already made a default host. The options come by value, so forcing the in-memory trace,
        // which these tests read their results from, leaves the caller's copy as it was.
        host_.reset();
        options.trace_in_memory = true;
        host_ = std::make_unique<sim::Host>(options);
        host_->UseEntry(&BodyThenFrames);
    }

    // Runs body as the script until until_ms.
    void RunScript(std::function<void()> body, std::uint64_t until_ms) {
        // The body has to be in place before the run starts. Tests that expect the run to fail set
        // g_body themselves and call the host's RunUntil, whose result they can check; this helper
        // returns nothing.
        g_body = std::move(body);
        RunUntil(until_ms);
    }

    // Picks out the calls to one native in trace order, so that index 0 is the earliest. Tests
    // rely on this when they compare the first and second marker.
    std::vector<Call> CallsOf(const std::string& fn) const {
        std::vector<Call> out;
        for (Call& c : Calls()) {
            if (c.fn == fn) {
                out.push_back(std::move(c));
            }
        }
        return out;
    }
};

//-----------------------------------------------------------------------------
// Wait and the frame length
//-----------------------------------------------------------------------------

struct WaitCase {
    std::uint32_t frame_ms;
    std::uint32_t wait_ms;
    std::uint64_t wakes_ms; // waiting from 0
};

class WaitTest : public HostCoreTest, public ::testing::WithParamInterface<WaitCase> {};

// Wakes are rounded up to a frame. With frames of 33 ms, a wait of 250 from 0 ends at 264, the
// eighth frame, as 231 would be too early.
TEST_P(WaitTest, ReturnsAtTheFirstFrameAtLeastThatLate) {
    const WaitCase& c = GetParam();
    sim::HostOptions options;
    options.frame_ms = c.frame_ms;
    MakeBareHost(options);
    // TimerA is only a marker: its line carries the time the script ran.
    RunScript(
        [&] {
            Wait(c.wait_ms);
            TimerA();
            Wait(c.wait_ms);
            TimerA();
        },
        20000);
    auto marks = CallsOf("TimerA");
    ASSERT_EQ(marks.size(), 2u);
    // The second wait starts at the frame the first one woke in, not at the time it asked for. For
    // 33 and 250 that is 264 + 250 = 514, which rounds up to frame 528. A wait of 0 counts as 1
    // here, because it must reach the next frame: 33 + 1 = 34 gives 66, where 33 + 0 would give
    // the same frame again.
    EXPECT_EQ(marks[0].t, c.wakes_ms);
    // From a later frame the same wait counts from that frame.
    const std::uint64_t from = c.wakes_ms + (c.wait_ms == 0 ? 1 : c.wait_ms);
    EXPECT_EQ(marks[1].t, FrameAt(from, c.frame_ms));
    EXPECT_EQ(host().clock().frame_ms(), c.frame_ms);
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitTest,
                         ::testing::Values(
                             // Wait(0) is the next frame, whatever the frame length.
                             WaitCase{33, 0, 33}, WaitCase{33, 1, 33}, WaitCase{33, 33, 33},
                             WaitCase{33, 34, 66}, WaitCase{33, 250, 264}, WaitCase{33, 5000, 5016},
                             WaitCase{1, 0, 1}, WaitCase{1, 250, 250}, WaitCase{16, 250, 256},
                             WaitCase{100, 0, 100}, WaitCase{100, 100, 100},
                             WaitCase{100, 101, 200}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite. The pair of frame and wait length is
                             // different for each case, giving names such as Frame33Wait250.
                             return "Frame" + std::to_string(info.param.frame_ms) + "Wait" +
                                    std::to_string(info.param.wait_ms);
                         });

TEST_F(HostCoreTest, TheDefaultFrameIs33Milliseconds) {
    EXPECT_EQ(host().clock().frame_ms(), 33u);
    RunScript([] {}, 1000);
    // A run ends on a whole frame, the first one not before the limit: 1000 / 33 is a little over
    // 30, so the clock stops at 31 * 33 = 1023 after 31 frames.
    EXPECT_EQ(host().clock().now_ms(), 1023u);
    EXPECT_EQ(host().clock().frames(), 31u);
}

// The run cannot last until the wake time, so the test looks at two things instead: the marker
// after the wait is missing after 100 seconds, and the host holds the full 4294967295 as the wake
// time, neither wrapped nor capped.
TEST_F(HostCoreTest, TheLongestWaitIsNotCutShort) {
    RunScript(
        [] {
            Wait(0xFFFFFFFFu);
            TimerA();
        },
        100000);
    EXPECT_TRUE(CallsOf("TimerA").empty());
    EXPECT_EQ(host().wake_ms(), 0xFFFFFFFFull);
}

// The id is taken both before and after a Wait, because the script is suspended and resumed in
// between, and a resume must not land on another thread either.
TEST_F(HostCoreTest, TheScriptRunsOnTheHostsThread) {
    std::thread::id in_script;
    std::thread::id after_wait;
    RunScript(
        [&] {
            in_script = std::this_thread::get_id();
            Wait(0);
            after_wait = std::this_thread::get_id();
        },
        100);
    EXPECT_EQ(in_script, std::this_thread::get_id());
    EXPECT_EQ(after_wait, std::this_thread::get_id());
}

// The two readings start out different from each other and from the expected time, so a script
// that did not get this far fails the test. Wait(100) wakes at 4 * 33 = 132, and a thousand native
// calls after it must leave the clock there.
TEST_F(HostCoreTest, TheWorldMovesOnlyWhileTheScriptWaits) {
    // However long the script takes between two waits, it sees one time.
    std::uint64_t before = 1;
    std::uint64_t after = 0;
    RunScript(
        [&] {
            Wait(100);
            before = sim::Host::Current()->clock().now_ms();
            for (int i = 0; i < 1000; ++i) {
                TimerB();
            }
            after = sim::Host::Current()->clock().now_ms();
        },
        1000);
    EXPECT_EQ(before, 132u);
    EXPECT_EQ(after, 132u);
}

//-----------------------------------------------------------------------------
// Timers
//-----------------------------------------------------------------------------

TEST_F(HostCoreTest, TimersCountGameMillisecondsSinceTheirReset) {
    // Each reading becomes a text such as "TimerA@1023=1023": the native, the time of the call
    // and, if it returned something, the value. Setting a timer returns nothing, so those entries
    // have no "=" part. Waits are left out, which keeps the list to the timers alone.
    RunScript(
        [] {
            TimerA();
            TimerB();
            Wait(1000);
            TimerA();
            SetTimerA(0);
            TimerA();
            // A timer set to a value counts on from that value: 500 at time 1023 reads 533 one
            // frame later, at 1056. TimerA, set to 0 at the same time, reads 33 there, so the two
            // timers are independent.
            SetTimerB(500);
            TimerB();
            Wait(0);
            TimerA();
            TimerB();
        },
        2000);
    std::vector<std::string> got;
    for (const Call& c : Calls()) {
        if (c.fn != "Wait") {
            got.push_back(c.fn + "@" + std::to_string(c.t) +
                          (c.ret.is_null() ? "" : "=" + c.ret.dump()));
        }
    }
    // Both start with the script, at 0.
    EXPECT_EQ(got,
              (std::vector<std::string>{"TimerA@0=0", "TimerB@0=0", "TimerA@1023=1023",
                                        "SetTimerA@1023", "TimerA@1023=0", "SetTimerB@1023",
                                        "TimerB@1023=500", "TimerA@1056=33", "TimerB@1056=533"}));
}

TEST_F(HostCoreTest, TimerReadingsWrapAsUnsigned32Bits) {
    // Set so that the next frame reads past 2^32.
    RunScript(
        [] {
            SetTimerB(0xFFFFFFF0u);
            TimerB();
            Wait(0);
            TimerB();
        },
        100);
    auto reads = CallsOf("TimerB");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].ret, 0xFFFFFFF0u);
    // 16 before 2^32, then one frame of 33 ms.
    EXPECT_EQ(reads[1].ret, 17u);
}

//-----------------------------------------------------------------------------
// The random source
//-----------------------------------------------------------------------------

TEST(HostRandom, IntNeverDrawsItsUpperBound) {
    // The range is half open, so Int(1, 6) gives 1 to 5. The set shows the other half of the rule:
    // over 10000 draws each of the five values does turn up, the lower bound included.
    sim::Random r(1);
    std::set<std::int32_t> seen;
    for (int i = 0; i < 10000; ++i) {
        std::int32_t n = r.Int(1, 6);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 5);
        seen.insert(n);
    }
    EXPECT_EQ(seen, (std::set<std::int32_t>{1, 2, 3, 4, 5}));
}

TEST(HostRandom, IntAtTheEdgesOfThe32BitRange) {
    sim::Random r(2);
    for (int i = 0; i < 10000; ++i) {
        // The width of this range is 2^32 - 1, which does not fit in a signed 32-bit integer, so
        // the draw has to work it out in a wider or unsigned type. The next two ranges hold a
        // single value each, at either end of the type, and can only give their lower bound.
        ASSERT_LT(r.Int(kIntMin, kIntMax), kIntMax);
        ASSERT_EQ(r.Int(kIntMax - 1, kIntMax), kIntMax - 1);
        ASSERT_EQ(r.Int(kIntMin, kIntMin + 1), kIntMin);
        std::int32_t n = r.Int(-3, 2);
        ASSERT_GE(n, -3);
        ASSERT_LE(n, 1);
    }
}

TEST(HostRandom, AnEmptyOrBackwardRangeGivesItsLowerBound) {
    // Two sources with one seed: the first is asked for three ranges with nothing in them, the
    // second for none. If their next raw draws agree, those three calls left the sequence where it
    // was. Code that starts drawing here would shift the values that follow in a seeded run.
    sim::Random r(3);
    sim::Random untouched(3);
    EXPECT_EQ(r.Int(5, 5), 5);
    EXPECT_EQ(r.Int(6, 1), 6);
    EXPECT_EQ(r.Int(kIntMax, kIntMin), kIntMax);
    // Such a range takes no draw from the source.
    EXPECT_EQ(r.Next64(), untouched.Next64());
}

TEST(HostRandom, FloatStaysInItsRangeAndCanLandOnTheUpperBound) {
    sim::Random r(4);
    for (int i = 0; i < 10000; ++i) {
        float lift = r.Float(2.5f, 5.0f);
        ASSERT_GE(lift, 2.5f);
        ASSERT_LE(lift, 5.0f);
        float step = r.Float(-1.0f, 1.0f);
        ASSERT_GE(step, -1.0f);
        ASSERT_LE(step, 1.0f);
    }
    // The first draw of this seed is the largest fraction below 1. Rounded
    // to a float, lower + (upper - lower) * fraction is the upper bound
    // itself for these ranges, though not for [0, 1).
    constexpr std::uint64_t kTopDrawSeed = 3747935;
    // The fraction is 1 - 2^-24, so the sum is 2 - 2^-24. Floats just below 2 lie 2^-23 apart,
    // which puts the sum halfway between two of them, and rounding to even gives 2. From 0 to 1
    // the fraction itself is a float and stays below 1. A new source is made for each line because
    // only the first draw of this seed has that value.
    EXPECT_EQ(sim::Random(kTopDrawSeed).Float(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(sim::Random(kTopDrawSeed).Float(2.5f, 5.0f), 5.0f);
    EXPECT_LT(sim::Random(kTopDrawSeed).Float(0.0f, 1.0f), 1.0f);
    EXPECT_EQ(sim::Random(kTopDrawSeed).Float(0.0f, 1.0f), std::nextafter(1.0f, 0.0f));
}

TEST(HostRandom, TheSameSeedGivesTheSameDraws) {
    sim::Random a(42);
    sim::Random b(42);
    sim::Random c(43);
    int differ = 0;
    for (int i = 0; i < 1000; ++i) {
        std::int32_t x = a.Int(0, 1000000);
        ASSERT_EQ(x, b.Int(0, 1000000));
        differ += x != c.Int(0, 1000000);
        ASSERT_EQ(a.Float(-10.0f, 10.0f), b.Float(-10.0f, 10.0f));
        // The result is dropped, but the draw is needed: it keeps the third source at the same
        // position in its sequence as the other two, so each comparison is of like with like. A
        // few equal values are allowed, since different seeds may agree by chance.
        c.Float(-10.0f, 10.0f);
    }
    EXPECT_GT(differ, 990);
}

TEST_F(HostCoreTest, TheRandomNativesDrawFromTheSeededSource) {
    sim::HostOptions options;
    options.seed = 99;
    MakeBareHost(options);
    RunScript(
        [] {
            std::int32_t n = 0;
            float f = 0.0f;
            for (int i = 0; i < 20; ++i) {
                GenerateRandomIntInRange(1, 6, &n);
                GenerateRandomFloatInRange(2.5f, 5.0f, &f);
            }
        },
        1);
    // A second source with the host's seed foretells the values. It must draw in the script's own
    // order, one integer and then one float in each round, because both kinds come from the same
    // sequence. The floats can be compared exactly, as the trace writes text that reads back as
    // the same float.
    sim::Random expected(99);
    auto ints = CallsOf("GenerateRandomIntInRange");
    auto floats = CallsOf("GenerateRandomFloatInRange");
    ASSERT_EQ(ints.size(), 20u);
    ASSERT_EQ(floats.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(ints[i].out[0], expected.Int(1, 6));
        EXPECT_EQ(floats[i].out[0].get<float>(), expected.Float(2.5f, 5.0f));
    }
}

// A session with jumps, so that both kinds of draw are made.
void JumpsEveryFewSeconds(sim::Timeline& tl) {
    // Five jumps, at 15, 20, 25, 30 and 35 seconds. The last leaves five seconds before the
    // session ends at 40000.
    for (std::uint64_t t = 15000; t < 40000; t += 5000) {
        JumpAt(tl, t);
    }
}

TEST_F(HostTest, TheSameSeedGivesTheSameTraceByteForByte) {
    auto session = [this](std::uint64_t seed) {
        sim::HostOptions options;
        options.seed = seed;
        MakeHost(options);
        JumpsEveryFewSeconds(host().timeline());
        RunUntil(40000);
        // The text is copied out, because the next session makes a new host while this result is
        // still needed for the comparison.
        return std::string(host().trace().text());
    };
    std::string first = session(7);
    std::string again = session(7);
    std::string other = session(8);
    // Guards the comparison below it: two sessions that traced next to nothing would also be
    // equal. The traces are then compared as plain conditions, so that a failure prints the short
    // message rather than two texts of over 100000 characters.
    EXPECT_GT(first.size(), 100000u);
    EXPECT_TRUE(first == again) << "two runs with seed 7 differ";
    EXPECT_FALSE(first == other) << "seeds 7 and 8 gave the same trace";
}

//-----------------------------------------------------------------------------
// Armour
//-----------------------------------------------------------------------------

struct ArmourCase {
    const char* name;
    std::uint32_t armour;
    std::int32_t max;
    std::int32_t delta;
    std::uint32_t after;
};

class ArmourCapTest : public HostCoreTest, public ::testing::WithParamInterface<ArmourCase> {};

TEST_P(ArmourCapTest, AdditionsStayBetweenZeroAndThePlayersMaximum) {
    const ArmourCase& c = GetParam();
    world().player_char().armour = c.armour;
    world().player.max_armour = c.max;
    // A starting value that no case expects, so a GetCharArmour that left the cell unwritten would
    // show. The result is checked in three places: the world, the cell the script read, and the
    // trace's out value.
    std::uint32_t read = 12345;
    RunScript(
        [&] {
            AddArmourToChar(kPlayerChar, c.delta);
            GetCharArmour(kPlayerChar, &read);
        },
        1);
    EXPECT_EQ(world().player_char().armour, c.after);
    EXPECT_EQ(read, c.after);
    auto reads = CallsOf("GetCharArmour");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].out, json::array({c.after}));
}

// The extreme cases need a sum wider than 32 signed bits. In LargestMaximum, 10 + 2147483647 is
// 2147483657, which would wrap to a negative number and be taken for 0; the right answer is the
// maximum, 2147483647. A negative maximum counts as 0, so 10 + 20 with a maximum of -5 ends at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArmourCapTest,
    ::testing::Values(ArmourCase{"Within", 10, 100, 20, 30},
                      ArmourCase{"AboveTheMaximumIsCapped", 90, 100, 500, 100},
                      ArmourCase{"ToTheMaximum", 90, 100, 10, 100},
                      ArmourCase{"NeverBelowZero", 30, 100, -50, 0},
                      ArmourCase{"ToZero", 50, 100, -50, 0},
                      // The meter empties with the negated maximum.
                      ArmourCase{"NegatedMaximumEmpties", 100, 100, -100, 0},
                      ArmourCase{"MostNegativeDelta", 50, 100, kIntMin, 0},
                      ArmourCase{"LargestDelta", 50, 100, kIntMax, 100},
                      ArmourCase{"LargestMaximum", 10, kIntMax, kIntMax, 0x7FFFFFFFu},
                      // Armour set above the maximum by the game is brought
                      // down to it by any addition, even of 0.
                      ArmourCase{"AboveBeforeAddingZero", 150, 100, 0, 100},
                      ArmourCase{"NegativeMaximumMeansZero", 10, -5, 20, 0},
                      ArmourCase{"ZeroMaximum", 10, 0, 20, 0}),
    [](const ::testing::TestParamInfo<ArmourCase>& info) { return info.param.name; });

// The new character starts with no armour, so adding 5000 reads back as exactly 5000. Taking 6000
// away would leave -1000, which stops at 0: the lower bound holds for other characters although
// the player's cap does not.
TEST_F(HostCoreTest, OtherCharactersArmourIsNotCappedByThePlayersMaximum) {
    std::uint32_t read = 0;
    RunScript(
        [&] {
            Char other = 0;
            CreateRandomChar(0.0f, 0.0f, 0.0f, &other);
            AddArmourToChar(other, 5000);
            GetCharArmour(other, &read);
            AddArmourToChar(other, -6000);
            GetCharArmour(other, &read);
            DeleteChar(&other);
        },
        1);
    auto reads = CallsOf("GetCharArmour");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].out, json::array({5000}));
    EXPECT_EQ(reads[1].out, json::array({0}));
}

//-----------------------------------------------------------------------------
// Fire
//-----------------------------------------------------------------------------

struct FireCase {
    std::uint32_t burn_ms;
    std::uint64_t out_ms; // first frame in which the fire is out, started at 0
};

class FireTest : public HostCoreTest, public ::testing::WithParamInterface<FireCase> {};

TEST_P(FireTest, AFireBurnsForTheSetTimeThenGoesOut) {
    world().settings.fire_burn_ms = GetParam().burn_ms;
    RunScript(
        [] {
            StartCharFire(kPlayerChar);
            while (IsCharOnFire(kPlayerChar)) {
                Wait(0);
            }
            // Marks the first frame in which the script finds the fire out. The script only looks
            // once a frame, so the burn time shows rounded up to a frame.
            TimerA();
        },
        10000);
    auto marks = CallsOf("TimerA");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].t, GetParam().out_ms);
    EXPECT_FALSE(world().player_char().on_fire);
}

// A fire is already out in a frame that falls exactly on its end: 33 ms is over at 33, while 34 ms
// lasts until 66, and 3000 ms until 91 * 33 = 3003. With a burn time of 0 the first check already
// finds no fire, so the loop does not wait and the marker is at 0.
INSTANTIATE_TEST_SUITE_P(Burns, FireTest,
                         ::testing::Values(FireCase{3000, 3003}, FireCase{1, 33}, FireCase{33, 33},
                                           FireCase{34, 66}, FireCase{0, 0}),
                         [](const ::testing::TestParamInfo<FireCase>& info) {
                             return "Burn" + std::to_string(info.param.burn_ms) + "ms";
                         });

TEST_F(HostCoreTest, TheDefaultFireBurnsThreeSecondsAndARestartDoesNotProlongIt) {
    EXPECT_EQ(world().settings.fire_burn_ms, 3000u);
    RunScript(
        [] {
            StartCharFire(kPlayerChar);
            Wait(2000);
            // The wait of 2000 wakes at 61 * 33 = 2013, with the first fire still burning. Were
            // the time counted anew from here, the fire would end at 5013 and the marker would
            // stand at 5016 instead of 3003.
            StartCharFire(kPlayerChar);
            while (IsCharOnFire(kPlayerChar)) {
                Wait(0);
            }
            TimerA();
        },
        10000);
    auto marks = CallsOf("TimerA");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].t, 3003u);
}

// Left alone, this fire would burn until 3003. The death is due at 1000, so it takes effect in
// frame 1023, and the script, which runs on after it, finds the fire out in that same frame.
TEST_F(HostCoreTest, DeathPutsTheFireOut) {
    DieAt(host().timeline(), 1000);
    RunScript(
        [] {
            StartCharFire(kPlayerChar);
            while (IsCharOnFire(kPlayerChar)) {
                Wait(0);
            }
            TimerA();
        },
        10000);
    auto marks = CallsOf("TimerA");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].t, FrameAt(1000));
}

//-----------------------------------------------------------------------------
// Faults
//-----------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    void (*call)();
    const char* fn;      // the call the message names, and the trace's last
    const char* message; // the whole message
};

// Plain functions without arguments, so that a case can hold a pointer to each. Each passes a
// handle or index that does not exist in a new host.
void UnknownCharacter() {
    IsCharOnFire(12345);
}
void UnknownCar() {
    SetCarCanBeDamaged(77, 0);
}
void UnknownCarInACell() {
    // This native takes the address of a handle, so the value looked up is the one in the cell. A
    // cell holding 0 is a different matter: the call-line test below passes one and the run goes
    // on without a fault.
    Car car = 99;
    MarkCarAsNoLongerNeeded(&car);
}
void UnknownPlayer() {
    IsPlayerDead(3);
}

class FaultTest : public HostCoreTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, StopsTheRunWithAMessageNamingTheCall) {
    const FaultCase& c = GetParam();
    int after = 0;
    // The body first waits, so the fault comes in a later frame than the first, at 132. The flag
    // after the call stays 0 only if control does not return to the script.
    g_body = [&] {
        Wait(100);
        c.call();
        after = 1;
    };
    EXPECT_FALSE(host().RunUntil(1000));
    EXPECT_EQ(host().fault(), c.message);
    EXPECT_EQ(after, 0) << "the script ran on after the fault";
    // The run stopped in the frame of the fault, and stays stopped.
    EXPECT_EQ(host().clock().now_ms(), 132u);
    EXPECT_FALSE(host().RunUntil(2000));
    EXPECT_EQ(host().clock().now_ms(), 132u);
    auto calls = Calls();
    // The Wait and the call at fault. The failing call has its own line in the trace, so a reader
    // finds it as the last entry, under the same name as in the message.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.back().fn, c.fn);
    EXPECT_EQ(calls.back().t, 132u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{"UnknownCharacter", &UnknownCharacter, "IsCharOnFire",
                                "IsCharOnFire: unknown character handle 12345"},
                      FaultCase{"UnknownCar", &UnknownCar, "SetCarCanBeDamaged",
                                "SetCarCanBeDamaged: unknown car handle 77"},
                      FaultCase{"UnknownCarInACell", &UnknownCarInACell, "MarkCarAsNoLongerNeeded",
                                "MarkCarAsNoLongerNeeded: unknown car handle 99"},
                      FaultCase{"UnknownPlayer", &UnknownPlayer, "IsPlayerDead",
                                "IsPlayerDead: unknown player index 3"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Once the run has stopped at 132, the script is suspended in its own Wait and the test's code is
// running on the host's side. A Wait from there has no script to suspend, so it returns and leaves
// a fault behind. Later runs then fail at once and the clock stays put.
TEST_F(HostCoreTest, WaitFromOutsideTheScriptIsReportedNotACrash) {
    RunScript([] {}, 100);
    // The test itself is not the script.
    Wait(0);
    EXPECT_EQ(host().fault(), "Wait called from outside the script");
    EXPECT_FALSE(host().RunUntil(1000));
    EXPECT_EQ(host().clock().now_ms(), 132u);
}

// The rule is not special to Wait: a native that only reads a value reports the same fault, under
// its own name.
TEST_F(HostCoreTest, AnyNativeFromOutsideTheScriptIsReported) {
    RunScript([] {}, 100);
    std::uint32_t armour = 7;
    GetCharArmour(kPlayerChar, &armour);
    EXPECT_EQ(host().fault(), "GetCharArmour called from outside the script");
    EXPECT_FALSE(host().RunUntil(1000));
}

TEST_F(HostCoreTest, AnEntryThatReturnsIsAFault) {
    // Replaces the entry set by SetUp, whose endless loop would keep it from returning. This has
    // to happen before the first run, while no script has been started.
    host().UseEntry([] {});
    EXPECT_FALSE(host().RunUntil(1000));
    EXPECT_EQ(host().fault(), "the script's entry returned; main must run for as long as the game");
}

TEST_F(HostCoreTest, NothingToRunIsAFault) {
    // Built by hand, because MakeBareHost would give the new host an entry. This one has neither a
    // module nor an entry.
    host_.reset();
    sim::HostOptions options;
    options.trace_in_memory = true;
    host_ = std::make_unique<sim::Host>(options);
    EXPECT_FALSE(host().RunUntil(1000));
    EXPECT_EQ(host().fault(), "no module loaded: nothing to run");
}

//-----------------------------------------------------------------------------
// The trace
//-----------------------------------------------------------------------------

TEST_F(HostCoreTest, TheHeaderNamesFormatScenarioSeedAndFrameLength) {
    // The frame length differs from the default of 33, so the header must carry the value in use.
    // The quotes in the scenario name check that names are escaped as JSON; unescaped, they would
    // end the string early and the line would no longer parse.
    sim::HostOptions options;
    options.seed = 5;
    options.frame_ms = 20;
    options.scenario_name = "two \"quoted\" words";
    MakeBareHost(options);
    RunScript([] {}, 1);
    auto lines = host().trace().Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(
        lines[0],
        R"({"format":"korva-trace","version":1,"scenario":"two \"quoted\" words","seed":5,"frame_ms":20})");
    EXPECT_TRUE(json::accept(lines[0]));
}

struct FloatCase {
    float value;
    const char* text;
};

class TraceFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(TraceFloatTest, ShortestRoundTripWithAPointOrAnExponent) {
    const FloatCase& c = GetParam();
    std::string out;
    sim::TraceWriter::AppendF32(out, c.value);
    EXPECT_EQ(out, c.text);
    // JSON has no number for NaN or infinity, so those are written as quoted words and have no
    // float to read back. The finite values are compared by their bytes, because == takes 0.0 and
    // -0.0 as equal. The point or exponent matters to a JSON reader, which would otherwise take 2
    // for an integer.
    if (std::isfinite(c.value)) {
        // Reads back as the same 32 bits, sign of zero included.
        float back = std::strtof(out.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << out;
        EXPECT_NE(out.find_first_of(".e"), std::string::npos);
        EXPECT_TRUE(json::parse(out).is_number_float()) << out;
    }
}

// Some literals are not floats themselves. 16777217 is 2^24 + 1 and rounds to 16777216; near
// 123456789 floats lie 8 apart, so it becomes 123456792. That is shorter in full than
// 1.2345679e+08, whereas 1e+10 is shorter than its eleven digits.
INSTANTIATE_TEST_SUITE_P(
    Values, TraceFloatTest,
    ::testing::Values(FloatCase{0.0f, "0.0"}, FloatCase{-0.0f, "-0.0"}, FloatCase{1.0f, "1.0"},
                      FloatCase{2.0f, "2.0"}, FloatCase{-1.5f, "-1.5"}, FloatCase{0.1f, "0.1"},
                      FloatCase{3.25f, "3.25"}, FloatCase{1000.0f, "1000.0"},
                      FloatCase{16777216.0f, "16777216.0"}, FloatCase{16777217.0f, "16777216.0"},
                      // A whole number that is exact is written in full when that is
                      // no longer than the exponent form.
                      FloatCase{123456789.0f, "123456792.0"}, FloatCase{1e10f, "1e+10"},
                      FloatCase{1e30f, "1e+30"}, FloatCase{-1e30f, "-1e+30"},
                      FloatCase{FLT_MAX, "3.4028235e+38"}, FloatCase{FLT_MIN, "1.1754944e-38"},
                      // Denormals: the smallest and the largest.
                      FloatCase{1e-45f, "1e-45"}, FloatCase{-1e-45f, "-1e-45"},
                      FloatCase{std::nextafter(FLT_MIN, 0.0f), "1.1754942e-38"},
                      FloatCase{2.5e-7f, "2.5e-07"}, FloatCase{0.99999994f, "0.99999994"},
                      FloatCase{std::numeric_limits<float>::quiet_NaN(), "\"nan\""},
                      FloatCase{-std::numeric_limits<float>::quiet_NaN(), "\"nan\""},
                      FloatCase{std::numeric_limits<float>::infinity(), "\"inf\""},
                      FloatCase{-std::numeric_limits<float>::infinity(), "\"-inf\""}),
    [](const ::testing::TestParamInfo<FloatCase>& info) {
        // Turns the expected text into a name the test library accepts: -1.5, the case at index 4,
        // becomes F4_m1p5. The index keeps names apart where the text repeats, as it does for
        // 16777216.0 and for the two NaN cases.
        std::string name;
        for (char ch : std::string(info.param.text)) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch
                    : ch == '-'                                  ? 'm'
                    : ch == '.'                                  ? 'p'
                    : ch == '+'                                  ? 'P'
                                                                 : '_';
        }
        return "F" + std::to_string(info.index) + "_" + name;
    });

TEST_F(HostCoreTest, CallLinesHaveTheirMembersInOrderAndEachValueInItsForm) {
    // Pressed before the script starts, so the key is both down and toggled on when GetKeyState
    // reads it: -128 with the lowest bit set is -127.
    world().keys.Press(105);
    RunScript(
        [] {
            float z = 0.0f;
            GetGroundZFor3DCoord(3.25f, -1.0f, 1000.0f, &z);
            SetCharVelocity(kPlayerChar, -0.0f, 1e30f, std::numeric_limits<float>::quiet_NaN());
            GetKeyState(105);
            Char me = 0;
            GetPlayerChar(0, &me);
            SetTimerB(0xFFFFFFFFu);
            TimerB();
            PrintStringWithLiteralStringNow("STRING", "a \"b\"\\c", 1000, 0);
            Car none = 0;
            MarkCarAsNoLongerNeeded(&none);
        },
        1);
    auto lines = host().trace().Lines();
    // One header and nine calls. The comparison starts at the second line to pass over the header,
    // and the ninth call is the first Wait(0) of the loop that follows the body.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 1, lines.begin() + 10),
        (std::vector<std::string>{
            R"({"seq":0,"t":0,"fn":"GetGroundZFor3DCoord","args":[3.25,-1.0,1000.0],"ret":true,"out":[0.0]})",
            R"({"seq":1,"t":0,"fn":"SetCharVelocity","args":[4097,-0.0,1e+30,"nan"]})",
            // A held key reads -128 or -127 (the toggle bit).
            R"({"seq":2,"t":0,"fn":"GetKeyState","args":[105],"ret":-127})",
            R"({"seq":3,"t":0,"fn":"GetPlayerChar","args":[0],"out":[4097]})",
            R"({"seq":4,"t":0,"fn":"SetTimerB","args":[4294967295]})",
            R"({"seq":5,"t":0,"fn":"TimerB","args":[],"ret":4294967295})",
            R"({"seq":6,"t":0,"fn":"PrintStringWithLiteralStringNow","args":["STRING","a \"b\"\\c",1000,0]})",
            // A handle cell the native reads: in args as it was, in
            // out as it is after.
            R"({"seq":7,"t":0,"fn":"MarkCarAsNoLongerNeeded","args":[0],"out":[0]})",
            R"({"seq":8,"t":0,"fn":"Wait","args":[0]})",
        }));
    for (const std::string& line : lines) {
        EXPECT_TRUE(json::accept(line)) << line;
    }
}

TEST_F(HostCoreTest, SignedValuesKeepTheirSign) {
    // An index of -1 must appear in the trace as -1; written as unsigned it would be 4294967295.
    // The range below checks the same for arguments and out values, where a draw from -10 up to
    // but not including -5 is -6 at most.
    world().player.index = -1;
    RunScript(
        [] {
            GetPlayerId();
            std::int32_t n = 0;
            GenerateRandomIntInRange(-10, -5, &n);
        },
        1);
    auto calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].line, R"({"seq":0,"t":0,"fn":"GetPlayerId","args":[],"ret":-1})");
    EXPECT_EQ(calls[1].args, json::array({-10, -5}));
    EXPECT_LT(calls[1].out[0].get<int>(), -5);
}

} // namespace
} // namespace korva_test
