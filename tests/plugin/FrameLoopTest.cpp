// The script entry and the frame loop, driven through the stand-in host:
// every path a frame can take, the latches across deaths, arrests, loss of
// control and cars, the waits of the one-time steps, and the regeneration
// tick as the frame loop calls it.

#include "support/HostFixture.h"
#include "support/Scripting.h"

#include "engine/AnswerSource.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korva_test {
namespace {

constexpr std::uint32_t kPlayerChar = sim::kFirstCharHandle; // 4097
constexpr std::uint32_t kFirstCar = sim::kFirstCarHandle;    // 8193
// With the world's default fire of 3000 ms, started in the first frame at
// 10032, the character is seen no longer burning in the frame at 13035.
constexpr std::uint64_t kFireOutMs = 13035;

// A call's trace line without its seq member: a sequence written this way
// stays readable and does not shift when one call more or less comes before.
std::string WithoutSeq(const std::string& line) {
    std::size_t comma = line.find(',');
    return "{" + line.substr(comma + 1);
}

// The calls as expected lines: each call's line without its seq, except that
// a run of SetCharAnimSpeed calls of one group, character, speed and time is
// one line "SetCharAnimSpeed GROUP xN". The animation tables are checked by
// their own tests; here only their place and size in the frame matter.
std::vector<std::string> Render(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < calls.size()) {
        const Call& c = calls[i];
        if (c.fn != "SetCharAnimSpeed") {
            out.push_back(WithoutSeq(c.line));
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < calls.size() && calls[j].fn == "SetCharAnimSpeed" &&
               calls[j].args[0] == c.args[0] && calls[j].args[1] == c.args[1] &&
               calls[j].args[3] == c.args[3] && calls[j].t == c.t) {
            ++j;
        }
        out.push_back("SetCharAnimSpeed " + c.args[1].get<std::string>() + " x" +
                      std::to_string(j - i) + " t=" + std::to_string(c.t) +
                      " char=" + c.args[0].dump() + " speed=" + c.args[3].dump());
        i = j;
    }
    return out;
}

std::string Line(std::uint64_t t, const std::string& rest) {
    return "{\"t\":" + std::to_string(t) + ",\"fn\":" + rest + "}";
}

std::string AnimRun(const std::string& group, int n, std::uint64_t t) {
    return "SetCharAnimSpeed " + group + " x" + std::to_string(n) + " t=" + std::to_string(t) +
           " char=4097 speed=2.0";
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The player tests of steps 1 to 6 of a frame in which everything passes.
std::vector<std::string> PlayerTests(std::uint64_t t) {
    return {
        Line(t, R"("GetPlayerId","args":[],"ret":0)"),
        Line(t, R"("IsPlayerPlaying","args":[0],"ret":true)"),
        Line(t, R"("PlayerHasChar","args":[0],"ret":true)"),
        Line(t, R"("GetPlayerChar","args":[0],"out":[4097])"),
        Line(t, R"("IsPlayerDead","args":[0],"ret":false)"),
        Line(t, R"("IsPlayerBeingArrested","args":[],"ret":false)"),
        Line(t, R"("IsPlayerControlOn","args":[0],"ret":true)"),
    };
}

// Steps 10 to 16 of an on-foot frame on the ground with no key held and no
// jump: both animation boosts, the seven keys, the jump tests, Wait(0).
std::vector<std::string> GroundedTail(std::uint64_t t) {
    return {
        Line(t, R"("IsCharInAnyCar","args":[4097],"ret":false)"),
        AnimRun("JUMP_STD", 9, t),
        AnimRun("SWIMMING", 19, t),
        AnimRun("CLIMB_STD", 43, t),
        Line(t, R"("IsCharInAir","args":[4097],"ret":false)"),
        Line(t, R"("IsCharInWater","args":[4097],"ret":false)"),
        AnimRun("GET_UP_BACK", 3, t),
        AnimRun("GET_UP", 4, t),
        AnimRun("MELEE_PLAYER_GROUND", 5, t),
        AnimRun("MELEE_UNARMED_BASE", 17, t),
        AnimRun("MOVE_CROUCH", 18, t),
        AnimRun("PED", 25, t),
        AnimRun("MELEE_PLAYER_UNARMED", 30, t),
        AnimRun("MOVE_PLAYER", 53, t),
        Line(t, R"("GetKeyState","args":[101],"ret":0)"),
        Line(t, R"("GetKeyState","args":[105],"ret":0)"),
        Line(t, R"("GetKeyState","args":[104],"ret":0)"),
        Line(t, R"("GetKeyState","args":[103],"ret":0)"),
        Line(t, R"("GetKeyState","args":[102],"ret":0)"),
        Line(t, R"("GetKeyState","args":[99],"ret":0)"),
        Line(t, R"("GetKeyState","args":[98],"ret":0)"),
        Line(t, R"("IsCharPlayingAnim","args":[4097,"JUMP_STD","JUMP_INAIR_R"],"ret":false)"),
        Line(t, R"("IsCharPlayingAnim","args":[4097,"JUMP_STD","JUMP_INAIR_L"],"ret":false)"),
        Line(t, R"("IsCharPlayingAnim","args":[4097,"JUMP_STD","JUMP_ON_SPOT"],"ret":false)"),
        Line(t, R"("Wait","args":[0])"),
    };
}

class FrameLoopTest : public HostTest {
  protected:
    sim::Timeline& tl() { return host().timeline(); }

    // A session of half a minute holds over a hundred thousand calls, and
    // a test looks at them many times: the trace is indexed once per length
    // by time and name, read straight from each line, and only the calls a
    // test asks for are parsed.
    struct Row {
        std::uint64_t t;
        std::string_view fn;
        std::string_view line;
    };

    const std::vector<Row>& Rows() const {
        std::string_view text = host_->trace().text();
        if (host_.get() == indexed_host_ && text.size() == indexed_size_) {
            return rows_;
        }
        rows_.clear();
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            std::string_view line = text.substr(start, end - start);
            start = end + 1;
            std::size_t t_at = line.find(",\"t\":");
            std::size_t fn_at = line.find(",\"fn\":\"");
            if (t_at == std::string_view::npos || fn_at == std::string_view::npos) {
                continue; // the header
            }
            Row row{};
            for (std::size_t i = t_at + 5; i < line.size() && line[i] >= '0' && line[i] <= '9';
                 ++i) {
                row.t = row.t * 10 + static_cast<std::uint64_t>(line[i] - '0');
            }
            std::size_t fn_start = fn_at + 7;
            row.fn = line.substr(fn_start, line.find('"', fn_start) - fn_start);
            row.line = line;
            rows_.push_back(row);
        }
        indexed_host_ = host_.get();
        indexed_size_ = text.size();
        return rows_;
    }

    // A row is never the header, so it always parses to a call.
    static Call Parse(const Row& row) { return ParseCall(row.line).value(); }

    std::vector<Call> Calls() const {
        std::vector<Call> out;
        for (const Row& r : Rows()) {
            out.push_back(Parse(r));
        }
        return out;
    }

    // The calls made at or after from_ms and before to_ms.
    std::vector<Call> CallsBetween(std::uint64_t from_ms, std::uint64_t to_ms) const {
        std::vector<Call> out;
        for (const Row& r : Rows()) {
            if (r.t >= from_ms && r.t < to_ms) {
                out.push_back(Parse(r));
            }
        }
        return out;
    }

    // Every call of fn.
    std::vector<Call> CallsOf(std::string_view fn) const {
        std::vector<Call> out;
        for (const Row& r : Rows()) {
            if (r.fn == fn) {
                out.push_back(Parse(r));
            }
        }
        return out;
    }

    // The passes of the frame loop that start at or after from_ms and
    // before to_ms: each from a GetPlayerId up to the next one, so a pass
    // holds every call of its frame, waits included. The last pass of the
    // trace may be cut off by the end of the run.
    std::vector<std::vector<Call>>
    Passes(std::uint64_t from_ms = 0,
           std::uint64_t to_ms = std::numeric_limits<std::uint64_t>::max()) const {
        std::vector<std::vector<Call>> passes;
        bool in = false;
        for (const Row& r : Rows()) {
            if (r.fn == "GetPlayerId") {
                in = r.t >= from_ms && r.t < to_ms;
                if (in) {
                    passes.emplace_back();
                }
            }
            if (in) {
                passes.back().push_back(Parse(r));
            }
        }
        return passes;
    }

    // The pass that starts in the frame at t_ms; empty when none does.
    std::vector<Call> PassAt(std::uint64_t t_ms) const {
        auto passes = Passes(t_ms, t_ms + 1);
        return passes.empty() ? std::vector<Call>{} : passes.front();
    }

    std::size_t CountOf(std::string_view fn) const { return CountBetween(fn, 0, UINT64_MAX); }

    // Calls of fn made at or after from_ms and before to_ms.
    std::size_t CountBetween(std::string_view fn, std::uint64_t from_ms,
                             std::uint64_t to_ms) const {
        std::size_t n = 0;
        for (const Row& r : Rows()) {
            n += r.fn == fn && r.t >= from_ms && r.t < to_ms;
        }
        return n;
    }

    // Times of the calls of fn.
    std::vector<std::uint64_t> TimesOf(std::string_view fn) const {
        std::vector<std::uint64_t> times;
        for (const Row& r : Rows()) {
            if (r.fn == fn) {
                times.push_back(r.t);
            }
        }
        return times;
    }

  private:
    mutable std::vector<Row> rows_;
    mutable const sim::Host* indexed_host_ = nullptr;
    mutable std::size_t indexed_size_ = 0;
};

