// The shock trail on keypad 8: a first blast 230 ms into the ground attack,
// then, while the key is held and korva lasts, ground blasts at random
// intervals, each a random step further out, until the trail has run past
// its length limit.

#include "support/AbilityFixture.h"

#include <optional>

namespace korva_test {
namespace {

const char* const kGroup = "MELEE_PLAYER_GROUND";
const char* const kAnim = "GROUND_ATTACK_D";

class TrailTest : public AbilityTest {
  protected:
    void SetUp() override {
        AbilityTest::SetUp();
        SetScene();
    }

    // A fresh host with another frame length or seed, set up as SetUp does.
    void Remake(std::uint32_t frame_ms, std::uint64_t seed) {
        sim::HostOptions options;
        options.frame_ms = frame_ms;
        options.seed = seed;
        MakeAbilityHost(options);
        SetScene();
    }

    void SetScene() { FaceMinusXAboveGround(); }

    // Offsets (first, second) of every trail blast's position lookup.
    static std::vector<std::pair<float, float>> TrailOffsets(const AbilityRun& run) {
        std::vector<std::pair<float, float>> out;
        for (const Call& c : run.calls) {
            if (c.fn == "GetOffsetFromCharInWorldCoords" && c.args[3] == 1000.0) {
                out.emplace_back(c.args[1].get<float>(), c.args[2].get<float>());
            }
        }
        return out;
    }

    // The speeds the trail set on its own animation.
    static std::vector<float> AnimSpeeds(const AbilityRun& run) {
        std::vector<float> out;
        for (const Call& call : run.calls) {
            if (call.fn != "SetCharAnimSpeed") {
                continue;
            }
            Call c = WithArgs(call);
            if (c.args[1] == kGroup && c.args[2] == kAnim) {
                out.push_back(c.args[3].get<float>());
            }
        }
        return out;
    }

    static std::size_t IndexOf(const AbilityRun& run, const std::string& fn, std::size_t from = 0) {
        for (std::size_t i = from; i < run.calls.size(); ++i) {
            if (run.calls[i].fn == fn) {
                return i;
            }
        }
        return run.calls.size();
    }

    // One pass of the trail loop that got as far as the interval test.
    struct Pass {
        std::uint64_t t = 0;
        std::uint32_t reading = 0;  // TimerA
        std::int32_t interval = 0;  // the interval in force
        bool drew = false;          // this pass reset the clock and drew it
        bool drew_then_read = true; // ... and read the clock right after
        bool blast = false;         // a blast followed before the pass's Wait
    };

