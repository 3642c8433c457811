// The ability dispatch and the steps the abilities share: the keys in their
// fixed order, the key-held test on raw key states, one activation per
// press, the exit when korva is short, loading and playing an animation and
// waiting for its end, and the frame loop held while an ability runs.

#include "support/AbilityFixture.h"

#include <algorithm>
#include <cstdio>

namespace korva_test {
namespace {

using AbilityDispatchTest = AbilityTest;

std::vector<int> KeysTested(const std::vector<Call>& calls) {
    std::vector<int> keys;
    for (const Call& c : calls) {
        if (c.fn == "GetKeyState") {
            keys.push_back(c.args[0].get<int>());
        }
    }
    return keys;
}

TEST_F(AbilityDispatchTest, TestsEveryKeyOnceAFrameInTableOrder) {
    RunUntil(kPressMs + 2 * kFrameMs);
    for (std::uint64_t t : {kPressMs, kPressMs + kFrameMs}) {
        EXPECT_EQ(KeysTested(Between(t, t + kFrameMs)), kAbilityKeys) << "frame at " << t;
    }
}

// A key is held when the upper byte of its 16-bit state is all ones,
// whatever the low byte (the toggle state) says.
struct KeyStateCase {
    std::uint16_t state;
    bool held;
};

class KeyHeldTest : public AbilityTest, public ::testing::WithParamInterface<KeyStateCase> {};

TEST_P(KeyHeldTest, HeldOnlyWithTheUpperByteAllOnes) {
    const KeyStateCase& k = GetParam();
    SetKorva(0); // a ring found held only shows its message
    SetKeyStateAt(timeline(), kPressMs, kKeypad5, k.state);
    SetKeyStateAt(timeline(), kPressMs + 3 * kFrameMs, kKeypad5, 0);
    RunUntil(kPressMs + 5 * kFrameMs);

    std::vector<Call> frame = Between(kPressMs, kPressMs + kFrameMs);
    auto test = std::find_if(frame.begin(), frame.end(),
                             [](const Call& c) { return Is(c, "GetKeyState", kKeypad5); });
    ASSERT_NE(test, frame.end());
    ASSERT_NE(test + 1, frame.end());
    // The trace shows the state as a signed 16-bit number.
    EXPECT_EQ(test->ret, static_cast<std::int16_t>(k.state));
    EXPECT_EQ((test + 1)->fn, k.held ? "GetCharArmour" : "GetKeyState");
    EXPECT_EQ(TextsSaying(kShortOfKorva), k.held ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(States, KeyHeldTest,
                         ::testing::Values(
                             // Down, as a press leaves it, with and without the toggle bit.
                             KeyStateCase{0xFF80, true}, KeyStateCase{0xFF81, true},
                             KeyStateCase{0xFF00, true}, KeyStateCase{0xFFFF, true},
                             KeyStateCase{0xFF7F, true},
                             // Only the top bit, or only the toggle bit, or a byte short of
                             // all ones.
                             KeyStateCase{0x8000, false}, KeyStateCase{0x8001, false},
                             KeyStateCase{0x0001, false}, KeyStateCase{0x0000, false},
                             KeyStateCase{0xFE80, false}, KeyStateCase{0x7F80, false},
                             KeyStateCase{0xFEFF, false}, KeyStateCase{0x00FF, false}),
                         [](const auto& info) {
                             char name[8];
                             std::snprintf(name, sizeof name, "x%04X", info.param.state);
                             return std::string(name);
                         });

TEST_F(AbilityDispatchTest, RingAndSlamHeldTogetherRunInOrderWithinOneDispatch) {
    SetKorva(100);
    world().settings.anim_duration["PED/HANDSUP"] = 600000.0;
    PressKeyAt(timeline(), kPressMs, kKeypad9);
    PressKeyAt(timeline(), kPressMs, kKeypad5);
    ReleaseKeyAt(timeline(), kPressMs + 627, kKeypad5); // after three passes
    ReleaseKeyAt(timeline(), kPressMs + 2000, kKeypad9);
    RunUntil(kPressMs + 4000);

    AbilityRun ring = RunOf(kKeypad5);
    AbilityRun slam = RunOf(kKeypad9);
    ASSERT_TRUE(ring.returned);
    ASSERT_TRUE(slam.returned);
    EXPECT_EQ(ring.start_ms, kPressMs);
    // The ring's last call is its key found up; the dispatch's test of
    // keypad 9 comes next, and the slam right after it.
    EXPECT_EQ(Show(ring.calls.back()), "GetKeyState[101]=1");
    EXPECT_EQ(slam.first_seq, ring.calls.back().seq + 2);
    EXPECT_EQ(slam.start_ms, ring.end_ms);
    // All within the frame loop's one pass: no new frame began.
    EXPECT_EQ(Count(Between(kPressMs + 1, slam.end_ms + 1), "GetPlayerId"), 0u);
    ASSERT_EQ(world().blasts.size(), 3u + 2u);
    EXPECT_EQ(world().blasts[2].kind, 2);
    EXPECT_EQ(world().blasts[3].kind, 6);
}

TEST_F(AbilityDispatchTest, SlamLetGoWhileTheRingRunsDoesNotFollow) {
    SetKorva(100);
    world().settings.anim_duration["PED/HANDSUP"] = 600000.0;
    HoldKey(kKeypad9, kPressMs, kPressMs + 300);
    HoldKey(kKeypad5, kPressMs, kPressMs + 627);
    RunUntil(kPressMs + 3000);

    ASSERT_TRUE(RunOf(kKeypad5).returned);
    EXPECT_FALSE(RunOf(kKeypad9).found);
    EXPECT_EQ(world().blasts.size(), 3u);
}

// Keypad 2 and keypad 5 go down in the same frame: the ring runs first,
// whichever went down first.
class SameFrameTest : public AbilityTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SameFrameTest, RingRunsBeforeTheWantedLevelReduction) {
    bool two_first = GetParam();
    SetKorva(200);
    world().player.wanted_level = 1;
    world().settings.anim_duration["PED/HANDSUP"] = 600000.0;
    int first = two_first ? kKeypad2 : kKeypad5;
    int second = two_first ? kKeypad5 : kKeypad2;
    PressKeyAt(timeline(), kPressMs, first);
    PressKeyAt(timeline(), kPressMs, second);
    ReleaseKeyAt(timeline(), kPressMs + 594, kKeypad5); // after two passes
    ReleaseKeyAt(timeline(), kPressMs + 1500, kKeypad2);
    RunUntil(kPressMs + 3000);

    AbilityRun ring = RunOf(kKeypad5);
    AbilityRun wanted = RunOf(kKeypad2);
    ASSERT_TRUE(ring.returned);
    ASSERT_TRUE(wanted.returned);
    EXPECT_EQ(ring.start_ms, kPressMs);
    EXPECT_EQ(wanted.start_ms, ring.end_ms);
    EXPECT_GT(wanted.first_seq, ring.calls.back().seq);
    EXPECT_EQ(Count(Between(kPressMs + 1, wanted.end_ms + 1), "GetPlayerId"), 0u);
    EXPECT_EQ(world().blasts.size(), 2u);
    EXPECT_EQ(world().player.wanted_level, 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, SameFrameTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "TwoWentDownFirst" : "FiveWentDownFirst");
});

// Short of korva: one message, then only the wait for the release; nothing
// spent, no animation. A new press shows the message again.
struct ShortCase {
    const char* name;
    int key;
    bool aimed;
    std::uint32_t korva;
    std::vector<std::string> before_the_test; // calls ahead of the korva test
};

class ShortOfKorvaTest : public AbilityTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortOfKorvaTest, ShowsOneMessageAndWaitsForTheRelease) {
    const ShortCase& s = GetParam();
    SetKorva(s.korva);
    world().player.targetting = s.aimed;
    world().player.wanted_level = 2;
    HoldKey(s.key, kPressMs, kPressMs + 10 * kFrameMs);
    HoldKey(s.key, kPressMs + 20 * kFrameMs, kPressMs + 21 * kFrameMs);
    RunUntil(kPressMs + 30 * kFrameMs);