// Answers from a fixed table instead of the world, for states the world does
// not reach: a character handle of 0 while the player has a character, or a
// handle with its top bit set.
class FixedAnswers : public sim::AnswerSource {
  public:
    std::int32_t index = 0;
    std::uint32_t char_handle = kPlayerChar;
    std::map<std::string, bool> bools; // others get the answer that settles

    bool Bool(const char* fn, bool settle) override {
        auto it = bools.find(fn);
        return it == bools.end() ? settle : it->second;
    }
    std::int32_t PlayerIndex() override { return index; }
    std::uint32_t Handle(const char*) override { return char_handle; }
    std::uint32_t Armour() override { return 0; }
    std::int32_t MaxArmour() override { return 100; }
    std::uint16_t KeyState(int) override { return 0; }
    std::uint32_t Timer(std::uint32_t real_ms) override { return real_ms; }
    std::int32_t Int(const char*, std::int32_t min, std::int32_t) override { return min; }
    float Float(const char*, float min, float) override { return min; }
};

//-----------------------------------------------------------------------------
// The first frames of a default session, call by call
//-----------------------------------------------------------------------------

TEST_F(FrameLoopTest, FirstFrameWithControlAndTheNextFrameCallByCall) {
    RunUntil(kFireOutMs + 33);
    std::vector<std::string> expected = PlayerTests(kFirstFrameMs);
    expected.push_back(Line(kFirstFrameMs, R"("IsScreenFading","args":[],"ret":false)"));
    expected.push_back(Line(kFirstFrameMs, R"("StartCharFire","args":[4097])"));
    for (std::uint64_t t = kFirstFrameMs; t < kFireOutMs; t += 33) {
        expected.push_back(Line(t, R"("IsCharOnFire","args":[4097],"ret":true)"));
        expected.push_back(Line(t, R"("Wait","args":[0])"));
    }
    const std::uint64_t t = kFireOutMs;
    Append(expected, {
                         Line(t, R"("IsCharOnFire","args":[4097],"ret":false)"),
                         Line(t, R"("IsCharInTaxi","args":[4097],"ret":false)"),
                         Line(t, R"("SetPlayerInvincible","args":[0,1])"),
                         // TimerB has run since the script started: the
                         // first tick comes at once.
                         Line(t, R"("TimerB","args":[],"ret":13035)"),
                         Line(t, R"("GenerateRandomIntInRange","args":[1,6],"out":[1])"),
                         Line(t, R"("GetPlayerMaxArmour","args":[0],"out":[100])"),
                         Line(t, R"("GetCharArmour","args":[4097],"out":[0])"),
                         Line(t, R"("AddArmourToChar","args":[4097,-100])"),
                         Line(t, R"("AddArmourToChar","args":[4097,1])"),
                         Line(t, R"("SetTimerB","args":[0])"),
                     });
    Append(expected, GroundedTail(t));
    // The next frame: the one-time steps are done and TimerB was just reset.
    const std::uint64_t t2 = kFireOutMs + 33;
    Append(expected, PlayerTests(t2));
    expected.push_back(Line(t2, R"("TimerB","args":[],"ret":33)"));
    Append(expected, GroundedTail(t2));

    std::vector<Call> calls = CallsBetween(kFirstFrameMs, t2 + 1);
    EXPECT_EQ(Render(calls), expected);
    // Nothing else is called between the start-up and this frame, and seq
    // counts every call.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().seq, 3u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].seq, 3u + i);
    }
    EXPECT_TRUE(world().player.invincible);
    EXPECT_EQ(world().player_char().armour, 1u);
}

TEST_F(FrameLoopTest, NothingHappensBeforeTheWelcomeAndNoFrameBeforeTenSeconds) {
    RunUntil(kFirstFrameMs);
    auto calls = Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(Names({calls.begin(), calls.begin() + 4}),
              (std::vector<std::string>{"Wait", "PrintStringWithLiteralStringNow", "Wait",
                                        "GetPlayerId"}));
    EXPECT_EQ(calls[0].t, 0u);
    // Wait(5000) from 0 and from 5016 wake at the first frames at or after
    // 5000 and 10016.
    EXPECT_EQ(calls[1].t, FrameAt(5000));
    EXPECT_EQ(calls[3].t, FrameAt(FrameAt(5000) + 5000));
    EXPECT_EQ(calls[3].t, kFirstFrameMs);
    ASSERT_EQ(world().texts.size(), 1u);
    EXPECT_EQ(world().texts[0].text, "Welcome to KORVAFUL MODE MOD by Dornel.");
    EXPECT_EQ(world().texts[0].key, "STRING");
    EXPECT_EQ(world().texts[0].t_ms, FrameAt(5000));
}

