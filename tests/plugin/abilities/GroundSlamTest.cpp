// The ground slam on keypad 9: a main blast and one or nine small blasts,
// all in the frame 650 ms after the slam animation starts.

#include "support/AbilityFixture.h"

#include <algorithm>

namespace korva_test {
namespace {

// Plays keypad 9 presses to a simulated world and checks the calls the slam makes, the Korva it
// leaves and the blasts that result. Each test sets the Korva, and where needed the aiming,
// schedules the key, runs past the end of the slam, and only then reads the recorded run and the
// world. Call times snap to 33 ms frames, so a 650 ms wait that begins at the press ends at +660.
// The expected coordinates share one fixed position and heading, set before each test.
class GroundSlamTest : public AbilityTest {
  protected:
    void SetUp() override {
        AbilityTest::SetUp();
        // Expected coordinates below assume a character at 100.0, 200.0, 10.0 whose forward
        // direction is -x, so 0.75 ahead is x 99.25. Moving or turning it changes every blast
        // string.
        FaceMinusXAboveGround();
    }

    // Keeps the arguments as text in call order, so a comparison also checks the order of the
    // blasts and tells 1 from 1.0. A run without blasts gives an empty list.
    std::vector<std::string> BlastArgs(const AbilityRun& run) {
        std::vector<std::string> out;
        for (const Call& c : run.calls) {
            if (c.fn == "AddExplosion") {
                out.push_back(c.args.dump());
            }
        }
        return out;
    }
};

TEST_F(GroundSlamTest, PlainSlamFollowsItsStepsCallByCall) {
    SetKorva(25);
    // At twice its rate (the frame loop's boost) the slam plays 700 ms: it is
    // still going when the blasts go off, and ends two frames later.
    world().settings.anim_duration["MELEE_PLAYER_GROUND/GROUND_ATTACK_C"] = 1400.0;
    // The key outlasts the animation on purpose: the run must go on polling it after +726 and
    // return only at +792, when it reads as up.
    HoldKey(kKeypad9, kPressMs, kPressMs + 792);
    RunUntil(kPressMs + 1200);

    AbilityRun run = RunOf(kKeypad9);
    ASSERT_TRUE(run.found);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(run.start_ms, kPressMs);
    // Each entry starts with the milliseconds since the run began. The payment is two calls: the
    // first takes all 25 away, the second gives back what remains after the cost, 25 - 25 = 0. The
    // animation lasts 700 ms, so the first frame to see it finished is 22 * 33 = 726.
    std::vector<std::string> expected = {
        "+0 IsPlayerTargettingAnything[0]=false",
        "+0 GetCharArmour[4097]->[25]",
        "+0 GetCharArmour[4097]->[25]",
        "+0 GetPlayerMaxArmour[0]->[25]",
        "+0 AddArmourToChar[4097,-25]",
        "+0 AddArmourToChar[4097,0]",
        R"(+0 RequestAnims["MELEE_PLAYER_GROUND"])",
        R"(+0 HaveAnimsLoaded["MELEE_PLAYER_GROUND"]=true)",
        R"(+0 TaskPlayAnim[4097,"GROUND_ATTACK_C","MELEE_PLAYER_GROUND",8.0,0,1,0,0,-1])",
        "+0 Wait[650]",
        "+660 GetOffsetFromCharInWorldCoords[4097,0.0,0.75,0.0]->[99.25,200.0,10.0]",
        "+660 AddExplosion[99.25,200.0,10.0,6,1.0,1,0,0.75]",
        "+660 GetOffsetFromCharInWorldCoords[4097,0.0,0.75,-1.5]->[99.25,200.0,8.5]",
        "+660 AddExplosion[99.25,200.0,8.5,3,1.0,0,1,0.1]",
        "+660 SetTimerA[0]",
        R"(+660 HasCharAnimFinished[4097,"MELEE_PLAYER_GROUND","GROUND_ATTACK_C"]=false)",
        "+660 TimerA[]=0",
        "+660 Wait[0]",
        R"(+693 HasCharAnimFinished[4097,"MELEE_PLAYER_GROUND","GROUND_ATTACK_C"]=false)",
        "+693 TimerA[]=33",
        "+693 Wait[0]",
        R"(+726 HasCharAnimFinished[4097,"MELEE_PLAYER_GROUND","GROUND_ATTACK_C"]=true)",
        "+726 GetKeyState[105]=-127",
        "+726 Wait[0]",
        "+759 GetKeyState[105]=-127",
        "+759 Wait[0]",
        "+792 GetKeyState[105]=1",
    };
    EXPECT_EQ(Timed(run), expected);
}

// The cost is korva less korva_after: 25 for a plain slam (60 to 35) and 50 for an aimed one.
struct VariantCase {
    const char* name;
    bool aimed;
    std::uint32_t korva;
    std::uint32_t korva_after;
    std::vector<std::string> blasts; // AddExplosion arguments, in order
};

class GroundSlamVariantTest : public GroundSlamTest,
                              public ::testing::WithParamInterface<VariantCase> {};

TEST_P(GroundSlamVariantTest, SetsOffAllItsBlastsInOneFrameAtTheirOffsets) {
    const VariantCase& v = GetParam();
    SetKorva(v.korva);
    world().player.targetting = v.aimed;
    HoldKey(kKeypad9, kPressMs, kPressMs + 66);
    RunUntil(kPressMs + 3000);

    AbilityRun run = RunOf(kKeypad9);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(BlastArgs(run), v.blasts);
    EXPECT_EQ(KorvaLeft(run), v.korva_after);
    // One frame, the first at least 650 ms after the slam began.
    for (const sim::Blast& b : world().blasts) {
        // With 33 ms frames this is 660 ms after the press, as 19 frames give only 627.
        EXPECT_EQ(b.t_ms, WakeMs(kPressMs, 650));
    }
    // The heights come from the offsets alone: no ground lookup.
    EXPECT_EQ(Count(run.calls, "GetGroundZFor3DCoord"), 0u);
    // A second reading could pick another variant halfway through the slam.
    EXPECT_EQ(Count(run.calls, "IsPlayerTargettingAnything"), 1u);
    EXPECT_EQ(world().texts.size(), 1u); // the welcome only
}

// Ahead lowers x and right raises y. The grid is centred on the character itself with steps of
// 2.5, so ahead-right is 100.0 - 2.5 and 200.0 + 2.5, at height 10.0 - 1.5 = 8.5. The single small
// blast of the plain slam lies below the main one instead, at x 99.25.
INSTANTIATE_TEST_SUITE_P(
    Variants, GroundSlamVariantTest,
    ::testing::Values(
        VariantCase{"PlainWithExactlyItsCost",
                    false,
                    25,
                    0,
                    {"[99.25,200.0,10.0,6,1.0,1,0,0.75]", "[99.25,200.0,8.5,3,1.0,0,1,0.1]"}},
        VariantCase{"PlainWithMore",
                    false,
                    60,
                    35,
                    {"[99.25,200.0,10.0,6,1.0,1,0,0.75]", "[99.25,200.0,8.5,3,1.0,0,1,0.1]"}},
        // The grid, facing -x: the centre, then ahead, ahead-right, right,
        // behind-right, behind, behind-left, left, ahead-left.
        VariantCase{"AimedWithExactlyItsCost",
                    true,
                    50,
                    0,
                    {"[99.25,200.0,10.0,13,1.0,1,0,1.0]", "[100.0,200.0,8.5,3,1.0,0,1,0.1]",
                     "[97.5,200.0,8.5,3,1.0,0,1,0.1]", "[97.5,202.5,8.5,3,1.0,0,1,0.1]",
                     "[100.0,202.5,8.5,3,1.0,0,1,0.1]", "[102.5,202.5,8.5,3,1.0,0,1,0.1]",
                     "[102.5,200.0,8.5,3,1.0,0,1,0.1]", "[102.5,197.5,8.5,3,1.0,0,1,0.1]",
                     "[100.0,197.5,8.5,3,1.0,0,1,0.1]", "[97.5,197.5,8.5,3,1.0,0,1,0.1]"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The variant is chosen once, at the press: aiming that starts or stops
// later changes neither the cost nor the blasts.
struct AimChangeCase {
    const char* name;
    bool aimed_at_press;
    // Must lie after the press and before the blasts at +660, or the change would not fall within
    // the slam.
    std::uint64_t change_after_ms;
    std::uint32_t korva_after; // from 60
    // The main blast plus the small ones: 1 + 9 when aimed, 1 + 1 when plain.
    std::size_t blasts;
};

class GroundSlamAimChangeTest : public GroundSlamTest,
                                public ::testing::WithParamInterface<AimChangeCase> {};

TEST_P(GroundSlamAimChangeTest, KeepsTheVariantOfThePress) {
    const AimChangeCase& a = GetParam();
    SetKorva(60);
    world().player.targetting = a.aimed_at_press;
    // Flips the aiming to the opposite of its state at the press, so one test covers both starting
    // and stopping.
    SetTargettingAt(timeline(), kPressMs + a.change_after_ms, !a.aimed_at_press);
    HoldKey(kKeypad9, kPressMs, kPressMs + 66);
    RunUntil(kPressMs + 3000);

    EXPECT_EQ(KorvaLeft(RunOf(kKeypad9)), a.korva_after);
    EXPECT_EQ(world().blasts.size(), a.blasts);
}

// From 60 Korva, an aimed press leaves 60 - 50 = 10 and a plain one 60 - 25 = 35.
INSTANTIATE_TEST_SUITE_P(AimChanges, GroundSlamAimChangeTest,
                         ::testing::Values(AimChangeCase{"StopsInTheNextFrame", true, 33, 10, 10},
                                           AimChangeCase{"StopsBeforeTheBlasts", true, 330, 10, 10},
                                           AimChangeCase{"StartsInTheNextFrame", false, 33, 35, 2},
                                           AimChangeCase{"StartsBeforeTheBlasts", false, 330, 35,
                                                         2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroundSlamTest, KeyLetGoAtOnceStillCostsTheFullPriceAndSetsOffEveryBlast) {
    SetKorva(25);
    HoldKey(kKeypad9, kPressMs, kPressMs + 33);
    RunUntil(kPressMs + 3000);

    AbilityRun run = RunOf(kKeypad9);
    ASSERT_TRUE(run.returned);
    std::vector<std::string> names = Names(run.calls);
    auto spend = std::find(names.begin(), names.end(), "AddArmourToChar");
    auto request = std::find(names.begin(), names.end(), "RequestAnims");
    ASSERT_NE(spend, names.end());
    // Both iterators point into the same list, so the smaller one is the earlier call.
    EXPECT_LT(spend, request); // paid before the animation is even asked for
    EXPECT_EQ(KorvaLeft(run), 0u);
    EXPECT_EQ(world().blasts.size(), 2u);
}

TEST_F(GroundSlamTest, HoldingTheKeyGivesOneSlamAndANewPressAnother) {
    SetKorva(75);
    HoldKey(kKeypad9, kPressMs, kPressMs + 4000);
    // 4521 is 137 frames of 33 ms, so the second run can be expected to start at exactly that
    // time. The release at 4000 is first seen at 4026, which leaves a clear gap between the
    // presses.
    HoldKey(kKeypad9, kPressMs + 4521, kPressMs + 4620);
    RunUntil(kPressMs + 7000);

    // Stops the test here on a wrong count, since the indexes below need four entries: 0 and 1
    // from the first slam, 2 and 3 from the second.
    ASSERT_EQ(world().blasts.size(), 4u);
    EXPECT_EQ(world().blasts[0].t_ms, WakeMs(kPressMs, 650));
    EXPECT_EQ(world().blasts[2].t_ms, WakeMs(kPressMs + 4521, 650));
    // What the first run left, 75 - 25, although the second slam has been paid for by now.
    EXPECT_EQ(KorvaLeft(RunOf(kKeypad9)), 50u);
    // Nothing between the two presses.
    EXPECT_EQ(RunOf(kKeypad9, kPressMs + 33).start_ms, kPressMs + 4521);
}

} // namespace
} // namespace korva_test
