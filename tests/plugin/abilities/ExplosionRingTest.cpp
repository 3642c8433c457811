// The explosion ring on keypad 5: hands up, and from 500 ms on one frame of
// ground blasts after another in a square that widens to 27.0, for as long
// as the key is held, the hands stay up and korva lasts.

#include "support/AbilityFixture.h"

#include <cmath>
#include <map>
#include <numbers>

namespace korva_test {
namespace {

// The first pass comes in the first frame 500 ms after the hands go up, the
// others one frame apart.
constexpr std::uint64_t kFirstPassAfterMs = 528;
constexpr std::uint64_t PassAfterMs(int pass) {
    return kFirstPassAfterMs + kFrameMs * static_cast<std::uint64_t>(pass - 1);
}

class ExplosionRingTest : public AbilityTest {
  protected:
    void SetUp() override {
        AbilityTest::SetUp();
        // Hands that stay up until they are taken down.
        world().settings.anim_duration["PED/HANDSUP"] = 600000.0;
        world().player_char().pos = sim::Vec3{100.0f, 200.0f, 10.0f};
        world().player_char().heading_deg = 30.0f;
        world().settings.ground_z = 3.0f;
    }

    // The calls with their times relative to the press; where a value comes
    // from the random source only the fixed part of the call is shown.
    static std::vector<std::string> Outline(const AbilityRun& run) {
        std::vector<std::string> lines;
        for (const Call& c : run.calls) {
            std::string s;
            if (c.fn == "GenerateRandomFloatInRange") {
                s = c.fn + c.args.dump();
            } else if (c.fn == "GetOffsetFromCharInWorldCoords") {
                s = c.fn + "[" + c.args[0].dump() + ",_,_," + c.args[3].dump() + "]";
            } else if (c.fn == "GetGroundZFor3DCoord") {
                s = c.fn;
            } else if (c.fn == "AddExplosion") {
                json fixed = json::array();
                for (std::size_t i = 3; i < c.args.size(); ++i) {
                    fixed.push_back(c.args[i]);
                }
                s = c.fn + "[_,_,_," + fixed.dump().substr(1);
            } else {
                s = Show(c);
            }
            lines.push_back("+" + std::to_string(c.t - run.start_ms) + " " + s);
        }
        return lines;
    }