TEST_F(FrameLoopTest, StartUpTimesFollowTheFrameLength) {
    // With 1 ms frames every wait is exact.
    sim::HostOptions options;
    options.frame_ms = 1;
    MakeHost(options);
    RunUntil(10000);
    auto calls = Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1].t, 5000u);
    EXPECT_EQ(calls[2].t, 5000u);
    EXPECT_EQ(calls[3].fn, "GetPlayerId");
    EXPECT_EQ(calls[3].t, 10000u);
}

//-----------------------------------------------------------------------------
// Frames without a player
//-----------------------------------------------------------------------------

struct NoPlayerCase {
    const char* name;
    std::function<void(sim::World&, FixedAnswers&)> set_up;
    bool use_answers;
    std::vector<std::string> calls; // of one frame
};

class NoPlayerTest : public FrameLoopTest, public ::testing::WithParamInterface<NoPlayerCase> {};

TEST_P(NoPlayerTest, EndsTheFrameWithOnlyItsClosingWait) {
    const NoPlayerCase& c = GetParam();
    FixedAnswers answers;
    c.set_up(world(), answers);
    if (c.use_answers) {
        host().SetAnswers(&answers);
    }
    RunUntil(kFirstFrameMs + 33 * 40);
    auto passes = Passes();
    ASSERT_EQ(passes.size(), 41u);
    for (const auto& pass : passes) {
        EXPECT_EQ(Names(pass), c.calls) << "frame at " << pass.front().t;
        EXPECT_EQ(pass.back().args, json::array({0}));
    }
    // One frame each: the next starts one frame later.
    EXPECT_EQ(passes[1].front().t, kFirstFrameMs + 33);
}

const std::vector<std::string> kToNegativeIndex = {"GetPlayerId", "Wait"};
const std::vector<std::string> kToNotPlaying = {"GetPlayerId", "IsPlayerPlaying", "Wait"};
const std::vector<std::string> kToNoChar = {"GetPlayerId", "IsPlayerPlaying", "PlayerHasChar",
                                            "Wait"};
const std::vector<std::string> kToZeroHandle = {"GetPlayerId", "IsPlayerPlaying", "PlayerHasChar",
                                                "GetPlayerChar", "Wait"};

INSTANTIATE_TEST_SUITE_P(
    Paths, NoPlayerTest,
    ::testing::Values(
        NoPlayerCase{"IndexMinusOne", [](sim::World& w, FixedAnswers&) { w.player.index = -1; },
                     false, kToNegativeIndex},
        NoPlayerCase{"IndexMostNegative",
                     [](sim::World& w, FixedAnswers&) {
                         w.player.index = std::numeric_limits<std::int32_t>::min();
                     },
                     false, kToNegativeIndex},
        NoPlayerCase{"NotPlaying", [](sim::World& w, FixedAnswers&) { w.player.playing = false; },
                     false, kToNotPlaying},
        NoPlayerCase{"NoCharacter", [](sim::World& w, FixedAnswers&) { w.player.has_char = false; },
                     false, kToNoChar},
        NoPlayerCase{"HandleZero", [](sim::World&, FixedAnswers& a) { a.char_handle = 0; }, true,
                     kToZeroHandle}),
    [](const ::testing::TestParamInfo<NoPlayerCase>& info) { return info.param.name; });

TEST_F(FrameLoopTest, AnyIndexFromZeroUpIsAPlayer) {
    world().player.index = 7;
    RunUntil(kFireOutMs);
    auto pass = PassAt(kFirstFrameMs);
    ASSERT_GE(pass.size(), 9u);
    EXPECT_EQ(pass[0].ret, 7);
    EXPECT_EQ(pass[1].args, json::array({7}));
    EXPECT_EQ(pass[8].fn, "StartCharFire");
    EXPECT_EQ(TimesOf("SetPlayerInvincible"), std::vector<std::uint64_t>{kFireOutMs});
    auto invincible = CallsBetween(kFireOutMs, kFireOutMs + 1);
    EXPECT_EQ(invincible[2].fn, "SetPlayerInvincible");
    EXPECT_EQ(invincible[2].args, json::array({7, 1}));
}

TEST_F(FrameLoopTest, AHandleWithItsTopBitSetIsACharacter) {
    FixedAnswers answers;
    answers.char_handle = 0x80000001u;
    host().SetAnswers(&answers);
    RunUntil(kFirstFrameMs);
    auto pass = PassAt(kFirstFrameMs);
    ASSERT_GE(pass.size(), 10u);
    EXPECT_EQ(pass[3].out, json::array({2147483649u}));
    EXPECT_EQ(Names({pass.begin(), pass.begin() + 10}),
              (std::vector<std::string>{"GetPlayerId", "IsPlayerPlaying", "PlayerHasChar",
                                        "GetPlayerChar", "IsPlayerDead", "IsPlayerBeingArrested",
                                        "IsPlayerControlOn", "IsScreenFading", "StartCharFire",
                                        "IsCharOnFire"}));
    EXPECT_EQ(pass[8].args, json::array({2147483649u}));
    EXPECT_EQ(Count(pass, "SetPlayerInvincible"), 1u);
}

TEST_F(FrameLoopTest, FramesWithoutAPlayerChangeNoLatch) {
    // In a car, invincible and protected; then, in turn, the player stops
    // playing, has no character and has a negative index, and comes back
    // still in the car: nothing is done again.
    EnterCarAt(tl(), 14000);
    SetPlayingAt(tl(), 16000, false);
    SetPlayingAt(tl(), 17000, true);
    SetHasCharAt(tl(), 18000, false);
    SetHasCharAt(tl(), 19000, true);
    SetPlayerIndexAt(tl(), 20000, -1);
    SetPlayerIndexAt(tl(), 21000, 0);
    RunUntil(23000);
    EXPECT_EQ(CountOf("StartCharFire"), 1u);
    EXPECT_EQ(CountOf("SetPlayerInvincible"), 1u);
    EXPECT_EQ(CountOf("GetCarCharIsUsing"), 1u);
    EXPECT_EQ(CountOf("MarkCarAsNoLongerNeeded"), 0u);
    // And the tick does not run without a player.
    EXPECT_EQ(CountBetween("TimerB", FrameAt(16000), FrameAt(17000)), 0u);
    EXPECT_EQ(CountBetween("TimerB", FrameAt(18000), FrameAt(19000)), 0u);
    EXPECT_EQ(CountBetween("TimerB", FrameAt(20000), FrameAt(21000)), 0u);
    EXPECT_GT(CountBetween("TimerB", FrameAt(21000), 23000), 0u);
}

//-----------------------------------------------------------------------------
// The down path and the no-control path
//-----------------------------------------------------------------------------

struct PauseCase {
    const char* name;
    std::function<void(sim::Timeline&, std::uint64_t)> start;
    std::vector<std::string> tests; // the calls before the pause
    bool deciding_answer;           // of the last of them
};