    static std::vector<Pass> Passes(const AbilityRun& run) {
        std::vector<Pass> passes;
        std::optional<std::int32_t> interval;
        bool drew = false;
        bool drew_then_read = true;
        std::size_t first_blast = IndexOf(run, "AddExplosion");
        for (std::size_t i = first_blast + 1; i < run.calls.size(); ++i) {
            const Call& c = run.calls[i];
            if (c.fn == "GenerateRandomIntInRange") {
                interval = c.out[0].get<std::int32_t>();
                drew = true;
                drew_then_read = i >= 1 && Show(run.calls[i - 1]) == "SetTimerA[0]" &&
                                 i + 1 < run.calls.size() && run.calls[i + 1].fn == "TimerA" &&
                                 run.calls[i + 1].t == c.t;
            }
            if (c.fn == "TimerA" && interval) {
                Pass p;
                p.t = c.t;
                p.reading = c.ret.get<std::uint32_t>();
                p.interval = *interval;
                p.drew = drew;
                p.drew_then_read = drew_then_read;
                for (std::size_t j = i + 1; j < run.calls.size() && run.calls[j].fn != "Wait";
                     ++j) {
                    p.blast = p.blast || run.calls[j].fn == "AddExplosion";
                }
                passes.push_back(p);
                drew = false;
                drew_then_read = true;
            }
            if (c.fn == "SetTimerA" && i + 1 < run.calls.size() &&
                run.calls[i + 1].fn == "HasCharAnimFinished") {
                break; // the wait for the animation's end: the loop is over
            }
        }
        return passes;
    }
};

TEST_F(TrailTest, OpensWithTheFirstBlastAndHoldsTheAttackStillCallByCall) {
    SetKorva(100);
    world().ScriptInts(0, 250, {40, 100});
    world().ScriptFloats(-1.0f, 1.0f, {0.5f});
    world().ScriptFloats(2.5f, 5.0f, {3.0f});
    HoldKey(kKeypad8, kPressMs, kPressMs + 363);
    RunUntil(kPressMs + 4000);

    AbilityRun run = RunOf(kKeypad8);
    ASSERT_TRUE(run.returned);
    std::vector<std::string> opening = {
        "+0 GetCharArmour[4097]->[100]",
        R"(+0 RequestAnims["MELEE_PLAYER_GROUND"])",
        R"(+0 HaveAnimsLoaded["MELEE_PLAYER_GROUND"]=true)",
        R"(+0 TaskPlayAnim[4097,"GROUND_ATTACK_D","MELEE_PLAYER_GROUND",8.0,0,1,0,0,-1])",
        "+0 Wait[230]",
        // The first blast: paid for, placed by the offsets alone.
        "+231 GetCharArmour[4097]->[100]",
        "+231 GetPlayerMaxArmour[0]->[100]",
        "+231 AddArmourToChar[4097,-100]",
        "+231 AddArmourToChar[4097,95]",
        "+231 GetOffsetFromCharInWorldCoords[4097,0.0,0.5,0.0]->[99.5,200.0,10.0]",
        "+231 AddExplosion[99.5,200.0,10.0,1,1.0,1,0,0.0625]",
        // First pass, same frame: korva, key, then the freeze and the clock.
        "+231 GetCharArmour[4097]->[95]",
        "+231 GetKeyState[104]=-127",
        R"(+231 SetCharAnimSpeed[4097,"MELEE_PLAYER_GROUND","GROUND_ATTACK_D",0.0])",
        "+231 SetTimerA[0]",
        "+231 GenerateRandomIntInRange[0,250]->[40]",
        "+231 TimerA[]=0",
        "+231 Wait[0]",
        "+264 GetCharArmour[4097]->[95]",
        "+264 GetKeyState[104]=-127",
        "+264 TimerA[]=33",
        "+264 Wait[0]",
        // 66 > 40: a trail blast, on the ground 3.0 ahead and 0.5 right.
        "+297 GetCharArmour[4097]->[95]",
        "+297 GetKeyState[104]=-127",
        "+297 TimerA[]=66",
        "+297 GetCharArmour[4097]->[95]",
        "+297 GetPlayerMaxArmour[0]->[100]",
        "+297 AddArmourToChar[4097,-100]",
        "+297 AddArmourToChar[4097,90]",
        "+297 GenerateRandomFloatInRange[-1.0,1.0]->[0.5]",
        "+297 GenerateRandomFloatInRange[2.5,5.0]->[3.0]",
        "+297 GetOffsetFromCharInWorldCoords[4097,0.5,3.0,1000.0]->[97.0,200.5,1010.0]",
        "+297 GetGroundZFor3DCoord[97.0,200.5,1010.0]=true->[3.0]",
        "+297 AddExplosion[97.0,200.5,3.0,1,1.0,1,0,0.0625]",
        "+297 Wait[0]",
        // A new interval, tested at once.
        "+330 GetCharArmour[4097]->[90]",
        "+330 GetKeyState[104]=-127",
        "+330 SetTimerA[0]",
        "+330 GenerateRandomIntInRange[0,250]->[100]",
        "+330 TimerA[]=0",
        "+330 Wait[0]",
        // The key is up: the attack runs on at its normal rate.
        "+363 GetCharArmour[4097]->[90]",
        "+363 GetKeyState[104]=1",
        R"(+363 SetCharAnimSpeed[4097,"MELEE_PLAYER_GROUND","GROUND_ATTACK_D",1.0])",
        "+363 SetTimerA[0]",
        R"(+363 HasCharAnimFinished[4097,"MELEE_PLAYER_GROUND","GROUND_ATTACK_D"]=false)",
    };
    std::vector<std::string> timed = Timed(run);
    ASSERT_GE(timed.size(), opening.size());
    EXPECT_EQ(std::vector<std::string>(timed.begin(), timed.begin() + opening.size()), opening);
    // It ends on the animation's end and the key being up.
    EXPECT_EQ(Show(run.calls.back()), "GetKeyState[104]=1");
    EXPECT_EQ(Show(run.calls[run.calls.size() - 2]),
              R"(HasCharAnimFinished[4097,"MELEE_PLAYER_GROUND","GROUND_ATTACK_D"]=true)");
    EXPECT_EQ(world().chars.size(), 1u);
}

// --- The interval clock ---

struct IntervalCase {
    const char* name;
    std::vector<std::int32_t> intervals;
    // TimerA at each blast: the first reading strictly above the interval.
    std::vector<std::uint32_t> blast_readings;
};

class TrailIntervalTest : public TrailTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(TrailIntervalTest, BlastsAtTheFirstReadingAboveTheInterval) {
    const IntervalCase& k = GetParam();
    SetKorva(1000);
    for (std::int32_t v : k.intervals) {
        world().ScriptInts(0, 250, {v});
    }
    // Steps of 2.5: the limit leaves room for six trail blasts.
    world().ScriptFloats(2.5f, 5.0f, {2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f});
    HoldKey(kKeypad8, kPressMs, kPressMs + 8000);
    RunUntil(kPressMs + 9000);