    for (std::uint64_t from : {kPressMs, kPressMs + kFrameMs}) {
        AbilityRun run = RunOf(s.key, from);
        ASSERT_TRUE(run.returned);
        std::vector<std::string> expected = s.before_the_test;
        expected.push_back("GetCharArmour[4097]->[" + std::to_string(s.korva) + "]");
        expected.push_back(
            R"(PrintStringWithLiteralStringNow["STRING","You do not have enough korva!",1000,0])");
        ASSERT_GE(run.calls.size(), expected.size() + 1);
        std::vector<std::string> shown = Shows(run.calls);
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + expected.size()),
                  expected);
        // Then only the wait for the release.
        for (std::size_t i = expected.size(); i < run.calls.size(); ++i) {
            EXPECT_TRUE(Is(run.calls[i], "GetKeyState", s.key) || run.calls[i].fn == "Wait")
                << Show(run.calls[i]);
        }
    }
    EXPECT_EQ(RunOf(s.key).end_ms, kPressMs + 10 * kFrameMs);
    EXPECT_EQ(RunOf(s.key, kPressMs + kFrameMs).start_ms, kPressMs + 20 * kFrameMs);
    EXPECT_EQ(TextsSaying(kShortOfKorva), 2u);
    EXPECT_TRUE(world().blasts.empty());
    EXPECT_EQ(world().player_char().armour, s.korva);
    EXPECT_EQ(world().player.wanted_level, 2);
}