class PauseTest : public FrameLoopTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseTest, PausesAQuarterSecondThenEndsTheFrame) {
    const PauseCase& c = GetParam();
    const std::uint64_t t = FrameAt(20000);
    c.start(tl(), 20000);
    RunUntil(22000);
    std::vector<std::string> expected = c.tests;
    expected.push_back("Wait");
    expected.push_back("Wait");
    auto pass = PassAt(t);
    EXPECT_EQ(Names(pass), expected);
    ASSERT_EQ(pass.size(), expected.size());
    // Wait(250) in the frame at t, then Wait(0) in the first frame at least
    // 250 ms later; the next pass begins one frame after that.
    const Call& pause = pass[pass.size() - 2];
    const Call& close = pass.back();
    EXPECT_EQ(pass[pass.size() - 3].ret, c.deciding_answer);
    EXPECT_EQ(pause.args, json::array({250}));
    EXPECT_EQ(pause.t, t);
    EXPECT_EQ(close.args, json::array({0}));
    EXPECT_EQ(close.t, FrameAt(t + 250));
    EXPECT_FALSE(PassAt(FrameAt(t + 250) + 33).empty());
    // Every pass while the state lasts is the same, and none reaches the
    // tick, the car test or the keys. (The last pass is cut off by the end
    // of the run.)
    auto passes = Passes(t);
    passes.pop_back();
    for (const auto& p : passes) {
        EXPECT_EQ(Names(p), expected) << "frame at " << p.front().t;
    }
    EXPECT_EQ(CountBetween("TimerB", t, 22000), 0u);
}

const std::vector<std::string> kUpToDead = {"GetPlayerId", "IsPlayerPlaying", "PlayerHasChar",
                                            "GetPlayerChar", "IsPlayerDead"};
const std::vector<std::string> kUpToArrested = {"GetPlayerId",   "IsPlayerPlaying",
                                                "PlayerHasChar", "GetPlayerChar",
                                                "IsPlayerDead",  "IsPlayerBeingArrested"};
const std::vector<std::string> kUpToControl = {
    "GetPlayerId",  "IsPlayerPlaying",       "PlayerHasChar",    "GetPlayerChar",
    "IsPlayerDead", "IsPlayerBeingArrested", "IsPlayerControlOn"};

INSTANTIATE_TEST_SUITE_P(
    Paths, PauseTest,
    ::testing::Values(
        // Dead: the arrest is not asked about.
        PauseCase{"Dead", [](sim::Timeline& tl, std::uint64_t t) { DieAt(tl, t); }, kUpToDead,
                  true},
        PauseCase{"DeadAndBeingArrested",
                  [](sim::Timeline& tl, std::uint64_t t) {
                      ArrestAt(tl, t);
                      DieAt(tl, t);
                  },
                  kUpToDead, true},
        PauseCase{"BeingArrested", [](sim::Timeline& tl, std::uint64_t t) { ArrestAt(tl, t); },
                  kUpToArrested, true},
        PauseCase{"NoControl", [](sim::Timeline& tl, std::uint64_t t) { LoseControlAt(tl, t); },
                  kUpToControl, false}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return info.param.name; });

//-----------------------------------------------------------------------------
// The latches across death, arrest and loss of control
//-----------------------------------------------------------------------------

struct DownCase {
    const char* name;
    std::function<void(sim::Timeline&, std::uint64_t)> go_down;
};

class DownAndBackTest : public FrameLoopTest, public ::testing::WithParamInterface<DownCase> {};

TEST_P(DownAndBackTest, RunsTheFireAndInvincibilityAgainAfterComingBack) {
    GetParam().go_down(tl(), 20000);
    RespawnAt(tl(), 22000);
    RunUntil(30000);
    auto fires = TimesOf("StartCharFire");
    ASSERT_EQ(fires.size(), 2u);
    EXPECT_EQ(fires[0], kFirstFrameMs);
    // The first frame after the respawn. It may come a little after 22000:
    // a pause in progress ends first.
    EXPECT_GE(fires[1], FrameAt(22000));
    EXPECT_LE(fires[1], FrameAt(22000) + 250 + 33);
    auto invincible = TimesOf("SetPlayerInvincible");
    ASSERT_EQ(invincible.size(), 2u);
    EXPECT_EQ(invincible[1], FrameAt(fires[1] + 3000));
    // The second fire step starts in a pass of its own, right after the
    // player tests.
    auto pass = PassAt(fires[1]);
    ASSERT_GE(pass.size(), 9u);
    EXPECT_EQ(pass[7].fn, "IsScreenFading");
    EXPECT_EQ(pass[8].fn, "StartCharFire");
}

INSTANTIATE_TEST_SUITE_P(
    Latches, DownAndBackTest,
    ::testing::Values(DownCase{"Death", [](sim::Timeline& tl, std::uint64_t t) { DieAt(tl, t); }},
                      DownCase{"Arrest",
                               [](sim::Timeline& tl, std::uint64_t t) { ArrestAt(tl, t); }}),
    [](const ::testing::TestParamInfo<DownCase>& info) { return info.param.name; });

TEST_F(FrameLoopTest, ADeathDuringTheFireStepStillEndsTheStepThenTakesTheDownPath) {
    // The world puts the fire out when the character dies: the wait loop
    // ends, the step finishes, and the next frame sees the death.
    DieAt(tl(), 11000);
    RespawnAt(tl(), 14000);
    RunUntil(20000);
    auto fires = TimesOf("StartCharFire");
    ASSERT_EQ(fires.size(), 2u);
    // The fire step ended in the frame of the death; the pass after it is
    // on the down path.
    auto invincible = TimesOf("SetPlayerInvincible");
    ASSERT_EQ(invincible.size(), 2u);
    EXPECT_EQ(invincible[0], FrameAt(11000));
    auto down = PassAt(FrameAt(11000) + 33);
    ASSERT_EQ(down.size(), 7u);
    EXPECT_EQ(down[4].fn, "IsPlayerDead");
    EXPECT_EQ(down[4].ret, true);
    EXPECT_GE(fires[1], FrameAt(14000));
}

TEST_F(FrameLoopTest, LossOfControlRepeatsInvincibilityButNotTheFire) {
    LoseControlAt(tl(), 20000);
    RegainControlAt(tl(), 21000);
    LoseControlAt(tl(), 25000);
    RegainControlAt(tl(), 26000);
    RunUntil(30000);
    EXPECT_EQ(TimesOf("StartCharFire"), std::vector<std::uint64_t>{kFirstFrameMs});
    auto invincible = TimesOf("SetPlayerInvincible");
    ASSERT_EQ(invincible.size(), 3u);
    // In the first frame with control again, at once: no taxi, no fire.
    for (std::size_t i = 1; i < 3; ++i) {
        auto pass = PassAt(invincible[i]);
        ASSERT_GE(pass.size(), 9u);
        EXPECT_EQ(pass[7].fn, "IsCharInTaxi");
        EXPECT_EQ(pass[8].fn, "SetPlayerInvincible");
        EXPECT_EQ(pass[8].args, json::array({0, 1}));
        // The pass before it was a pause.
        EXPECT_EQ(CountBetween("IsPlayerControlOn", invincible[i] - 300, invincible[i]), 1u);
    }
    EXPECT_GE(invincible[1], FrameAt(21000));
    EXPECT_LE(invincible[1], FrameAt(21000) + 250 + 33);
}

TEST_F(FrameLoopTest, StartingWithoutControlPutsTheFireOffUntilControlComes) {
    world().player.control = false;
    RegainControlAt(tl(), 12000);
    RunUntil(20000);
    auto fires = TimesOf("StartCharFire");
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_GE(fires[0], FrameAt(12000));
    EXPECT_EQ(CountBetween("TimerB", 0, fires[0]), 0u);
}