    AbilityRun run = RunOf(kKeypad8);
    ASSERT_TRUE(run.returned);
    std::vector<std::uint32_t> readings;
    for (const Pass& p : Passes(run)) {
        if (p.blast) {
            readings.push_back(p.reading);
        }
        EXPECT_EQ(p.blast, p.reading > static_cast<std::uint32_t>(p.interval))
            << "reading " << p.reading << ", interval " << p.interval;
        if (p.drew) {
            EXPECT_TRUE(p.drew_then_read) << "the clock is read right after the reset and draw";
            EXPECT_EQ(p.reading, 0u);
        }
    }
    EXPECT_EQ(readings, k.blast_readings);
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedIntervals, TrailIntervalTest,
    ::testing::Values(
        // Readings come every 33 ms: 0, 33, 66, ...
        IntervalCase{"OnAReading", {33, 66, 99, 132, 165, 198}, {66, 99, 132, 165, 198, 231}},
        IntervalCase{"Zero", {0, 0, 0, 0, 0, 0}, {33, 33, 33, 33, 33, 33}},
        IntervalCase{"JustBelowAReading", {32, 65, 1, 34, 247, 249}, {33, 66, 33, 66, 264, 264}},
        IntervalCase{"Longest", {249, 249, 249, 249, 249, 249}, {264, 264, 264, 264, 264, 264}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every millisecond a frame: each interval is met by a reading equal to it,
// which must not set off the blast; the next one does.
class TrailMillisecondTest : public TrailTest, public ::testing::WithParamInterface<std::uint64_t> {
  protected:
    void SetUp() override {
        TrailTest::SetUp();
        Remake(1, GetParam());
    }
};

TEST_P(TrailMillisecondTest, EachBlastComesOneMillisecondPastItsInterval) {
    SetKorva(1000);
    // Six intervals of at most 250 ms fit in well under 2500 ms.
    HoldKey(kKeypad8, kPressMs, kPressMs + 2500);
    RunUntil(kPressMs + 2600);

    AbilityRun run = RunOf(kKeypad8);
    ASSERT_TRUE(run.returned);
    std::size_t blasts = 0;
    std::vector<Pass> passes = Passes(run);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const Pass& p = passes[i];
        EXPECT_EQ(p.blast, p.reading > static_cast<std::uint32_t>(p.interval));
        if (p.blast) {
            ++blasts;
            EXPECT_EQ(p.reading, static_cast<std::uint32_t>(p.interval) + 1);
            ASSERT_GT(i, 0u);
            EXPECT_EQ(passes[i - 1].reading, static_cast<std::uint32_t>(p.interval));
        }
    }
    EXPECT_GE(blasts, 3u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TrailMillisecondTest, ::testing::Values(1u, 2u, 3u, 4u));

// --- The length limit ---

struct LimitCase {
    const char* name;
    std::vector<float> step1; // scripted draws of the first offset's step
    std::vector<float> step2; // ... and of the second's
    // Running offsets of each trail blast.
    std::vector<std::pair<float, float>> offsets;
};

class TrailLimitTest : public TrailTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TrailLimitTest, RunsWhileTheSecondOffsetIsAtMostTwelveAndAHalf) {
    const LimitCase& k = GetParam();
    SetKorva(1000);
    for (float v : k.step1) {
        world().ScriptFloats(-1.0f, 1.0f, {v});
    }
    for (float v : k.step2) {
        world().ScriptFloats(2.5f, 5.0f, {v});
    }
    HoldKey(kKeypad8, kPressMs, kPressMs + 6000);
    RunUntil(kPressMs + 7000);

    AbilityRun run = RunOf(kKeypad8);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(TrailOffsets(run), k.offsets);
    // The trail stopped by itself, with the key still down: the attack is let
    // go and the ending waits follow.
    EXPECT_EQ(AnimSpeeds(run), (std::vector<float>{0.0f, 1.0f}));

    // Every trail blast lies on the ground, placed from the character with the
    // running offsets (ahead is -x, right is +y); the first one is not on the
    // ground but at the character's own height.
    std::vector<sim::Blast> blasts = BlastsFrom(kPressMs);
    ASSERT_EQ(blasts.size(), k.offsets.size() + 1);
    EXPECT_EQ(blasts[0].pos.z, 10.0f);
    for (std::size_t i = 0; i < k.offsets.size(); ++i) {
        const sim::Blast& b = blasts[i + 1];
        EXPECT_FLOAT_EQ(b.pos.x, 100.0f - k.offsets[i].second);
        EXPECT_FLOAT_EQ(b.pos.y, 200.0f + k.offsets[i].first);
        EXPECT_EQ(b.pos.z, 3.0f);
        EXPECT_EQ(b.kind, 1);
        EXPECT_EQ(b.radius, 1.0f);
        EXPECT_EQ(b.camera_shake, 0.0625f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedSteps, TrailLimitTest,
    ::testing::Values(LimitCase{"ExactlyTwelveAndAHalfStillPasses",
                                {1.0f, -1.0f, 0.5f, 0.5f},
                                {5.0f, 5.0f, 2.5f, 2.5f},
                                {{1.0f, 5.0f}, {0.0f, 10.0f}, {0.5f, 12.5f}, {1.0f, 15.0f}}},
                      LimitCase{"LastBlastAtTheFarthest",
                                {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, -1.0f},
                                {2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 5.0f},
                                {{0.25f, 2.5f},
                                 {0.5f, 5.0f},
                                 {0.75f, 7.5f},
                                 {1.0f, 10.0f},
                                 {1.25f, 12.5f},
                                 {0.25f, 17.5f}}},
                      LimitCase{"FewestBlasts",
                                {-1.0f, -1.0f, -1.0f},
                                {5.0f, 5.0f, 5.0f},
                                {{-1.0f, 5.0f}, {-2.0f, 10.0f}, {-3.0f, 15.0f}}},
                      LimitCase{"JustPastTheLimitStops",
                                {0.0f, 0.0f, 0.0f},
                                {5.0f, 5.0f, 2.75f},
                                {{0.0f, 5.0f}, {0.0f, 10.0f}, {0.0f, 12.75f}}}),
    [](const auto& info) { return std::string(info.param.name); });

class TrailSeedTest : public TrailTest, public ::testing::WithParamInterface<std::uint64_t> {
  protected:
    void SetUp() override {
        TrailTest::SetUp();
        Remake(33, GetParam());
    }
};

TEST_P(TrailSeedTest, AnHonestTrailEndsBetweenTwelveAndAHalfAndSeventeenAndAHalf) {
    SetKorva(1000);
    HoldKey(kKeypad8, kPressMs, kPressMs + 6000);
    RunUntil(kPressMs + 7000);

    AbilityRun run = RunOf(kKeypad8);
    ASSERT_TRUE(run.returned);
    std::vector<std::pair<float, float>> offsets = TrailOffsets(run);
    ASSERT_GE(offsets.size(), 3u);
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        EXPECT_LE(offsets[i].second, 12.5f);
    }
    EXPECT_GT(offsets.back().second, 12.5f);
    EXPECT_LE(offsets.back().second, 17.5f);
    // Only the trail blasts look up the ground, from 1000.0 above the
    // character's height.
    std::size_t lookups = 0;
    for (const Call& c : run.calls) {
        if (c.fn == "GetGroundZFor3DCoord") {
            ++lookups;
            EXPECT_EQ(c.args[2], 1010.0);
        }
    }
    EXPECT_EQ(lookups, offsets.size());
}

INSTANTIATE_TEST_SUITE_P(Seeds, TrailSeedTest, ::testing::Values(1u, 7u, 42u, 1234u, 99999u));

// --- How a use ends: korva, the key, the frozen attack ---

struct EndingCase {
    const char* name;
    std::uint32_t korva;
    std::uint64_t release_after_ms;
    std::optional<std::size_t> blasts; // nullopt: as many as the limit allows
    std::vector<float> speeds;         // set on the attack
    std::size_t short_messages;
};

class TrailEndingTest : public TrailTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(TrailEndingTest, SpendsFiveForEachBlastSetOffAndNothingElse) {
    const EndingCase& k = GetParam();
    SetKorva(k.korva);
    HoldKey(kKeypad8, kPressMs, kPressMs + k.release_after_ms);
    RunUntil(kPressMs + k.release_after_ms + 3000);

    AbilityRun run = RunOf(kKeypad8);
    ASSERT_TRUE(run.returned);
    std::size_t blasts = Count(run.calls, "AddExplosion");
    if (k.blasts) {
        EXPECT_EQ(blasts, *k.blasts);
    } else {
        EXPECT_GE(blasts, 4u);
    }
    EXPECT_EQ(AnimSpeeds(run), k.speeds);
    EXPECT_EQ(TextsSaying(kShortOfKorva), k.short_messages);

    // One spend (two additions) per blast, each just before its blast.
    EXPECT_EQ(Count(run.calls, "AddArmourToChar"), 2 * blasts);
    EXPECT_EQ(KorvaLeft(run), k.korva - 5 * static_cast<std::uint32_t>(blasts));

    // The attack plays only when korva allowed the use; then the ending waits
    // follow whatever ended the trail.
    bool used = k.korva >= 5;
    EXPECT_EQ(Count(run.calls, "TaskPlayAnim"), used ? 1u : 0u);
    EXPECT_EQ(Count(run.calls, "HasCharAnimFinished") > 0, used);
    if (!k.speeds.empty()) {
        // Frozen in the first pass, straight after the loop's two tests.
        std::size_t first_blast = IndexOf(run, "AddExplosion");
        EXPECT_EQ(IndexOf(run, "SetCharAnimSpeed"), first_blast + 3);
        // Let go before the wait for the animation's end.
        std::size_t release =
            IndexOf(run, "SetCharAnimSpeed", IndexOf(run, "SetCharAnimSpeed") + 1);
        ASSERT_LT(release + 2, run.calls.size());
        EXPECT_EQ(Show(run.calls[release + 1]), "SetTimerA[0]");
        EXPECT_EQ(run.calls[release + 2].fn, "HasCharAnimFinished");
    }
    // The trail creates no character.
    EXPECT_EQ(world().chars.size(), 1u);
    EXPECT_EQ(world().HeldChars(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TrailEndingTest,
    ::testing::Values(EndingCase{"ShortOnEntry", 4, 100, 0, {}, 1},
                      // The first blast spends the 5; the loop's first test fails.
                      EndingCase{"ExactlyFive", 5, 2000, 1, {}, 1},
                      EndingCase{"ReleasedDuringTheDelay", 100, 100, 1, {}, 0},
                      // The korva test still comes before the key test.
                      EndingCase{"ReleasedDuringTheDelayAndShort", 5, 100, 1, {}, 1},
                      EndingCase{"KorvaRunsOut", 15, 4000, 3, {0.0f, 1.0f}, 1},
                      EndingCase{"HeldToTheLimit", 100, 5000, std::nullopt, {0.0f, 1.0f}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrailTest, KorvaDoesNotComeBackWhileTheTrailRuns) {
    // Room below the maximum for a tick, had there been one.
    SetKorva(100);
    SetArmourAt(timeline(), kPressMs, 15);
    HoldKey(kKeypad8, kPressMs, kPressMs + 4000);
    RunUntil(kPressMs + 3900);

    // Seconds have passed, but the frame loop, and with it the tick, waits
    // for the trail, which waits for the key.
    AbilityRun run = RunOf(kKeypad8);
    ASSERT_TRUE(run.found);
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(Count(run.calls, "TimerB"), 0u);
    EXPECT_EQ(world().player_char().armour, 0u);
}

} // namespace
} // namespace korva_test