const std::vector<std::string> kAimedAsked = {"IsPlayerTargettingAnything[0]=true"};
const std::vector<std::string> kPlainAsked = {"IsPlayerTargettingAnything[0]=false"};

INSTANTIATE_TEST_SUITE_P(
    Abilities, ShortOfKorvaTest,
    ::testing::Values(
        ShortCase{"RingWithOne", kKeypad5, false, 1, {}},
        ShortCase{"RingWithNone", kKeypad5, false, 0, {}},
        ShortCase{"PlainSlamWith24", kKeypad9, false, 24, kPlainAsked},
        // Aimed and short: no plain slam in its place.
        ShortCase{"AimedSlamWith25", kKeypad9, true, 25, kAimedAsked},
        ShortCase{"AimedSlamWith49", kKeypad9, true, 49, kAimedAsked},
        ShortCase{"PlainPunchWith14", kKeypad7, false, 14, kPlainAsked},
        ShortCase{"AimedPunchWith20", kKeypad7, true, 20, kAimedAsked},
        ShortCase{"AimedPunchWith29", kKeypad7, true, 29, kAimedAsked},
        ShortCase{"WantedLevelWith99", kKeypad2, false, 99, {"IsWantedLevelGreater[0,0]=true"}}),
    [](const auto& info) { return std::string(info.param.name); });

// PlayAnimNow waits for the group as long as it takes, and not at all when
// it is loaded at once.
struct LoadCase {
    std::uint32_t delay_ms;
    std::uint64_t plays_after_ms;
};

class AnimLoadTest : public AbilityTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(AnimLoadTest, StartsTheAnimationInTheFirstFrameTheGroupIsLoaded) {
    const LoadCase& l = GetParam();
    SetKorva(25);
    world().settings.anim_load_delay_by_group["MELEE_PLAYER_GROUND"] = l.delay_ms;
    HoldKey(kKeypad9, kPressMs, kPressMs + kFrameMs);
    RunUntil(kPressMs + l.plays_after_ms + 3000);