//-----------------------------------------------------------------------------
// The waits of the one-time steps
//-----------------------------------------------------------------------------

TEST_F(FrameLoopTest, TheFireWaitsForTheScreenToStopFading) {
    FadeScreen(tl(), 0, 11000);
    RunUntil(16000);
    auto calls = CallsBetween(kFirstFrameMs, FrameAt(11000));
    // Only the fade test and Wait(0), one pair per frame, until the fade ends.
    ASSERT_EQ(calls.size(), 7u + 2u * ((FrameAt(11000) - kFirstFrameMs) / 33));
    for (std::size_t i = 7; i < calls.size(); i += 2) {
        EXPECT_EQ(calls[i].fn, "IsScreenFading");
        EXPECT_EQ(calls[i].ret, true);
        EXPECT_EQ(calls[i + 1].fn, "Wait");
        EXPECT_EQ(calls[i + 1].args, json::array({0}));
        EXPECT_EQ(calls[i].t, calls[i + 1].t);
    }
    auto at_end = CallsBetween(FrameAt(11000), FrameAt(11000) + 1);
    ASSERT_GE(at_end.size(), 2u);
    EXPECT_EQ(at_end[0].fn, "IsScreenFading");
    EXPECT_EQ(at_end[0].ret, false);
    EXPECT_EQ(at_end[1].fn, "StartCharFire");
    EXPECT_EQ(TimesOf("SetPlayerInvincible"),
              std::vector<std::uint64_t>{FrameAt(FrameAt(11000) + 3000)});
}

TEST_F(FrameLoopTest, AFadeDuringTheFireIsNotWaitedFor) {
    // The fade is tested once, before the fire is started.
    FadeScreen(tl(), 11000, 12000);
    RunUntil(kFireOutMs);
    EXPECT_EQ(CountOf("IsScreenFading"), 1u);
    EXPECT_EQ(TimesOf("SetPlayerInvincible"), std::vector<std::uint64_t>{kFireOutMs});
}

struct BurnCase {
    std::uint32_t burn_ms;
    std::size_t waits; // Wait(0) calls inside the fire step
};

class FireBurnTest : public FrameLoopTest, public ::testing::WithParamInterface<BurnCase> {};

TEST_P(FireBurnTest, WaitsForTheFireToGoOutAndNotAFrameMore) {
    world().settings.fire_burn_ms = GetParam().burn_ms;
    RunUntil(20000);
    const std::uint64_t out_ms = kFirstFrameMs + GetParam().waits * 33;
    auto pass = PassAt(kFirstFrameMs);
    EXPECT_EQ(Count(pass, "IsCharOnFire"), GetParam().waits + 1);
    // Counting the closing Wait(0) of the pass.
    EXPECT_EQ(Count(pass, "Wait"), GetParam().waits + 1);
    EXPECT_EQ(TimesOf("SetPlayerInvincible"), std::vector<std::uint64_t>{out_ms});
    auto on_fire = TimesOf("IsCharOnFire");
    EXPECT_EQ(on_fire.back(), out_ms);
}

INSTANTIATE_TEST_SUITE_P(Burns, FireBurnTest,
                         // 0: never burning, so no Wait at all. A fire always burns into the next
                         // frame at least, and goes out in the first frame at or after its end.
                         ::testing::Values(BurnCase{0, 0}, BurnCase{1, 1}, BurnCase{33, 1},
                                           BurnCase{34, 2}, BurnCase{1000, 31}, BurnCase{3000, 91}),
                         [](const ::testing::TestParamInfo<BurnCase>& info) {
                             return "Burn" + std::to_string(info.param.burn_ms) + "ms";
                         });

TEST_F(FrameLoopTest, ATaxiRideHoldsOffInvincibilityUntilItEnds) {
    EnterCarAt(tl(), 0, /*taxi=*/true);
    LeaveCarAt(tl(), 16000);
    RunUntil(20000);
    EXPECT_EQ(TimesOf("StartCharFire"), std::vector<std::uint64_t>{kFirstFrameMs});
    EXPECT_EQ(TimesOf("SetPlayerInvincible"), std::vector<std::uint64_t>{FrameAt(16000)});
    // From the fire's end to the ride's end: the taxi test and Wait(0) only.
    auto calls = CallsBetween(kFireOutMs, FrameAt(16000));
    ASSERT_EQ(calls.size() % 2, 1u);
    EXPECT_EQ(calls.front().fn, "IsCharOnFire");
    EXPECT_EQ(calls.front().ret, false);
    for (std::size_t i = 1; i < calls.size(); i += 2) {
        EXPECT_EQ(calls[i].fn, "IsCharInTaxi");
        EXPECT_EQ(calls[i].ret, true);
        EXPECT_EQ(calls[i + 1].fn, "Wait");
    }
    // No tick while the taxi was waited for; the ride is over, so no car is
    // protected either.
    EXPECT_EQ(CountBetween("TimerB", 0, FrameAt(16000)), 0u);
    EXPECT_EQ(CountOf("GetCarCharIsUsing"), 0u);
    EXPECT_TRUE(world().player.invincible);
}

TEST_F(FrameLoopTest, AnOrdinaryCarDoesNotHoldOffInvincibility) {
    EnterCarAt(tl(), 0);
    RunUntil(kFireOutMs);
    auto calls = CallsBetween(kFireOutMs, kFireOutMs + 1);
    EXPECT_EQ(Names(calls), (std::vector<std::string>{
                                "IsCharOnFire", "IsCharInTaxi", "SetPlayerInvincible", "TimerB",
                                "GenerateRandomIntInRange", "GetPlayerMaxArmour", "GetCharArmour",
                                "AddArmourToChar", "AddArmourToChar", "SetTimerB", "IsCharInAnyCar",
                                "GetCarCharIsUsing", "SetCanBurstCarTyres", "SetCarCanBeDamaged",
                                "SetCarCanBeVisiblyDamaged", "Wait"}));
}

//-----------------------------------------------------------------------------
// Cars
//-----------------------------------------------------------------------------