    // Blasts of the run by the time of their pass.
    static std::map<std::uint64_t, std::vector<Call>> BlastsByPass(const AbilityRun& run) {
        std::map<std::uint64_t, std::vector<Call>> passes;
        for (const Call& c : run.calls) {
            if (c.fn == "AddExplosion") {
                passes[c.t - run.start_ms].push_back(c);
            }
        }
        return passes;
    }
};

TEST_F(ExplosionRingTest, TwoPassesOnFourKorvaFollowTheStepsCallByCall) {
    SetKorva(4);
    HoldKey(kKeypad5, kPressMs, kPressMs + 990);
    RunUntil(kPressMs + 1200);

    AbilityRun run = RunOf(kKeypad5);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(run.start_ms, kPressMs);
    // One blast in a pass: two draws, the point, the ground there, the blast.
    auto blast = [](const std::string& t, const std::string& bound) {
        std::string b = "[-" + bound + "," + bound + "]";
        return std::vector<std::string>{
            t + " GenerateRandomFloatInRange" + b,
            t + " GenerateRandomFloatInRange" + b,
            t + " GetOffsetFromCharInWorldCoords[4097,_,_,1000.0]",
            t + " GetGroundZFor3DCoord",
            t + " AddExplosion[_,_,_,2,1.0,0,1,0.375]",
        };
    };
    std::vector<std::string> expected = {
        // Korva is only tested on entry.
        "+0 GetCharArmour[4097]->[4]",
        R"(+0 RequestAnims["PED"])",
        R"(+0 HaveAnimsLoaded["PED"]=true)",
        R"(+0 TaskPlayAnim[4097,"HANDSUP","PED",8.0,0,1,0,0,-1])",
        "+0 Wait[500]",
        "+528 GetCharArmour[4097]->[4]",
        "+528 GetKeyState[101]=-127",
        R"(+528 IsCharPlayingAnim[4097,"PED","HANDSUP"]=true)",
    };
    for (const std::string& s : blast("+528", "5.0")) {
        expected.push_back(s);
    }
    for (const char* s : {
             "+528 Wait[0]",
             "+561 GetCharArmour[4097]->[4]",
             "+561 GetPlayerMaxArmour[0]->[4]",
             "+561 AddArmourToChar[4097,-4]",
             "+561 AddArmourToChar[4097,2]",
             "+561 GetCharArmour[4097]->[2]",
             "+561 GetKeyState[101]=-127",
             R"(+561 IsCharPlayingAnim[4097,"PED","HANDSUP"]=true)",
         }) {
        expected.push_back(s);
    }
    for (const std::string& s : blast("+561", "6.0")) {
        expected.push_back(s);
    }
    for (
        const char* s : {
            "+561 Wait[0]",
            "+594 GetCharArmour[4097]->[2]",
            "+594 GetPlayerMaxArmour[0]->[4]",
            "+594 AddArmourToChar[4097,-4]",
            "+594 AddArmourToChar[4097,0]",
            // Out of korva: the message, and the hands taken down.
            "+594 GetCharArmour[4097]->[0]",
            R"(+594 PrintStringWithLiteralStringNow["STRING","You do not have enough korva!",1000,0])",
            R"(+594 HasCharAnimFinished[4097,"PED","HANDSUP"]=false)",
            "+594 ClearCharTasks[4097]",
            "+594 Wait[250]",
            "+858 GetKeyState[101]=-127",
            "+858 Wait[0]",
            "+891 GetKeyState[101]=-127",
            "+891 Wait[0]",
            "+924 GetKeyState[101]=-127",
            "+924 Wait[0]",
            "+957 GetKeyState[101]=-127",
            "+957 Wait[0]",
            "+990 GetKeyState[101]=1",
        }) {
        expected.push_back(s);
    }
    EXPECT_EQ(Outline(run), expected);
}

TEST_F(ExplosionRingTest, BlastsPerPassAndBoundsGrowWithTheSquareUpToTwentySeven) {
    SetKorva(100);
    // Held through pass 25: the key is found up at the top of pass 26.
    HoldKey(kKeypad5, kPressMs, kPressMs + PassAfterMs(26));
    RunUntil(kPressMs + PassAfterMs(40));

    AbilityRun run = RunOf(kKeypad5);
    ASSERT_TRUE(run.returned);
    auto passes = BlastsByPass(run);
    ASSERT_EQ(passes.size(), 25u);
    // Blasts per pass: one more for each of 10, 15, 20 and 25 that the high
    // bound exceeds; a bound of exactly 10.0 is not above 10.0.
    const std::map<int, std::size_t> blasts_in_pass = {{1, 1},  {6, 1},  {7, 2},  {11, 2},
                                                       {12, 3}, {16, 3}, {17, 4}, {21, 4},
                                                       {22, 5}, {23, 5}, {24, 5}, {25, 5}};
    for (int pass = 1; pass <= 25; ++pass) {
        ASSERT_EQ(passes.count(PassAfterMs(pass)), 1u) << "pass " << pass;
        const std::vector<Call>& blasts = passes[PassAfterMs(pass)];
        auto want = blasts_in_pass.find(pass);
        if (want != blasts_in_pass.end()) {
            EXPECT_EQ(blasts.size(), want->second) << "pass " << pass;
        }
    }
    // Every draw of a pass uses the pass's bounds, both offsets alike.
    for (const Call& c : run.calls) {
        if (c.fn != "GenerateRandomFloatInRange") {
            continue;
        }
        int pass = static_cast<int>((c.t - run.start_ms - kFirstPassAfterMs) / kFrameMs) + 1;
        double bound = std::min(5.0 + (pass - 1), 27.0);
        EXPECT_EQ(c.args, json::array({-bound, bound})) << "pass " << pass;
        EXPECT_GE(c.out[0].get<double>(), -bound);
        EXPECT_LE(c.out[0].get<double>(), bound);
    }
    // 2 korva for each of the 25 passes, and no regeneration meanwhile.
    EXPECT_EQ(KorvaLeft(run), 50u);
    EXPECT_EQ(Count(run.calls, "TimerB"), 0u);
    EXPECT_EQ(TextsSaying(kShortOfKorva), 0u);
    EXPECT_EQ(Count(run.calls, "ClearCharTasks"), 1u);
}

// Korva K at the press buys K / 2 passes; the message then ends the loop and
// the hands are taken down.
struct OutOfKorvaCase {
    std::uint32_t korva;
    std::size_t passes;
};

class RingOutOfKorvaTest : public ExplosionRingTest,
                           public ::testing::WithParamInterface<OutOfKorvaCase> {};

TEST_P(RingOutOfKorvaTest, MakesHalfTheKorvaInPassesThenShowsTheMessage) {
    const OutOfKorvaCase& k = GetParam();
    SetKorva(k.korva);
    HoldKey(kKeypad5, kPressMs, kPressMs + PassAfterMs(40));
    RunUntil(kPressMs + PassAfterMs(45));

    AbilityRun run = RunOf(kKeypad5);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(BlastsByPass(run).size(), k.passes);
    EXPECT_EQ(KorvaLeft(run), k.korva % 2);
    EXPECT_EQ(TextsSaying(kShortOfKorva), 1u);
    EXPECT_EQ(Count(run.calls, "ClearCharTasks"), 1u);
    // Held to the release.
    EXPECT_EQ(run.end_ms, kPressMs + PassAfterMs(40));
}

INSTANTIATE_TEST_SUITE_P(Korva, RingOutOfKorvaTest,
                         ::testing::Values(OutOfKorvaCase{2, 1}, OutOfKorvaCase{3, 1},
                                           OutOfKorvaCase{10, 5}, OutOfKorvaCase{11, 5},
                                           OutOfKorvaCase{29, 14}),
                         [](const auto& info) { return std::to_string(info.param.korva); });

TEST_F(ExplosionRingTest, RunningOutShowsTheMessageEvenWhenTheKeyGoesUpInThatFrame) {
    SetKorva(2);
    HoldKey(kKeypad5, kPressMs, kPressMs + PassAfterMs(2));
    RunUntil(kPressMs + PassAfterMs(20));

    AbilityRun run = RunOf(kKeypad5);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(BlastsByPass(run).size(), 1u);
    EXPECT_EQ(TextsSaying(kShortOfKorva), 1u);
}

// The key let go during the 500 ms: no blast and nothing spent; the hands are
// taken down, with a 250 ms pause, only if they are still up.
struct EarlyReleaseCase {
    const char* name;
    double hands_ms; // at the normal rate; the frame loop plays them twice as fast
    bool taken_down;
    std::uint64_t returns_after_ms;
};

class RingEarlyReleaseTest : public ExplosionRingTest,
                             public ::testing::WithParamInterface<EarlyReleaseCase> {};

TEST_P(RingEarlyReleaseTest, SetsOffNothingAndSpendsNothing) {
    const EarlyReleaseCase& e = GetParam();
    SetKorva(10);
    world().settings.anim_duration["PED/HANDSUP"] = e.hands_ms;
    HoldKey(kKeypad5, kPressMs, kPressMs + 198);
    RunUntil(kPressMs + 2000);

    AbilityRun run = RunOf(kKeypad5);
    ASSERT_TRUE(run.returned);
    EXPECT_TRUE(world().blasts.empty());
    EXPECT_EQ(Count(run.calls, "AddArmourToChar"), 0u);
    EXPECT_EQ(Count(run.calls, "GenerateRandomFloatInRange"), 0u);
    EXPECT_EQ(Count(run.calls, "ClearCharTasks"), e.taken_down ? 1u : 0u);
    EXPECT_EQ(Count(run.calls, "Wait") - 1, e.taken_down ? 1u : 0u); // besides Wait(500)
    EXPECT_EQ(run.end_ms - run.start_ms, e.returns_after_ms);
    EXPECT_TRUE(world().texts.size() == 1u); // the welcome only
}

INSTANTIATE_TEST_SUITE_P(
    Releases, RingEarlyReleaseTest,
    ::testing::Values(EarlyReleaseCase{"HandsStillUp", 600000.0, true, kFirstPassAfterMs + 264},
                      EarlyReleaseCase{"HandsAlreadyDown", 400.0, false, kFirstPassAfterMs}),
    [](const auto& info) { return std::string(info.param.name); });

// The hands coming down by themselves end the loop at the next top test, and
// are not taken down again; hands held still (speed 0.0) never come down.
struct HandsCase {
    const char* name;
    bool held_still;
    std::size_t passes;
    std::size_t clears;
    std::uint64_t returns_after_release_ms; // the 250 ms pause after a clear
};

class RingHandsTest : public ExplosionRingTest, public ::testing::WithParamInterface<HandsCase> {};

TEST_P(RingHandsTest, EndsWhenTheHandsComeDown) {
    const HandsCase& h = GetParam();
    SetKorva(100);
    // At twice the rate the hands are up for 600 ms: three passes.
    world().settings.anim_duration["PED/HANDSUP"] = 1200.0;
    if (h.held_still) {
        timeline().At(kPressMs + kFrameMs, "the hands freeze", [](sim::World& w, std::uint64_t) {
            w.player_char().anim_speeds.Set("PED", "HANDSUP", 0.0f);
        });
    }
    HoldKey(kKeypad5, kPressMs, kPressMs + PassAfterMs(11));
    RunUntil(kPressMs + PassAfterMs(20));

    AbilityRun run = RunOf(kKeypad5);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(BlastsByPass(run).size(), h.passes);
    EXPECT_EQ(Count(run.calls, "ClearCharTasks"), h.clears);
    EXPECT_EQ(run.end_ms, kPressMs + PassAfterMs(11) + h.returns_after_release_ms);
}

INSTANTIATE_TEST_SUITE_P(Hands, RingHandsTest,
                         ::testing::Values(HandsCase{"ComeDownByThemselves", false, 3, 0, 0},
                                           HandsCase{"HeldStill", true, 10, 1, 264}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExplosionRingTest, EveryBlastLiesOneAndAHalfBelowTheGroundAtItsPoint) {
    SetKorva(100);
    // Three heights around the character, so a blast at the wrong point or
    // at the character's own height shows.
    world().settings.ground_areas.push_back({100.0f, 100.0f, 200.0f, 300.0f, -7.25f});
    world().settings.ground_areas.push_back({80.0f, 190.0f, 95.0f, 215.0f, 12.5f});
    HoldKey(kKeypad5, kPressMs, kPressMs + PassAfterMs(26));
    RunUntil(kPressMs + PassAfterMs(40));

    auto ground_at = [](float x, float y) {
        if (x >= 80.0f && x <= 95.0f && y >= 190.0f && y <= 215.0f) {
            return 12.5f;
        }
        if (x >= 100.0f && x <= 200.0f && y >= 100.0f && y <= 300.0f) {
            return -7.25f;
        }
        return 3.0f;
    };
    AbilityRun run = RunOf(kKeypad5);
    ASSERT_TRUE(run.returned);
    std::map<float, int> heights;
    std::size_t blasts = 0;
    const double s = std::sin(30.0 * std::numbers::pi / 180.0);
    const double co = std::cos(30.0 * std::numbers::pi / 180.0);
    for (std::size_t i = 0; i + 4 < run.calls.size(); ++i) {
        if (run.calls[i + 4].fn != "AddExplosion") {
            continue;
        }
        ++blasts;
        const Call& first = run.calls[i];
        const Call& second = run.calls[i + 1];
        const Call& offset = run.calls[i + 2];
        const Call& ground = run.calls[i + 3];
        const Call& boom = run.calls[i + 4];
        ASSERT_EQ(first.fn, "GenerateRandomFloatInRange");
        ASSERT_EQ(second.fn, "GenerateRandomFloatInRange");
        // The point at (first, second, 1000.0) from the character, turned by
        // its heading: +y ahead, +x to the right, anticlockwise headings.
        ASSERT_EQ(offset.args, json::array({kPlayerChar, first.out[0], second.out[0], 1000.0}));
        double ox = first.out[0];
        double oy = second.out[0];
        float x = offset.out[0];
        float y = offset.out[1];
        EXPECT_NEAR(x, 100.0 + ox * co - oy * s, 1e-3);
        EXPECT_NEAR(y, 200.0 + ox * s + oy * co, 1e-3);
        EXPECT_EQ(offset.out[2].get<float>(), 1010.0f);
        ASSERT_EQ(ground.fn, "GetGroundZFor3DCoord");
        EXPECT_EQ(ground.args, offset.out);
        float g = ground.out[0];
        EXPECT_EQ(g, ground_at(x, y));
        EXPECT_EQ(boom.args[0].get<float>(), x);
        EXPECT_EQ(boom.args[1].get<float>(), y);
        EXPECT_EQ(boom.args[2].get<float>(), g - 1.5f);
        ++heights[g];
    }
    // 25 passes: six of one blast, five each of two, three and four, and
    // four of five.
    EXPECT_EQ(blasts, 71u);
    EXPECT_EQ(blasts, world().blasts.size());
    EXPECT_EQ(heights.size(), 3u) << "the blasts should cover all three heights";
}

} // namespace
} // namespace korva_test