    AbilityRun run = RunOf(kKeypad9);
    ASSERT_TRUE(run.returned);
    std::vector<Call> loading;
    for (const Call& c : run.calls) {
        if (c.fn == "TaskPlayAnim") {
            EXPECT_EQ(c.t, kPressMs + l.plays_after_ms);
            break;
        }
        if (c.fn == "HaveAnimsLoaded" || c.fn == "Wait") {
            loading.push_back(c);
        }
    }
    // Asked, then a frame's wait while it is not loaded, until it is.
    std::size_t frames = l.plays_after_ms / kFrameMs;
    ASSERT_EQ(loading.size(), 2 * frames + 1);
    for (std::size_t i = 0; i < frames; ++i) {
        EXPECT_EQ(Show(loading[2 * i]), R"(HaveAnimsLoaded["MELEE_PLAYER_GROUND"]=false)");
        EXPECT_EQ(Show(loading[2 * i + 1]), "Wait[0]");
    }
    EXPECT_EQ(Show(loading.back()), R"(HaveAnimsLoaded["MELEE_PLAYER_GROUND"]=true)");
    EXPECT_EQ(Count(run.calls, "RequestAnims"), 1u);
    EXPECT_EQ(world().blasts.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Delays, AnimLoadTest,
                         ::testing::Values(LoadCase{0, 0}, LoadCase{33, 33}, LoadCase{200, 231},
                                           LoadCase{5000, 5016}),
                         [](const auto& info) { return std::to_string(info.param.delay_ms); });

// WaitAnimEnd: at once when the animation has finished, else a frame at a
// time until it finishes or TimerA reads 2000 or more.
struct AnimEndCase {
    const char* name;
    std::uint32_t frame_ms;
    double slam_ms; // at the normal rate; the frame loop plays it twice as fast
    std::size_t frames_waited;
    std::uint32_t last_timer; // what TimerA read last; 0: never read
};

class AnimEndTest : public AbilityTest, public ::testing::WithParamInterface<AnimEndCase> {};

TEST_P(AnimEndTest, WaitsForTheEndAtMostTwoSeconds) {
    const AnimEndCase& e = GetParam();
    sim::HostOptions options;
    options.frame_ms = e.frame_ms;
    MakeHost(options);
    world().settings.fire_burn_ms = 0;
    SetKorva(25);
    world().settings.anim_duration["MELEE_PLAYER_GROUND/GROUND_ATTACK_C"] = e.slam_ms;
    std::uint64_t press_ms = FrameAt(kPressMs, e.frame_ms);
    HoldKey(kKeypad9, press_ms, press_ms + e.frame_ms);
    RunUntil(press_ms + 4000);

    AbilityRun run = RunOf(kKeypad9);
    ASSERT_TRUE(run.returned);
    auto reset = std::find_if(run.calls.begin(), run.calls.end(),
                              [](const Call& c) { return c.fn == "SetTimerA"; });
    ASSERT_NE(reset, run.calls.end());
    EXPECT_EQ(Show(*reset), "SetTimerA[0]");
    std::vector<Call> rest(reset + 1, run.calls.end());
    // The key is already up: the wait for the release is one test.
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(Show(rest.back()), "GetKeyState[105]=1");
    rest.pop_back();
    EXPECT_EQ(Count(rest, "Wait"), e.frames_waited);
    std::uint32_t last_timer = 0;
    for (const Call& c : rest) {
        if (c.fn == "TimerA") {
            last_timer = c.ret.get<std::uint32_t>();
            EXPECT_TRUE(last_timer < 2000 || &c == &rest.back()) << "went on past " << last_timer;
        }
    }
    EXPECT_EQ(last_timer, e.last_timer);
    // The blasts went off either way.
    EXPECT_EQ(world().blasts.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, AnimEndTest,
    ::testing::Values(AnimEndCase{"AlreadyFinished", 33, 100.0, 0, 0},
                      AnimEndCase{"FinishesTwoFramesLater", 33, 1400.0, 2, 33},
                      AnimEndCase{"NeverFinishes", 33, 1e9, 61, 2013},
                      // With 40 ms frames TimerA reads exactly 2000: that is enough.
                      AnimEndCase{"NeverFinishesExactlyTwoSeconds", 40, 1e9, 50, 2000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AbilityDispatchTest, FrameLoopIsHeldWhileAnAbilityRunsAndCatchesUpNoTicks) {
    SetKorva(50, 100);
    HoldKey(kKeypad9, kPressMs, kPressMs + 3000);
    RunUntil(kPressMs + 5000);

    AbilityRun run = RunOf(kKeypad9);
    ASSERT_TRUE(run.returned);
    EXPECT_GE(run.end_ms, kPressMs + 3000);
    // From the press to the return: no refresh of the player, no tick, no
    // animation boost, no jump boost, no other key.
    for (const char* fn : {"GetPlayerId", "GetPlayerChar", "IsPlayerPlaying", "TimerB",
                           "GenerateRandomIntInRange", "SetCharAnimSpeed", "IsCharInAir"}) {
        EXPECT_EQ(Count(run.calls, fn), 0u) << fn;
    }
    for (const Call& c : run.calls) {
        EXPECT_FALSE(c.fn == "GetKeyState" && c.args[0] != kKeypad9) << Show(c);
    }
    // Back in the frame loop: one grant in the next frame for the seconds
    // missed, and the next one a second later.
    std::vector<Call> after = Between(run.end_ms + 1, run.end_ms + 1 + 1000);
    EXPECT_EQ(Count(after, "GenerateRandomIntInRange"), 1u);
    std::vector<Call> next_frame = Between(run.end_ms + 1, run.end_ms + 1 + kFrameMs);
    EXPECT_EQ(Count(next_frame, "GetPlayerId"), 1u);
    EXPECT_EQ(Count(next_frame, "GenerateRandomIntInRange"), 1u);
}

} // namespace
} // namespace korva_test