TEST_F(FrameLoopTest, ACarIsProtectedOnceAndReleasedOnTheFirstFrameOnFoot) {
    EnterCarAt(tl(), 15000);
    LeaveCarAt(tl(), 17000);
    RunUntil(18000);
    const std::uint64_t in = FrameAt(15000);
    const std::uint64_t out = FrameAt(17000);
    const std::uint64_t t = in;
    auto first = Render(PassAt(in));
    ASSERT_GE(first.size(), 9u);
    // The tick's own calls are checked elsewhere; skip to the car.
    std::vector<std::string> car_part(first.end() - 6, first.end());
    EXPECT_EQ(car_part, (std::vector<std::string>{
                            Line(t, R"("IsCharInAnyCar","args":[4097],"ret":true)"),
                            Line(t, R"("GetCarCharIsUsing","args":[4097],"out":[8193])"),
                            Line(t, R"("SetCanBurstCarTyres","args":[8193,0])"),
                            Line(t, R"("SetCarCanBeDamaged","args":[8193,0])"),
                            Line(t, R"("SetCarCanBeVisiblyDamaged","args":[8193,0])"),
                            Line(t, R"("Wait","args":[0])"),
                        }));
    // Later frames in the car: only the car test after the tick.
    auto second = Names(PassAt(in + 33));
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[second.size() - 2], "IsCharInAnyCar");
    EXPECT_EQ(Count(CallsBetween(in, out), "GetCarCharIsUsing"), 1u);
    EXPECT_EQ(Count(CallsBetween(in, out), "SetCharAnimSpeed"), 0u);
    EXPECT_EQ(Count(CallsBetween(in, out), "GetKeyState"), 0u);
    EXPECT_EQ(Count(CallsBetween(in, out), "IsCharPlayingAnim"), 0u);
    // The tick still runs in the car.
    EXPECT_EQ(Count(CallsBetween(in, out), "TimerB"), (out - in) / 33);

    // The first frame on foot releases it, through the cell.
    auto on_foot = PassAt(out);
    ASSERT_GE(on_foot.size(), 10u);
    EXPECT_EQ(on_foot[on_foot.size() - 1].fn, "Wait");
    std::size_t mark = 0;
    for (std::size_t i = 0; i < on_foot.size(); ++i) {
        if (on_foot[i].fn == "MarkCarAsNoLongerNeeded") {
            mark = i;
        }
    }
    ASSERT_NE(mark, 0u);
    EXPECT_EQ(WithoutSeq(on_foot[mark].line),
              Line(out, R"("MarkCarAsNoLongerNeeded","args":[8193],"out":[8193])"));
    EXPECT_EQ(on_foot[mark - 1].fn, "IsCharInAnyCar");
    EXPECT_EQ(on_foot[mark - 1].ret, false);
    EXPECT_EQ(on_foot[mark + 1].fn, "SetCharAnimSpeed");
    EXPECT_EQ(CountOf("MarkCarAsNoLongerNeeded"), 1u);

    const sim::CarState& car = world().cars.at(0);
    EXPECT_EQ(car.handle, kFirstCar);
    EXPECT_FALSE(car.can_burst_tyres);
    EXPECT_FALSE(car.can_be_damaged);
    EXPECT_FALSE(car.can_be_visibly_damaged);
    EXPECT_EQ(world().HeldCars(), 0u);
}

TEST_F(FrameLoopTest, EveryNewCarIsProtectedAndReleasedInTurn) {
    EnterCarAt(tl(), 15000);
    LeaveCarAt(tl(), 16000);
    EnterCarAt(tl(), 17000);
    LeaveCarAt(tl(), 18000);
    RunUntil(19000);
    std::vector<json> protected_cars;
    std::vector<json> released;
    for (const Call& c : CallsOf("GetCarCharIsUsing")) {
        protected_cars.push_back(c.out[0]);
    }
    for (const Call& c : CallsOf("MarkCarAsNoLongerNeeded")) {
        released.push_back(c.args[0]);
    }
    EXPECT_EQ(protected_cars, (std::vector<json>{8193, 8194}));
    EXPECT_EQ(released, (std::vector<json>{8193, 8194}));
    EXPECT_EQ(world().HeldCars(), 0u);
}

TEST_F(FrameLoopTest, WithoutControlInACarTheProtectionLatchStays) {
    EnterCarAt(tl(), 15000);
    LoseControlAt(tl(), 16000);
    RegainControlAt(tl(), 17000);
    LeaveCarAt(tl(), 19000);
    RunUntil(20000);
    EXPECT_EQ(CountOf("GetCarCharIsUsing"), 1u);
    EXPECT_EQ(TimesOf("MarkCarAsNoLongerNeeded"), std::vector<std::uint64_t>{FrameAt(19000)});
    EXPECT_EQ(CountOf("SetPlayerInvincible"), 2u);
}

class CarAtDownTest : public FrameLoopTest, public ::testing::WithParamInterface<DownCase> {};

