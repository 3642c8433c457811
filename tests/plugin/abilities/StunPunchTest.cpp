// The stun-punch blast on keypad 7: one punch, one blast 200 ms into it,
// stronger and dearer while aiming.

#include "support/AbilityFixture.h"

#include <algorithm>

namespace korva_test {
namespace {

// Follows one press of the key through payment, animation, blast and the wait for release, and
// checks each by the time and order of its calls. The scene puts the character at a known spot
// facing -x, so blast positions are exact numbers. Each test sets korva and aim, queues its
// presses, runs the timeline and then reads the run back with RunOf. The call-by-call test fixes
// the full sequence; the others vary cost, aim, loading time and key presses around it.
class StunPunchTest : public AbilityTest {
  protected:
    void SetUp() override {
        AbilityTest::SetUp();
        FaceMinusXAboveGround();
    }
};

// Times are offsets from the start of the run. Wait[200] ends at +231, the first 33 ms frame at or
// after 200.
TEST_F(StunPunchTest, PlainPunchFollowsItsStepsCallByCall) {
    SetKorva(15);
    // At twice its rate (the frame loop's boost) the punch plays 280 ms: it
    // ends two frames after the blast.
    world().settings.anim_duration["MELEE_UNARMED_BASE/STUN_PUNCH"] = 560.0;
    // Held until after the animation has ended at +297, so the trace also shows the wait for the
    // release.
    HoldKey(kKeypad7, kPressMs, kPressMs + 330);
    RunUntil(kPressMs + 1000);

    AbilityRun run = RunOf(kKeypad7);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(run.start_ms, kPressMs);
    // The payment takes off the maximum, 15, and adds back the remaining 0. The blast lies 0.375
    // ahead and 1.5 below the character: x = 100 - 0.375 = 99.625, z = 10 - 1.5 = 8.5. In the
    // waiting loop the animation is tested before the clock, so the pass that finds it finished
    // reads no TimerA.
    std::vector<std::string> expected = {
        "+0 IsPlayerTargettingAnything[0]=false",
        "+0 GetCharArmour[4097]->[15]",
        "+0 GetCharArmour[4097]->[15]",
        "+0 GetPlayerMaxArmour[0]->[15]",
        "+0 AddArmourToChar[4097,-15]",
        "+0 AddArmourToChar[4097,0]",
        R"(+0 RequestAnims["MELEE_UNARMED_BASE"])",
        R"(+0 HaveAnimsLoaded["MELEE_UNARMED_BASE"]=true)",
        R"(+0 TaskPlayAnim[4097,"STUN_PUNCH","MELEE_UNARMED_BASE",8.0,0,1,0,0,-1])",
        "+0 Wait[200]",
        "+231 GetOffsetFromCharInWorldCoords[4097,0.0,0.375,-1.5]->[99.625,200.0,8.5]",
        "+231 AddExplosion[99.625,200.0,8.5,0,1.0,0,1,0.25]",
        "+231 SetTimerA[0]",
        R"(+231 HasCharAnimFinished[4097,"MELEE_UNARMED_BASE","STUN_PUNCH"]=false)",
        "+231 TimerA[]=0",
        "+231 Wait[0]",
        R"(+264 HasCharAnimFinished[4097,"MELEE_UNARMED_BASE","STUN_PUNCH"]=false)",
        "+264 TimerA[]=33",
        "+264 Wait[0]",
        R"(+297 HasCharAnimFinished[4097,"MELEE_UNARMED_BASE","STUN_PUNCH"]=true)",
        "+297 GetKeyState[103]=-127",
        "+297 Wait[0]",
        "+330 GetKeyState[103]=1",
    };
    EXPECT_EQ(Timed(run), expected);
}

// One combination of aim and korva, with the korva left over and the exact blast.
struct PunchCase {
    const char* name;
    bool aimed;
    std::uint32_t korva;
    std::uint32_t korva_after;
    const char* blast; // the AddExplosion arguments
};

class StunPunchVariantTest : public StunPunchTest,
                             public ::testing::WithParamInterface<PunchCase> {};

TEST_P(StunPunchVariantTest, PaysItsCostAndSetsOffItsBlast) {
    const PunchCase& p = GetParam();
    SetKorva(p.korva);
    world().player.targetting = p.aimed;
    // The key is up long before the blast is due, so this also shows that a release does not
    // cancel the punch.
    HoldKey(kKeypad7, kPressMs, kPressMs + 66);
    RunUntil(kPressMs + 2000);

    AbilityRun run = RunOf(kKeypad7);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(KorvaLeft(run), p.korva_after);
    ASSERT_EQ(world().blasts.size(), 1u);
    // The blast is timed from the punch, which starts in the frame of the press here because the
    // animation group loads at once.
    EXPECT_EQ(world().blasts[0].t_ms, WakeMs(kPressMs, 200));
    auto blast = std::find_if(run.calls.begin(), run.calls.end(),
                              [](const Call& c) { return c.fn == "AddExplosion"; });
    ASSERT_NE(blast, run.calls.end());
    // Comparing the dumped argument list checks position, kind, radius, flags and shake in one go.
    EXPECT_EQ(blast->args.dump(), p.blast);
    // The height comes from the character alone, not from the ground below.
    EXPECT_EQ(Count(run.calls, "GetGroundZFor3DCoord"), 0u);
    // Aim is asked for once per use, so cost and blast cannot disagree about it.
    EXPECT_EQ(Count(run.calls, "IsPlayerTargettingAnything"), 1u);
}

// A plain punch costs 15 and an aimed one 30: from 40 that leaves 25 or 10. Aiming also changes
// the blast's kind from 0 to 2 and its shake from 0.25 to 0.375.
INSTANTIATE_TEST_SUITE_P(
    Variants, StunPunchVariantTest,
    ::testing::Values(
        PunchCase{"PlainWithExactlyItsCost", false, 15, 0, "[99.625,200.0,8.5,0,1.0,0,1,0.25]"},
        PunchCase{"PlainWithMore", false, 40, 25, "[99.625,200.0,8.5,0,1.0,0,1,0.25]"},
        PunchCase{"AimedWithExactlyItsCost", true, 30, 0, "[99.625,200.0,8.5,2,1.0,0,1,0.375]"},
        PunchCase{"AimedWithMore", true, 40, 10, "[99.625,200.0,8.5,2,1.0,0,1,0.375]"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AimChangeCase {
    const char* name;
    bool aimed_at_press;
    std::uint32_t korva_after; // from 40
    // The kind of the blast: 2 for the aimed punch, 0 for the plain one.
    std::int32_t kind;
};

class StunPunchAimChangeTest : public StunPunchTest,
                               public ::testing::WithParamInterface<AimChangeCase> {};

TEST_P(StunPunchAimChangeTest, KeepsTheVariantOfThePress) {
    const AimChangeCase& a = GetParam();
    // Enough for either variant, so the korva left over tells which one was paid for.
    SetKorva(40);
    world().player.targetting = a.aimed_at_press;
    // Flips the aim one frame after the press, when the cost is already paid but the blast is
    // still to come.
    SetTargettingAt(timeline(), kPressMs + 33, !a.aimed_at_press);
    HoldKey(kKeypad7, kPressMs, kPressMs + 66);
    RunUntil(kPressMs + 2000);

    EXPECT_EQ(KorvaLeft(RunOf(kKeypad7)), a.korva_after);
    ASSERT_EQ(world().blasts.size(), 1u);
    EXPECT_EQ(world().blasts[0].kind, a.kind);
}

INSTANTIATE_TEST_SUITE_P(AimChanges, StunPunchAimChangeTest,
                         ::testing::Values(AimChangeCase{"AimingStops", true, 10, 2},
                                           AimChangeCase{"AimingStarts", false, 25, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Separates the two possible starting points of the 200 ms. The group is ready at +330, so the
// blast is due at +561; counted from the press it would come at +231.
TEST_F(StunPunchTest, PaysBeforeTheAnimationAndBlastsTwoHundredMsAfterItStarts) {
    SetKorva(15);
    // The punch's group takes 300 ms to load: the blast still comes 200 ms
    // after the punch starts, not 200 ms after the press.
    world().settings.anim_load_delay_by_group["MELEE_UNARMED_BASE"] = 300;
    HoldKey(kKeypad7, kPressMs, kPressMs + 33);
    RunUntil(kPressMs + 2000);

    AbilityRun run = RunOf(kKeypad7);
    ASSERT_TRUE(run.returned);
    std::vector<std::string> names = Names(run.calls);
    auto spend = std::find(names.begin(), names.end(), "AddArmourToChar");
    auto request = std::find(names.begin(), names.end(), "RequestAnims");
    // The names are in call order, so comparing the iterators compares which call came first.
    EXPECT_LT(spend, request);
    auto play = std::find_if(run.calls.begin(), run.calls.end(),
                             [](const Call& c) { return c.fn == "TaskPlayAnim"; });
    ASSERT_NE(play, run.calls.end());
    EXPECT_EQ(play->t, WakeMs(kPressMs, 300)); // the first frame with the group loaded
    ASSERT_EQ(world().blasts.size(), 1u);
    // Measured from the actual start of the animation, not from a fixed offset.
    EXPECT_EQ(world().blasts[0].t_ms, WakeMs(play->t, 200));
    EXPECT_EQ(KorvaLeft(run), 0u);
}

TEST_F(StunPunchTest, HoldingTheKeyGivesOnePunchAndANewPressAnother) {
    // Enough for three punches, so a missing third one is not due to a lack of korva.
    SetKorva(45);
    // A hold of 3267 ms, many times the length of a single use.
    HoldKey(kKeypad7, kPressMs, kPressMs + 99 * kFrameMs);
    HoldKey(kKeypad7, kPressMs + 120 * kFrameMs, kPressMs + 122 * kFrameMs);
    RunUntil(kPressMs + 150 * kFrameMs);

    ASSERT_EQ(world().blasts.size(), 2u);
    EXPECT_EQ(world().blasts[0].t_ms, WakeMs(kPressMs, 200));
    EXPECT_EQ(world().blasts[1].t_ms, WakeMs(kPressMs + 120 * kFrameMs, 200));
    AbilityRun first = RunOf(kKeypad7);
    EXPECT_EQ(first.end_ms, kPressMs + 99 * kFrameMs); // held until the release
    // The search starts one frame after the first press and finds the second press at once: no
    // other run began during the long hold.
    EXPECT_EQ(RunOf(kKeypad7, kPressMs + kFrameMs).start_ms, kPressMs + 120 * kFrameMs);
}

} // namespace
} // namespace korva_test
