// The wanted-level reduction on keypad 2: one star less for 100 korva, or a
// message when the player is not wanted.

#include "support/AbilityFixture.h"

#include <algorithm>

namespace korva_test {
namespace {

// Both helpers take a finished run and read the calls recorded in it, so the tests below check
// what the ability asked and did as well as the level it left.
class WantedLevelTest : public AbilityTest {
  protected:
    // The thresholds the ability asked about after its 250 ms delay.
    static std::vector<int> Ladder(const AbilityRun& run) {
        std::vector<int> asked;
        for (const Call& c : run.calls) {
            // The strict comparison drops the first query, the one against 0 made at the moment of
            // the press. That query only decides whether the player is wanted at all, and counting
            // it would put a stray 0 at the head of every ladder.
            if (c.fn == "IsWantedLevelGreater" && c.t > run.start_ms) {
                asked.push_back(c.args[1].get<int>());
            }
        }
        return asked;
    }

    // Unlike Ladder this looks at the whole run, the press itself included, and keeps the calls in
    // the order they were made.
    static std::vector<Call> Only(const AbilityRun& run, const std::string& fn) {
        std::vector<Call> out;
        for (const Call& c : run.calls) {
            if (c.fn == fn) {
                out.push_back(c);
            }
        }
        return out;
    }
};

TEST_F(WantedLevelTest, LowersThreeStarsToTwoCallByCall) {
    SetKorva(100);
    world().player.wanted_level = 3;
    // At twice its rate (the frame loop's boost) the gesture plays 330 ms.
    world().settings.anim_duration["PED/FUCK_U"] = 660.0;
    // The release falls on the frame where the gesture ends, so one GetKeyState closes the run and
    // no Wait follows it.
    HoldKey(kKeypad2, kPressMs, kPressMs + 330);
    RunUntil(kPressMs + 1000);

    AbilityRun run = RunOf(kKeypad2);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(run.start_ms, kPressMs);
    // The stamps are milliseconds since the press, and frames come 33 ms apart. The 250 ms wait
    // therefore ends at +264: seven frames make 231, which is too early, and eight make 264. The
    // timer is set to 0 there and reads 33 one frame later.
    std::vector<std::string> expected = {
        "+0 IsWantedLevelGreater[0,0]=true",
        "+0 GetCharArmour[4097]->[100]",
        "+0 GetCharArmour[4097]->[100]",
        "+0 GetPlayerMaxArmour[0]->[100]",
        "+0 AddArmourToChar[4097,-100]",
        "+0 AddArmourToChar[4097,0]",
        R"(+0 RequestAnims["PED"])",
        R"(+0 HaveAnimsLoaded["PED"]=true)",
        R"(+0 TaskPlayAnim[4097,"FUCK_U","PED",8.0,0,1,0,0,-1])",
        "+0 Wait[250]",
        "+264 IsWantedLevelGreater[0,5]=false",
        "+264 IsWantedLevelGreater[0,4]=false",
        "+264 IsWantedLevelGreater[0,3]=false",
        "+264 IsWantedLevelGreater[0,2]=true",
        "+264 AlterWantedLevel[0,2]",
        "+264 ApplyWantedLevelChangeNow[0]",
        "+264 SetTimerA[0]",
        R"(+264 HasCharAnimFinished[4097,"PED","FUCK_U"]=false)",
        "+264 TimerA[]=0",
        "+264 Wait[0]",
        R"(+297 HasCharAnimFinished[4097,"PED","FUCK_U"]=false)",
        "+297 TimerA[]=33",
        "+297 Wait[0]",
        R"(+330 HasCharAnimFinished[4097,"PED","FUCK_U"]=true)",
        "+330 GetKeyState[98]=1",
    };
    EXPECT_EQ(Timed(run), expected);
    EXPECT_EQ(world().player.wanted_level, 2);
}

// The ladder asks "greater than 5?", then 4 and so on down, and stops at the first yes; that
// threshold becomes the new level. At level 3 the answers for 5, 4 and 3 are no and for 2 yes, so
// the level is set to 2. At 1000 the first answer is already yes, which gives 5 and not 999.
struct LadderCase {
    std::int32_t level;
    std::vector<int> asked; // thresholds, in the order asked
    std::int32_t altered_to;
};

class WantedLadderTest : public WantedLevelTest,
                         public ::testing::WithParamInterface<LadderCase> {};

TEST_P(WantedLadderTest, LowersTheLevelByOneFromAtMostSix) {
    const LadderCase& l = GetParam();
    SetKorva(100);
    world().player.wanted_level = l.level;
    HoldKey(kKeypad2, kPressMs, kPressMs + 66);
    RunUntil(kPressMs + 3000);

    AbilityRun run = RunOf(kKeypad2);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(Ladder(run), l.asked);
    std::vector<Call> alter = Only(run, "AlterWantedLevel");
    // Fatal on failure, because alter[0] is read next and the search below relies on finding the
    // call.
    ASSERT_EQ(alter.size(), 1u);
    EXPECT_EQ(alter[0].args[1], l.altered_to);
    // Applied at once, by the call right after.
    auto at = std::find_if(run.calls.begin(), run.calls.end(),
                           [](const Call& c) { return c.fn == "AlterWantedLevel"; });
    // The call was found, so at + 1 is valid to form but may be the end; this must hold before it
    // is dereferenced.
    ASSERT_NE(at + 1, run.calls.end());
    EXPECT_EQ(Show(*(at + 1)), "ApplyWantedLevelChangeNow[0]");
    EXPECT_EQ(world().player.wanted_level, l.altered_to);
    // The price is the same 100 at every level, even where the drop is from 1000 to 5.
    EXPECT_EQ(KorvaLeft(run), 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, WantedLadderTest,
                         ::testing::Values(LadderCase{1, {5, 4, 3, 2, 1, 0}, 0},
                                           LadderCase{2, {5, 4, 3, 2, 1}, 1},
                                           LadderCase{3, {5, 4, 3, 2}, 2},
                                           LadderCase{4, {5, 4, 3}, 3}, LadderCase{5, {5, 4}, 4},
                                           LadderCase{6, {5}, 5},
                                           // Above six counts as six.
                                           LadderCase{7, {5}, 5}, LadderCase{1000, {5}, 5}),
                         [](const auto& info) { return std::to_string(info.param.level); });

// Not wanted: only the message, whatever the korva, and the key is waited
// for as usual.
class NotWantedTest : public WantedLevelTest,
                      public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(NotWantedTest, ShowsOnlyTheNotNeededMessageAndSpendsNothing) {
    SetKorva(GetParam());
    world().player.wanted_level = 0;
    HoldKey(kKeypad2, kPressMs, kPressMs + 10 * kFrameMs);
    RunUntil(kPressMs + 20 * kFrameMs);

    AbilityRun run = RunOf(kKeypad2);
    ASSERT_TRUE(run.returned);
    // The gate query, the message and at least one call of the wait for the key; the first two are
    // indexed below.
    ASSERT_GE(run.calls.size(), 3u);
    EXPECT_EQ(Show(run.calls[0]), "IsWantedLevelGreater[0,0]=false");
    EXPECT_EQ(
        Show(run.calls[1]),
        R"(PrintStringWithLiteralStringNow["STRING","You do not need use that at this moment!",1000,0])");
    // Then only the wait for the release.
    for (std::size_t i = 2; i < run.calls.size(); ++i) {
        EXPECT_TRUE(run.calls[i].fn == "GetKeyState" || run.calls[i].fn == "Wait")
            << Show(run.calls[i]);
    }
    // The run lasts exactly as long as the key is held, although the message is its only effect.
    EXPECT_EQ(run.end_ms, kPressMs + 10 * kFrameMs);
    EXPECT_EQ(TextsSaying(kNotNeeded), 1u);
    // With 99 or 0 korva this shows that the wanted check comes before the price check: a player
    // who is not wanted is never told he is short.
    EXPECT_EQ(TextsSaying(kShortOfKorva), 0u);
    // Korva is kept as the character's armour, so unchanged armour means nothing was spent.
    EXPECT_EQ(world().player_char().armour, GetParam());
}

// The exact price, more than the price, one short of it, and nothing.
INSTANTIATE_TEST_SUITE_P(Korva, NotWantedTest, ::testing::Values(100u, 150u, 99u, 0u),
                         [](const auto& info) { return std::to_string(info.param); });

// The level is read after the delay, not at the press.
struct ChangeCase {
    const char* name;
    // Counted from the press. At 33 the group, which needs 100 ms, is still loading; at 200 it has
    // loaded and the 250 ms delay is running.
    std::uint64_t change_after_ms;
    std::int32_t new_level;
    std::vector<int> asked;
};

class WantedChangeTest : public WantedLevelTest,
                         public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(WantedChangeTest, LowersTheLevelThatHoldsAfterTheDelay) {
    const ChangeCase& k = GetParam();
    SetKorva(100);
    // A level read at the press would give the ladder 5, 4, 3, 2, 1, which no case expects, so
    // each case fails if the reading moves there.
    world().player.wanted_level = 2;
    // The group loads in 100 ms, so the level can change before the
    // animation starts as well as during the 250 ms after it.
    world().settings.anim_load_delay_by_group["PED"] = 100;
    SetWantedLevelAt(timeline(), kPressMs + k.change_after_ms, k.new_level);
    HoldKey(kKeypad2, kPressMs, kPressMs + 66);
    RunUntil(kPressMs + 3000);

    AbilityRun run = RunOf(kKeypad2);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(Ladder(run), k.asked);
    // Paid and played in every case.
    EXPECT_EQ(KorvaLeft(run), 0u);
    EXPECT_EQ(Count(run.calls, "TaskPlayAnim"), 1u);
    EXPECT_EQ(Count(run.calls, "SetTimerA"), 1u);
    // Levels 1 and 0 ask the same six thresholds and differ only in the answer to the last, so the
    // ladder alone cannot tell them apart; the calls that follow do.
    if (k.new_level > 0) {
        std::vector<Call> alter = Only(run, "AlterWantedLevel");
        ASSERT_EQ(alter.size(), 1u);
        EXPECT_EQ(alter[0].args[1], k.new_level - 1);
        EXPECT_EQ(world().player.wanted_level, k.new_level - 1);
    } else {
        // Gone by itself: the level is left alone rather than set to -1.
        EXPECT_EQ(Count(run.calls, "AlterWantedLevel"), 0u);
        EXPECT_EQ(Count(run.calls, "ApplyWantedLevelChangeNow"), 0u);
        EXPECT_EQ(world().player.wanted_level, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WantedChangeTest,
    ::testing::Values(ChangeCase{"RisesWhileTheGroupLoads", 33, 4, {5, 4, 3}},
                      ChangeCase{"RisesDuringTheDelay", 200, 4, {5, 4, 3}},
                      ChangeCase{"FallsDuringTheDelay", 200, 1, {5, 4, 3, 2, 1, 0}},
                      ChangeCase{"GoneWhileTheGroupLoads", 33, 0, {5, 4, 3, 2, 1, 0}},
                      ChangeCase{"GoneDuringTheDelay", 200, 0, {5, 4, 3, 2, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WantedLevelTest, HoldingTheKeyLowersOnceAndEachStarNeedsANewPress) {
    // Exactly the price of two presses.
    SetKorva(200);
    world().player.wanted_level = 4;
    HoldKey(kKeypad2, kPressMs, kPressMs + 100 * kFrameMs);
    HoldKey(kKeypad2, kPressMs + 110 * kFrameMs, kPressMs + 112 * kFrameMs);
    RunUntil(kPressMs + 100 * kFrameMs);
    // The key has been down for 100 frames by now, far longer than the gesture's delay, and still
    // only one star is gone.
    EXPECT_EQ(world().player.wanted_level, 3);
    RunUntil(kPressMs + 150 * kFrameMs);
    EXPECT_EQ(world().player.wanted_level, 2);

    EXPECT_EQ(RunOf(kKeypad2).end_ms, kPressMs + 100 * kFrameMs);
    // Searching from one frame after the first press passes over the first run and finds the one
    // that starts at frame 110.
    AbilityRun second = RunOf(kKeypad2, kPressMs + kFrameMs);
    EXPECT_EQ(second.start_ms, kPressMs + 110 * kFrameMs);
    // One payment makes two of these calls, -100 and then 0, as in the call-by-call test, so two
    // here means a single charge.
    EXPECT_EQ(Count(second.calls, "AddArmourToChar"), 2u); // another 100 spent
    EXPECT_EQ(TextsSaying(kShortOfKorva), 0u);
}

} // namespace
} // namespace korva_test