// A car protected when the player goes down is released in that frame, once:
// nothing else would ever let it go, and each death in a car would leave one
// more car held for good.
TEST_P(CarAtDownTest, TheCarInUseIsReleasedOnceInTheFirstDownFrame) {
    EnterCarAt(tl(), 15000);
    GetParam().go_down(tl(), 16000);
    RespawnAt(tl(), 18000); // on foot again
    RunUntil(30000);
    EXPECT_EQ(CountOf("GetCarCharIsUsing"), 1u);
    ASSERT_EQ(CountOf("MarkCarAsNoLongerNeeded"), 1u);
    EXPECT_EQ(TimesOf("MarkCarAsNoLongerNeeded"), std::vector<std::uint64_t>{FrameAt(16000)});
    EXPECT_EQ(world().HeldCars(), 0u);
    // Yet later frames on foot do run: the latch was cleared, not left set.
    EXPECT_GT(CountBetween("GetKeyState", 25000, 30000), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cars, CarAtDownTest,
    ::testing::Values(DownCase{"Death", [](sim::Timeline& tl, std::uint64_t t) { DieAt(tl, t); }},
                      DownCase{"Arrest",
                               [](sim::Timeline& tl, std::uint64_t t) { ArrestAt(tl, t); }}),
    [](const ::testing::TestParamInfo<DownCase>& info) { return info.param.name; });

TEST_F(FrameLoopTest, AfterADeathInACarTheNextCarIsProtected) {
    EnterCarAt(tl(), 15000);
    DieAt(tl(), 16000);
    RespawnAt(tl(), 18000);
    EnterCarAt(tl(), 25000);
    LeaveCarAt(tl(), 27000);
    RunUntil(28000);
    std::vector<json> cars;
    for (const Call& c : CallsOf("GetCarCharIsUsing")) {
        cars.push_back(c.out[0]);
    }
    EXPECT_EQ(cars, (std::vector<json>{8193, 8194}));
    std::vector<json> released;
    for (const Call& c : CallsOf("MarkCarAsNoLongerNeeded")) {
        released.push_back(c.args[0]);
    }
    EXPECT_EQ(released, (std::vector<json>{8193, 8194}));
    EXPECT_EQ(world().HeldCars(), 0u);
}

//-----------------------------------------------------------------------------
// On foot: in the air, in the water, on the ground
//-----------------------------------------------------------------------------

struct OnFootCase {
    const char* name;
    std::function<void(sim::Timeline&, std::uint64_t)> set_up;
    std::vector<std::string> after_car_test; // names, anim runs as one name
};

class OnFootTest : public FrameLoopTest, public ::testing::WithParamInterface<OnFootCase> {};

// The calls of a pass after its car test, with each run of SetCharAnimSpeed
// calls written as "Anims:GROUP".
std::vector<std::string> AfterCarTest(const std::vector<Call>& pass) {
    std::vector<std::string> out;
    bool seen = false;
    for (const Call& c : pass) {
        if (seen) {
            std::string name = c.fn;
            if (c.fn == "SetCharAnimSpeed") {
                name = "Anims:" + c.args[1].get<std::string>();
                if (!out.empty() && out.back() == name) {
                    continue;
                }
            }
            out.push_back(name);
        }
        seen = seen || c.fn == "IsCharInAnyCar";
    }
    return out;
}

const std::vector<std::string> kOnFootAnims = {"Anims:JUMP_STD", "Anims:SWIMMING",
                                               "Anims:CLIMB_STD"};
const std::vector<std::string> kJumpTests = {"IsCharPlayingAnim", "IsCharPlayingAnim",
                                             "IsCharPlayingAnim", "Wait"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST_P(OnFootTest, RunsTheStepsOfItsPath) {
    const std::uint64_t t = FrameAt(20000);
    GetParam().set_up(tl(), 20000);
    RunUntil(t + 33);
    EXPECT_EQ(AfterCarTest(PassAt(t)), GetParam().after_car_test);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OnFootTest,
    ::testing::Values(
        OnFootCase{"InTheAir", [](sim::Timeline& tl, std::uint64_t t) { FallAt(tl, t, 100.0f); },
                   // The water is not asked about in the air.
                   Joined({kOnFootAnims, {"IsCharInAir"}, kJumpTests})},
        OnFootCase{"InTheWater",
                   [](sim::Timeline& tl, std::uint64_t t) { SetInWaterAt(tl, t, true); },
                   Joined({kOnFootAnims, {"IsCharInAir", "IsCharInWater"}, kJumpTests})},
        OnFootCase{"InTheAirOverWater",
                   [](sim::Timeline& tl, std::uint64_t t) {
                       SetInWaterAt(tl, t, true);
                       FallAt(tl, t, 100.0f);
                   },
                   Joined({kOnFootAnims, {"IsCharInAir"}, kJumpTests})},
        OnFootCase{"OnTheGround", [](sim::Timeline&, std::uint64_t) {},
                   Joined({kOnFootAnims,
                           {"IsCharInAir", "IsCharInWater", "Anims:GET_UP_BACK", "Anims:GET_UP",
                            "Anims:MELEE_PLAYER_GROUND", "Anims:MELEE_UNARMED_BASE",
                            "Anims:MOVE_CROUCH", "Anims:PED", "Anims:MELEE_PLAYER_UNARMED",
                            "Anims:MOVE_PLAYER", "GetKeyState", "GetKeyState", "GetKeyState",
                            "GetKeyState", "GetKeyState", "GetKeyState", "GetKeyState"},
                           kJumpTests})}),
    [](const ::testing::TestParamInfo<OnFootCase>& info) { return info.param.name; });

TEST_F(FrameLoopTest, TheJumpLatchIsClearedOnlyOnTheGround) {
    // A running jump gets its boost and flies on long after its animation
    // has ended. While it is still in the air the latch stays set, so the
    // boost does not even look at the jump animations; once it stands on the
    // ground again the latch is cleared and they are looked at again.
    JumpAt(tl(), 20000);
    RunUntil(40000);
    auto boosts = TimesOf("SetCharVelocity");
    ASSERT_EQ(boosts.size(), 1u);
    const sim::Character& me = world().player_char();
    ASSERT_EQ(me.jumps.size(), 1u);
    const std::uint64_t landed = me.jumps[0].landed_ms;
    ASSERT_GT(landed, boosts[0] + 1000) << "the jump should outlast its animation";
    bool saw_airborne_pass_after_boost = false;
    for (const auto& pass : Passes(boosts[0] + 1, landed + 34)) {
        const std::uint64_t t = pass.front().t;
        bool in_air = false;
        for (const Call& c : pass) {
            if (c.fn == "IsCharInAir") {
                in_air = c.ret == true;
            }
        }
        if (in_air) {
            saw_airborne_pass_after_boost = true;
            EXPECT_EQ(Count(pass, "IsCharPlayingAnim"), 0u) << "frame at " << t;
            EXPECT_EQ(Count(pass, "GetKeyState"), 0u) << "frame at " << t;
        } else {
            EXPECT_EQ(Count(pass, "IsCharPlayingAnim"), 3u) << "frame at " << t;
        }
    }
    EXPECT_TRUE(saw_airborne_pass_after_boost);
}

//-----------------------------------------------------------------------------
// The regeneration tick in the frame loop
//-----------------------------------------------------------------------------

struct TickCase {
    std::uint32_t timer_b_ms;
    bool ticks;
};

class TickTest : public FrameLoopTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(TickTest, TicksOnlyAboveOneSecond) {
    const std::uint64_t t = FrameAt(20000);
    sim::Host& h = host();
    const std::uint32_t reading = GetParam().timer_b_ms;
    // Applied at the start of the frame, so the frame reads exactly this.
    tl().At(20000, "TimerB is set",
            [&h, reading](sim::World&, std::uint64_t) { h.clock().SetTimerB(reading); });
    RunUntil(t);
    auto calls = CallsBetween(t, t + 1);
    std::vector<std::string> names = Names(calls);
    ASSERT_GE(calls.size(), 8u);
    EXPECT_EQ(calls[7].fn, "TimerB");
    EXPECT_EQ(calls[7].ret, reading);
    if (GetParam().ticks) {
        EXPECT_EQ(std::vector<std::string>(names.begin() + 7, names.begin() + 14),
                  (std::vector<std::string>{"TimerB", "GenerateRandomIntInRange",
                                            "GetPlayerMaxArmour", "GetCharArmour",
                                            "AddArmourToChar", "AddArmourToChar", "SetTimerB"}));
        EXPECT_EQ(calls[8].args, json::array({1, 6}));
        EXPECT_EQ(calls[13].args, json::array({0}));
    } else {
        EXPECT_EQ(names[8], "IsCharInAnyCar");
    }
}

INSTANTIATE_TEST_SUITE_P(Readings, TickTest,
                         // Unsigned: readings with the top bit set are long, not negative.
                         ::testing::Values(TickCase{0, false}, TickCase{999, false},
                                           TickCase{1000, false}, TickCase{1001, true},
                                           TickCase{0x7FFFFFFFu, true}, TickCase{0x80000000u, true},
                                           TickCase{0xFFFFFFFFu, true}),
                         [](const ::testing::TestParamInfo<TickCase>& info) {
                             return "TimerB" + std::to_string(info.param.timer_b_ms);
                         });

TEST_F(FrameLoopTest, TicksAboutOnceASecondAndKorvaGrows) {
    RunUntil(kFireOutMs + 20000);
    auto ticks = TimesOf("SetTimerB");
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks[0], kFireOutMs);
    // 1001 ms or more after the reset, on a 33 ms frame: 31 frames later.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i] - ticks[i - 1], 31u * 33u);
    }
    // Every draw went on the armour, up to the maximum.
    std::uint32_t sum = 0;
    for (const Call& c : CallsOf("GenerateRandomIntInRange")) {
        std::int32_t n = c.out[0];
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 5);
        sum += static_cast<std::uint32_t>(n);
    }
    EXPECT_EQ(world().player_char().armour, std::min<std::uint32_t>(sum, 100));
}

TEST_F(FrameLoopTest, NoTickWithoutControlOnTheDownPathOrWithoutAPlayer) {
    LoseControlAt(tl(), 15000);
    RegainControlAt(tl(), 17000);
    DieAt(tl(), 20000);
    RespawnAt(tl(), 22000);
    SetPlayingAt(tl(), 30000, false);
    SetPlayingAt(tl(), 32000, true);
    RunUntil(35000);
    // Between each stretch's first frame and the frame it ends (a pause in
    // progress may carry its last pass a little past the end).
    EXPECT_EQ(CountBetween("TimerB", FrameAt(15000), FrameAt(17000)), 0u);
    EXPECT_EQ(CountBetween("TimerB", FrameAt(20000), FrameAt(22000)), 0u);
    EXPECT_EQ(CountBetween("TimerB", FrameAt(30000), FrameAt(32000)), 0u);
}

struct BackCase {
    const char* name;
    std::function<void(sim::Timeline&, std::uint64_t, std::uint64_t)> away;
};

class FirstFrameBackTest : public FrameLoopTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(FirstFrameBackTest, GrantsAtOnceWhenMoreThanASecondHasPassed) {
    // Back at 22000: the first pass in control reads TimerB from the last
    // reset before 20000 and ticks in that very pass.
    GetParam().away(tl(), 20000, 22000);
    RunUntil(FrameAt(22000) + 300);
    std::uint64_t first_back = 0;
    auto passes = Passes(FrameAt(22000), FrameAt(22000) + 300);
    ASSERT_FALSE(passes.empty());
    const auto& pass = passes.front();
    first_back = pass.front().t;
    EXPECT_EQ(Count(pass, "TimerB"), 1u);
    EXPECT_EQ(Count(pass, "GenerateRandomIntInRange"), 1u);
    EXPECT_EQ(Count(pass, "SetTimerB"), 1u);
    ASSERT_NE(first_back, 0u);
    // A pause in progress at 22000 ends before the first pass back.
    EXPECT_LE(first_back, FrameAt(22000) + 264);
    EXPECT_EQ(CountBetween("TimerB", FrameAt(20000), first_back), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Back, FirstFrameBackTest,
    ::testing::Values(BackCase{"FromNoControl",
                               [](sim::Timeline& tl, std::uint64_t a, std::uint64_t b) {
                                   LoseControlAt(tl, a);
                                   RegainControlAt(tl, b);
                               }},
                      BackCase{"FromNoPlayer",
                               [](sim::Timeline& tl, std::uint64_t a, std::uint64_t b) {
                                   SetPlayingAt(tl, a, false);
                                   SetPlayingAt(tl, b, true);
                               }},
                      BackCase{"FromDeath",
                               [](sim::Timeline& tl, std::uint64_t a, std::uint64_t b) {
                                   DieAt(tl, a);
                                   RespawnAt(tl, b);
                                   // The respawn's fire step holds the loop;
                                   // a fire of 0 ms keeps it out of the way.
                                   tl.At(b, "no fire", [](sim::World& w, std::uint64_t) {
                                       w.settings.fire_burn_ms = 0;
                                   });
                               }}),
    [](const ::testing::TestParamInfo<BackCase>& info) { return info.param.name; });

TEST_F(FrameLoopTest, AFullMeterStillDrawsAndResetsTheClock) {
    SetArmourAt(tl(), 20000, 100); // the maximum
    const std::uint64_t t = FrameAt(20000);
    sim::Host& h = host();
    tl().At(20000, "TimerB is due",
            [&h](sim::World&, std::uint64_t) { h.clock().SetTimerB(1001); });
    RunUntil(t);
    auto calls = CallsBetween(t, t + 1);
    ASSERT_GE(calls.size(), 13u);
    std::vector<std::string> tick;
    for (std::size_t i = 7; i < 13; ++i) {
        tick.push_back(WithoutSeq(calls[i].line));
    }
    EXPECT_EQ(tick, (std::vector<std::string>{
                        Line(t, R"("TimerB","args":[],"ret":1001)"),
                        Line(t, R"("GenerateRandomIntInRange","args":[1,6],"out":[)" +
                                    calls[8].out[0].dump() + "]"),
                        Line(t, R"("GetPlayerMaxArmour","args":[0],"out":[100])"),
                        Line(t, R"("GetCharArmour","args":[4097],"out":[100])"),
                        Line(t, R"("SetTimerB","args":[0])"),
                        Line(t, R"("IsCharInAnyCar","args":[4097],"ret":false)"),
                    }));
    EXPECT_EQ(world().player_char().armour, 100u);
}

struct GrantCase {
    std::uint32_t armour;
    std::int32_t max;
    std::int32_t draw;
    std::vector<std::int32_t> additions; // empty: no grant
    std::uint32_t armour_after;          // as the world keeps it
};

class GrantTest : public FrameLoopTest, public ::testing::WithParamInterface<GrantCase> {};

TEST_P(GrantTest, TheTickGrantsBelowTheMaximumOnly) {
    const GrantCase& g = GetParam();
    sim::Host& h = host();
    tl().At(20000, "a tick is due with a known draw", [&h, g](sim::World& w, std::uint64_t) {
        w.player_char().armour = g.armour;
        w.player.max_armour = g.max;
        w.draws.ints[{1, 6}].push_back(g.draw);
        h.clock().SetTimerB(1001);
    });
    const std::uint64_t t = FrameAt(20000);
    RunUntil(t);
    auto calls = CallsBetween(t, t + 1);
    ASSERT_GE(calls.size(), 11u);
    EXPECT_EQ(calls[8].out, json::array({g.draw}));
    EXPECT_EQ(calls[9].fn, "GetPlayerMaxArmour");
    EXPECT_EQ(calls[10].fn, "GetCharArmour");
    std::vector<std::int32_t> additions;
    std::size_t i = 11;
    for (; i < calls.size() && calls[i].fn == "AddArmourToChar"; ++i) {
        EXPECT_EQ(calls[i].args[0], kPlayerChar);
        additions.push_back(calls[i].args[1]);
    }
    EXPECT_EQ(additions, g.additions);
    ASSERT_LT(i, calls.size());
    EXPECT_EQ(WithoutSeq(calls[i].line), Line(t, R"("SetTimerB","args":[0])"));
    EXPECT_EQ(world().player_char().armour, g.armour_after);
}

INSTANTIATE_TEST_SUITE_P(Grants, GrantTest,
                         ::testing::Values(
                             // One below the maximum and a draw of n: the maximum plus n - 1 is
                             // asked for; the world keeps the maximum.
                             GrantCase{99, 100, 5, {-100, 104}, 100},
                             GrantCase{0, 100, 1, {-100, 1}, 1},
                             GrantCase{50, 100, 3, {-100, 53}, 53},
                             // At or above the maximum: the two reads and nothing else.
                             GrantCase{100, 100, 4, {}, 100}, GrantCase{150, 100, 4, {}, 150},
                             // A negative maximum never grants.
                             GrantCase{0, -1, 4, {}, 0},
                             GrantCase{0, std::numeric_limits<std::int32_t>::min(), 4, {}, 0},
                             // Armour past 2^31 is large, not negative.
                             GrantCase{0x80000000u, 100, 4, {}, 0x80000000u},
                             GrantCase{0xFFFFFFFFu, 100, 4, {}, 0xFFFFFFFFu}),
                         [](const ::testing::TestParamInfo<GrantCase>& info) {
                             return "Armour" + std::to_string(info.param.armour) + "Max" +
                                    (info.param.max < 0
                                         ? "Minus" + std::to_string(
                                                         -static_cast<std::int64_t>(info.param.max))
                                         : std::to_string(info.param.max)) +
                                    "Draw" + std::to_string(info.param.draw);
                         });

} // namespace
} // namespace korva_test
