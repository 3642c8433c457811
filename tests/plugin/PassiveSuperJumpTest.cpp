// PassiveSuperJumpTest.cpp - the jump boost: one push per jump, the latch
// across the air, the water and the landing, the velocity to the bit, and
// the frame loop held while a boosted jump's animation plays. Also the
// stand-in world's jumps that these tests stand on.

#include "support/PassiveFixture.h"

#include <bit>
#include <set>

namespace korva_test {
namespace {

constexpr std::uint64_t kJumpMs = 11000;

std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// A float as the trace wrote it (the shortest text that reads back as it).
float F32(const json& v) {
    return static_cast<float>(v.get<double>());
}

// The calls of a pass from its first call of fn on; empty when it has none.
std::vector<Call> From(const Pass& pass, const std::string& fn) {
    for (std::size_t i = 0; i < pass.calls.size(); ++i) {
        if (pass.calls[i].fn == fn) {
            return std::vector<Call>(pass.calls.begin() + static_cast<std::ptrdiff_t>(i),
                                     pass.calls.end());
        }
    }
    return {};
}

std::vector<Call> AllCalls(const std::vector<Pass>& passes, const std::string& fn) {
    std::vector<Call> out;
    for (const Pass& p : passes) {
        for (const Call& c : Only(p.calls, fn)) {
            out.push_back(c);
        }
    }
    return out;
}

std::string PlayingName(const Call& c) {
    return c.fn == "IsCharPlayingAnim" ? c.args[2].get<std::string>() : "";
}

// How high the same jump goes in a world with no script to boost it.
float UnboostedPeak(const sim::WorldSettings& settings, const sim::JumpStart& start) {
    sim::World w;
    w.settings = settings;
    w.StartJump(start, 0);
    for (std::uint64_t t = 33; t < 60000 && w.player_char().jumps.empty(); t += 33) {
        w.Step(t, 33);
    }
    EXPECT_EQ(w.player_char().jumps.size(), 1u) << "the unboosted jump never landed";
    return w.player_char().jumps.empty() ? 0.0f : w.player_char().jumps[0].peak_z;
}

//-----------------------------------------------------------------------------
// The running jump
//-----------------------------------------------------------------------------

class RunningJumpTest : public PassiveTest, public ::testing::WithParamInterface<bool> {};

// Off either foot: the in-air animation is seen, the velocity is read, scaled
// by the speed, lifted and set once, and the boost waits for the animation.
TEST_P(RunningJumpTest, IsBoostedOnceAndGoesHigher) {
    const bool left = GetParam();
    sim::JumpStart start;
    start.left_foot = left;
    JumpAt(timeline(), kJumpMs, start);
    RunUntil(20000);
    std::vector<Pass> passes = Passes();

    std::vector<Call> boost = From(PassAt(passes, FrameAt(kJumpMs)), "IsCharPlayingAnim");
    std::vector<std::string> head;
    if (left) {
        head = {"JUMP_INAIR_R", "JUMP_INAIR_L"};
    } else {
        head = {"JUMP_INAIR_R"};
    }
    for (const char* fn :
         {"GetCharSpeed", "GetCharVelocity", "GenerateRandomFloatInRange", "SetCharVelocity"}) {
        head.push_back(fn);
    }
    ASSERT_GT(boost.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i) {
        std::string got = boost[i].fn == "IsCharPlayingAnim" ? PlayingName(boost[i]) : boost[i].fn;
        EXPECT_EQ(got, head[i]) << "call " << i << " of the boost";
    }
    EXPECT_EQ(boost[head.size() - 4].args, json::array({kMe}));
    EXPECT_EQ(FromFn(boost[head.size() - 2]),
              R"("fn":"GenerateRandomFloatInRange","args":[2.5,5.0],"out":)" +
                  boost[head.size() - 2].out.dump() + "}");

    // The velocity set is the one read, scaled and lifted.
    const Call& speed = boost[head.size() - 4];
    const Call& velocity = boost[head.size() - 3];
    const Call& lift = boost[head.size() - 2];
    const Call& set = boost[head.size() - 1];
    double s = F32(speed.out[0]);
    EXPECT_EQ(Bits(F32(set.args[1])), Bits(static_cast<float>(F32(velocity.out[0]) * s)));
    EXPECT_EQ(Bits(F32(set.args[2])), Bits(static_cast<float>(F32(velocity.out[1]) * s)));
    EXPECT_EQ(Bits(F32(set.args[3])),
              Bits(static_cast<float>(F32(velocity.out[2]) * s + F32(lift.out[0]))));

    // Then only the in-air looks and Wait(0) until neither animation plays;
    // the pass then closes with its own Wait(0).
    std::vector<Call> wait(boost.begin() + static_cast<std::ptrdiff_t>(head.size()), boost.end());
    ASSERT_GE(wait.size(), 3u);
    EXPECT_EQ(wait[0].fn, "IsCharPlayingAnim") << "the wait must look before it waits";
    std::size_t frames = 0;
    for (std::size_t i = 0; i + 3 < wait.size(); ++i) {
        const Call& c = wait[i];
        ASSERT_TRUE(c.fn == "IsCharPlayingAnim" || c.fn == "Wait") << c.line;
        if (c.fn == "Wait") {
            EXPECT_EQ(c.args, json::array({0}));
            ++frames;
        } else {
            EXPECT_NE(PlayingName(c), "JUMP_ON_SPOT");
        }
    }
    EXPECT_GE(frames, 5u) << "the boost should have waited out the in-air animation";
    EXPECT_EQ(FromFn(wait[wait.size() - 3]),
              R"("fn":"IsCharPlayingAnim","args":[4097,"JUMP_STD","JUMP_INAIR_R"],"ret":false})");
    EXPECT_EQ(FromFn(wait[wait.size() - 2]),
              R"("fn":"IsCharPlayingAnim","args":[4097,"JUMP_STD","JUMP_INAIR_L"],"ret":false})");
    EXPECT_EQ(FromFn(wait.back()), R"("fn":"Wait","args":[0]})");

    EXPECT_EQ(AllCalls(passes, "SetCharVelocity").size(), 1u);
    EXPECT_EQ(AllCalls(passes, "GetCharSpeed").size(), 1u);

    const sim::Character& me = world().player_char();
    ASSERT_EQ(me.jumps.size(), 1u) << "the boosted jump should have landed by now";
    EXPECT_EQ(me.jumps[0].velocity_sets, 1u);
    EXPECT_GT(me.jumps[0].peak_z, 10.0f * UnboostedPeak(world().settings, start));
}

INSTANTIATE_TEST_SUITE_P(Passive, RunningJumpTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LeftFoot" : "RightFoot"; });

// An in-air animation that plays again before the landing gets no second
// push: the latch holds, and BoostJump does not even look. Back on the
// ground, the next jump is boosted.
TEST_F(PassiveTest, AnInAirAnimationAgainBeforeTheLandingGetsNoSecondBoost) {
    JumpAt(timeline(), kJumpMs);
    PlayJumpAnimAt(timeline(), 12500, "JUMP_INAIR_L", 2000.0);
    PlayJumpAnimAt(timeline(), 13500, "JUMP_INAIR_R", 2000.0);
    JumpAt(timeline(), 21000);
    RunUntil(22000);
    std::vector<Pass> passes = Passes();

    const sim::Character& me = world().player_char();
    ASSERT_GE(me.jumps.size(), 1u);
    const std::uint64_t landed_ms = me.jumps[0].landed_ms;
    ASSERT_GT(landed_ms, 15000u) << "the replays should have come while still in the air";
    ASSERT_LT(landed_ms, 21000u);

    std::vector<Call> sets = AllCalls(passes, "SetCharVelocity");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].t, FrameAt(kJumpMs));
    EXPECT_EQ(sets[1].t, FrameAt(21000));
    for (const Pass& p : PassesFrom(passes, 12000)) {
        if (p.t_ms >= landed_ms) {
            break;
        }
        EXPECT_TRUE(Only(p.calls, "IsCharPlayingAnim").empty())
            << "the jump boost looked again at " << p.t_ms << " ms, in the air";
    }
}

// A jump that lands in water keeps its latch while the character is in the
// water, whatever happens there, until it stands on dry ground again.
struct InTheWater {
    const char* name;
    void (*script)(sim::Timeline&);
};

void PrintTo(const InTheWater& k, std::ostream* os) {
    *os << k.name;
}

const InTheWater kInTheWater[] = {
    {"Swims", [](sim::Timeline&) {}},
    {"LosesControl",
     [](sim::Timeline& tl) {
         LoseControlAt(tl, 19000);
         RegainControlAt(tl, 19500);
     }},
    {"BoardsABoat",
     [](sim::Timeline& tl) {
         EnterCarAt(tl, 19000);
         LeaveCarAt(tl, 19500);
     }},
    {"IsArrestedAndLetGo",
     [](sim::Timeline& tl) {
         ArrestAt(tl, 19000);
         tl.At(19500, "let go", [](sim::World& w, std::uint64_t) { w.player.arrested = false; });
     }},
    {"DiesAndComesToInTheWater",
     [](sim::Timeline& tl) {
         DieAt(tl, 19000);
         tl.At(19500, "comes to where it lay", [](sim::World& w, std::uint64_t) {
             w.player.dead = false;
             w.player_char().dead = false;
         });
     }},
};

class WaterLandingTest : public PassiveTest, public ::testing::WithParamInterface<InTheWater> {};

TEST_P(WaterLandingTest, KeepsTheLatchUntilOnDryGround) {
    // Water everywhere ahead of the character, which runs towards +y.
    world().settings.water_areas.push_back({-1000.0f, 5.0f, 1000.0f, 100000.0f, 0.0f});
    JumpAt(timeline(), kJumpMs);
    GetParam().script(timeline());
    // Jump animations while in the water: none may bring a boost.
    PlayJumpAnimAt(timeline(), 20000, "JUMP_INAIR_R", 1000.0);
    PlayJumpAnimAt(timeline(), 20600, "JUMP_ON_SPOT", 400.0);
    SetInWaterAt(timeline(), 21500, false); // climbs out
    JumpAt(timeline(), 22000);
    RunUntil(23000);
    std::vector<Pass> passes = Passes();

    const sim::Character& me = world().player_char();
    ASSERT_GE(me.jumps.size(), 1u);
    EXPECT_TRUE(me.jumps[0].landed_in_water);
    ASSERT_LT(me.jumps[0].landed_ms, 19000u) << "the jump should be down before the water scenes";

    std::vector<Call> sets = AllCalls(passes, "SetCharVelocity");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].t, FrameAt(kJumpMs));
    EXPECT_EQ(sets[1].t, FrameAt(22000));
    std::size_t water_passes = 0;
    for (const Pass& p : PassesFrom(passes, me.jumps[0].landed_ms)) {
        if (p.t_ms >= FrameAt(21500)) {
            break;
        }
        EXPECT_TRUE(Only(p.calls, "IsCharPlayingAnim").empty())
            << "the jump boost looked at " << p.t_ms << " ms, before dry ground";
        water_passes += !Only(p.calls, "IsCharInWater").empty();
    }
    EXPECT_GT(water_passes, 20u);
}

INSTANTIATE_TEST_SUITE_P(Passive, WaterLandingTest, ::testing::ValuesIn(kInTheWater),
                         [](const auto& info) { return std::string(info.param.name); });

// A running jump with "JUMP_ON_SPOT" playing too: the running boost, and no
// standing boost in that pass or while the latch holds.
TEST_F(PassiveTest, RunningAndStandingBoostsNeverShareAPass) {
    JumpAt(timeline(), kJumpMs);
    PlayJumpAnimAt(timeline(), kJumpMs, "JUMP_ON_SPOT", 100000.0);
    RunUntil(20000);
    std::vector<Pass> passes = Passes();

    const Pass jump = PassAt(passes, FrameAt(kJumpMs));
    for (const Call& c : Only(jump.calls, "IsCharPlayingAnim")) {
        EXPECT_NE(PlayingName(c), "JUMP_ON_SPOT") << c.line;
    }
    EXPECT_EQ(Only(jump.calls, "SetCharVelocity").size(), 1u);
    EXPECT_EQ(AllCalls(passes, "SetCharVelocity").size(), 1u);
    for (const Call& w : AllCalls(passes, "Wait")) {
        EXPECT_NE(w.args[0], 250) << "a standing-jump boost at " << w.t << " ms";
    }
    ASSERT_EQ(world().player_char().jumps.size(), 1u);
}

//-----------------------------------------------------------------------------
// The standing jump
//-----------------------------------------------------------------------------

struct StandingCase {
    const char* name;
    double anim_ms;         // at the normal rate; the boost plays it at twice that
    bool plays_at_the_push; // whether "JUMP_ON_SPOT" still plays 250 ms on
};

void PrintTo(const StandingCase& k, std::ostream* os) {
    *os << k.name;
}

const StandingCase kStandingCases[] = {
    {"OverBeforeThePush", 200.0, false},
    {"StillPlayingAtThePush", 1200.0, true},
};

class StandingJumpTest : public PassiveTest, public ::testing::WithParamInterface<StandingCase> {};

TEST_P(StandingJumpTest, IsPushedStraightUp250MsLater) {
    const StandingCase& k = GetParam();
    sim::JumpStart start;
    start.kind = sim::JumpKind::Standing;
    start.anim_ms = k.anim_ms;
    JumpAt(timeline(), kJumpMs, start);
    RunUntil(20000);
    std::vector<Pass> passes = Passes();

    std::vector<Call> boost = From(PassAt(passes, FrameAt(kJumpMs)), "IsCharPlayingAnim");
    ASSERT_GE(boost.size(), 7u);
    EXPECT_EQ(PlayingName(boost[0]), "JUMP_INAIR_R");
    EXPECT_EQ(PlayingName(boost[1]), "JUMP_INAIR_L");
    EXPECT_EQ(FromFn(boost[2]),
              R"("fn":"IsCharPlayingAnim","args":[4097,"JUMP_STD","JUMP_ON_SPOT"],"ret":true})");
    EXPECT_EQ(FromFn(boost[3]), R"("fn":"Wait","args":[250]})");
    const Call& lift = boost[4];
    const Call& set = boost[5];
    EXPECT_EQ(lift.fn, "GenerateRandomFloatInRange");
    EXPECT_EQ(lift.args, json::parse("[2.5,5.0]"));
    EXPECT_GE(lift.t, boost[3].t + 250);
    EXPECT_LT(lift.t, boost[3].t + 250 + kFrameLengthMs);
    ASSERT_EQ(set.fn, "SetCharVelocity");
    EXPECT_EQ(set.t, lift.t);
    const std::string straight_up = R"("args":[4097,0.0,0.0,)";
    EXPECT_EQ(set.line.substr(set.line.find("\"args\":"), straight_up.size()), straight_up);
    float z = F32(set.args[3]);
    EXPECT_EQ(Bits(z), Bits(static_cast<float>(10.0 + F32(lift.out[0]))));
    EXPECT_GE(z, 12.5f);
    EXPECT_LE(z, 15.0f);

    // Then it waits for the animation, if it still plays, and returns; it
    // looks before it waits, so an animation already over costs no frame.
    EXPECT_EQ(boost[6].fn, "IsCharPlayingAnim");
    if (!k.plays_at_the_push) {
        EXPECT_EQ(boost.size(), 8u) << "the wait should not have waited";
    }
    std::size_t still_playing = 0;
    for (std::size_t i = 6; i < boost.size(); ++i) {
        const Call& c = boost[i];
        ASSERT_TRUE(c.fn == "IsCharPlayingAnim" || c.fn == "Wait") << c.line;
        if (c.fn == "IsCharPlayingAnim") {
            EXPECT_EQ(PlayingName(c), "JUMP_ON_SPOT");
            still_playing += c.ret == true;
        }
    }
    EXPECT_EQ(still_playing > 0, k.plays_at_the_push);
    EXPECT_EQ(FromFn(boost[boost.size() - 2]),
              R"("fn":"IsCharPlayingAnim","args":[4097,"JUMP_STD","JUMP_ON_SPOT"],"ret":false})");

    EXPECT_EQ(AllCalls(passes, "SetCharVelocity").size(), 1u);
    const sim::Character& me = world().player_char();
    ASSERT_EQ(me.jumps.size(), 1u);
    EXPECT_GT(me.jumps[0].peak_z, 5.0f * UnboostedPeak(world().settings, start));
}

INSTANTIATE_TEST_SUITE_P(Passive, StandingJumpTest, ::testing::ValuesIn(kStandingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Climbing out of the water, where the latch of a jump into it still held,
// straight into a jump on the spot: the grounded block clears the latch and
// the standing jump is boosted in that same pass, while still on the ground.
TEST_F(PassiveTest, AStandingJumpSeenOnTheGroundIsBoostedWhateverTheLatchWas) {
    world().settings.water_areas.push_back({-1000.0f, 5.0f, 1000.0f, 100000.0f, 0.0f});
    JumpAt(timeline(), kJumpMs);
    timeline().At(20000, "climbs out and jumps on the spot", [](sim::World& w, std::uint64_t now) {
        w.LeaveWater();
        sim::JumpStart start;
        start.kind = sim::JumpKind::Standing;
        start.takeoff_delay_ms = 400; // still crouching when the push comes
        w.StartJump(start, now);
    });
    RunUntil(24000);
    std::vector<Pass> passes = Passes();

    ASSERT_GE(world().player_char().jumps.size(), 1u);
    ASSERT_TRUE(world().player_char().jumps[0].landed_in_water);
    const Pass out = PassAt(passes, FrameAt(20000));
    ASSERT_FALSE(Only(out.calls, "IsCharInWater").empty());
    EXPECT_EQ(Only(out.calls, "IsCharInWater")[0].ret, false);
    std::vector<Call> sets = Only(out.calls, "SetCharVelocity");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].t, FrameAt(FrameAt(20000) + 250));
    EXPECT_EQ(F32(sets[0].args[1]), 0.0f);
    EXPECT_EQ(F32(sets[0].args[2]), 0.0f);
    EXPECT_EQ(AllCalls(passes, "SetCharVelocity").size(), 2u);

    const sim::Character& me = world().player_char();
    ASSERT_EQ(me.jumps.size(), 2u);
    EXPECT_EQ(me.jumps[1].kind, sim::JumpKind::Standing);
    EXPECT_EQ(me.jumps[1].velocity_sets, 1u);
    EXPECT_GT(me.jumps[1].peak_z, 7.0f); // 12.5 m/s up at least
}

//-----------------------------------------------------------------------------
// The arithmetic
//-----------------------------------------------------------------------------

struct VelocityCase {
    const char* name;
    float speed;
    sim::Vec3 read;
    float lift;
    sim::Vec3 want;
};

void PrintTo(const VelocityCase& k, std::ostream* os) {
    *os << k.name;
}

const VelocityCase kVelocityCases[] = {
    {"SpeedZero", 0.0f, {3.0f, 4.0f, -5.0f}, 3.25f, {0.0f, 0.0f, 3.25f}},
    {"LargeSpeed", 1.0e6f, {7.0f, 0.5f, 4.0f}, 2.5f, {7.0e6f, 5.0e5f, 4000002.5f}},
    {"NegativeComponents", 7.5f, {-2.25f, 1.5f, -0.75f}, 4.0f, {-16.875f, 11.25f, -1.625f}},
    // (1 + 2^-23)^2 rounded to a float first is 1 + 2^-22, and 4 + 2^-22 is
    // a tie that rounds to 4.0; unrounded, the product's 2^-46 tips the sum
    // up to 4 + 2^-21.
    {"ProductNotRoundedBeforeTheLift",
     0x1.000002p0f,
     {1.0f, -1.0f, 0x1.000002p0f},
     3.0f,
     {0x1.000002p0f, -0x1.000002p0f, 0x1.000002p2f}},
};

class VelocityTest : public PassiveTest, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(VelocityTest, IsScaledAndLiftedToTheBit) {
    const VelocityCase& k = GetParam();
    // No gravity, high up: the velocity the boost reads is the one chosen.
    world().settings.gravity = 0.0f;
    world().player_char().pos.z = 50.0f;
    world().ScriptFloats(2.5f, 5.0f, {k.lift});
    sim::JumpStart start;
    start.speed = k.speed;
    start.velocity = k.read;
    start.anim_ms = 100.0;
    JumpAt(timeline(), kJumpMs, start);
    RunUntil(kJumpMs + 500);

    std::vector<Call> boost = From(PassAt(Passes(), FrameAt(kJumpMs)), "GetCharSpeed");
    ASSERT_GE(boost.size(), 4u);
    ASSERT_EQ(Bits(F32(boost[0].out[0])), Bits(k.speed));
    ASSERT_EQ(boost[1].fn, "GetCharVelocity");
    ASSERT_EQ(Bits(F32(boost[1].out[0])), Bits(k.read.x));
    ASSERT_EQ(Bits(F32(boost[1].out[1])), Bits(k.read.y));
    ASSERT_EQ(Bits(F32(boost[1].out[2])), Bits(k.read.z));
    ASSERT_EQ(Bits(F32(boost[2].out[0])), Bits(k.lift));
    ASSERT_EQ(boost[3].fn, "SetCharVelocity");
    EXPECT_EQ(Bits(F32(boost[3].args[1])), Bits(k.want.x));
    EXPECT_EQ(Bits(F32(boost[3].args[2])), Bits(k.want.y));
    EXPECT_EQ(Bits(F32(boost[3].args[3])), Bits(k.want.z));
    // And the world was given exactly that.
    const sim::Jump& jump = *world().player_char().jump;
    EXPECT_EQ(Bits(jump.last_velocity_set.z), Bits(k.want.z));
}

INSTANTIATE_TEST_SUITE_P(Passive, VelocityTest, ::testing::ValuesIn(kVelocityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VelocityArithmetic, TheRoundingCaseTellsTheTwoOrdersApart) {
    // Rounded to a float after the product, the sum would come out 4.0.
    volatile float z = 0x1.000002p0f;
    volatile float speed = 0x1.000002p0f;
    float product = z * speed;
    EXPECT_EQ(Bits(product + 3.0f), Bits(4.0f));
    EXPECT_NE(Bits(product + 3.0f), Bits(0x1.000002p2f));
}

//-----------------------------------------------------------------------------
// The frame loop waits with the boost
//-----------------------------------------------------------------------------

class HeldFrameLoopTest : public PassiveTest,
                          public ::testing::WithParamInterface<sim::JumpKind> {};

// While a boosted jump's animation plays (1.5 s here), nothing else runs: no
// player refresh, no korva tick, no key poll, even with a key held. The next
// pass finds the tick long overdue.
TEST_P(HeldFrameLoopTest, WhileTheAnimationPlays) {
    sim::JumpStart start;
    start.kind = GetParam();
    start.anim_ms = 3000.0;
    JumpAt(timeline(), kJumpMs, start);
    HoldKey(timeline(), 101, kJumpMs, kJumpMs + 2000); // keypad 5, released in the air
    RunUntil(kJumpMs + 3000);
    std::vector<Pass> passes = Passes();

    const Pass jump = PassAt(passes, FrameAt(kJumpMs));
    std::vector<Call> boost = From(jump, "IsCharPlayingAnim");
    ASSERT_FALSE(boost.empty());
    const std::set<std::string> allowed = {"IsCharPlayingAnim", "GetCharSpeed",
                                           "GetCharVelocity",   "GenerateRandomFloatInRange",
                                           "SetCharVelocity",   "Wait"};
    for (const Call& c : boost) {
        EXPECT_TRUE(allowed.count(c.fn)) << "while the boost waits: " << c.line;
    }
    EXPECT_GT(boost.back().t - boost.front().t, 1400u);

    std::vector<Pass> after = PassesFrom(passes, boost.back().t + 1);
    ASSERT_FALSE(after.empty());
    std::vector<Call> tick = Only(after[0].calls, "TimerB");
    ASSERT_EQ(tick.size(), 1u);
    EXPECT_GT(tick[0].ret.get<std::uint32_t>(), 1400u);
}

INSTANTIATE_TEST_SUITE_P(Passive, HeldFrameLoopTest,
                         ::testing::Values(sim::JumpKind::Running, sim::JumpKind::Standing),
                         [](const auto& info) {
                             return info.param == sim::JumpKind::Running ? "Running" : "Standing";
                         });

//-----------------------------------------------------------------------------
// The stand-in world's jumps
//-----------------------------------------------------------------------------

// Steps a world from now_ms until until_ms, a frame at a time.
void StepWorld(sim::World& w, std::uint64_t& now_ms, std::uint64_t until_ms) {
    while (now_ms < until_ms) {
        now_ms += 33;
        w.Step(now_ms, 33);
    }
}

bool Plays(sim::World& w, const char* name) {
    const sim::PlayingAnim* a = w.FindAnim(w.player_char(), "JUMP_STD", name);
    return a != nullptr && a->playing;
}

struct WorldJumpCase {
    const char* name;
    sim::JumpKind kind;
    bool left_foot;
    const char* anim;
};

void PrintTo(const WorldJumpCase& k, std::ostream* os) {
    *os << k.name;
}

const WorldJumpCase kWorldJumps[] = {
    {"RunningOffTheRightFoot", sim::JumpKind::Running, false, "JUMP_INAIR_R"},
    {"RunningOffTheLeftFoot", sim::JumpKind::Running, true, "JUMP_INAIR_L"},
    {"Standing", sim::JumpKind::Standing, false, "JUMP_ON_SPOT"},
};

class WorldJumpTest : public ::testing::TestWithParam<WorldJumpCase> {};

// The jump plays its animation for the time set (at the animation's speed),
// leaves the ground at once and lands; landing ends the animation.
TEST_P(WorldJumpTest, PlaysItsAnimationAndLeavesTheGround) {
    const WorldJumpCase& k = GetParam();
    sim::World w;
    sim::JumpStart start;
    start.kind = k.kind;
    start.left_foot = k.left_foot;
    start.anim_ms = 200.0;
    w.StartJump(start, 0);
    sim::Character& me = w.player_char();
    EXPECT_TRUE(me.in_air);
    EXPECT_TRUE(Plays(w, k.anim));
    EXPECT_EQ(me.speed, k.kind == sim::JumpKind::Running ? w.settings.running_speed : 0.0f);
    std::uint64_t now = 0;
    StepWorld(w, now, 198);
    EXPECT_TRUE(Plays(w, k.anim)) << "at " << now << " ms";
    StepWorld(w, now, 231);
    EXPECT_FALSE(Plays(w, k.anim)) << "at " << now << " ms";

    // A long animation is cut short by the landing.
    sim::World w2;
    start.anim_ms = 100000.0;
    w2.StartJump(start, 0);
    now = 0;
    StepWorld(w2, now, 5000);
    ASSERT_EQ(w2.player_char().jumps.size(), 1u);
    EXPECT_FALSE(w2.player_char().in_air);
    EXPECT_FALSE(Plays(w2, k.anim));
    EXPECT_GT(w2.player_char().jumps[0].peak_z, 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Passive, WorldJumpTest, ::testing::ValuesIn(kWorldJumps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorldJump, AStandingJumpCrouchesOnTheGroundUntilItsTakeOff) {
    sim::World w;
    sim::JumpStart start;
    start.kind = sim::JumpKind::Standing;
    start.takeoff_delay_ms = 300;
    w.StartJump(start, 0);
    std::uint64_t now = 0;
    StepWorld(w, now, 297);
    EXPECT_FALSE(w.player_char().in_air);
    EXPECT_TRUE(Plays(w, "JUMP_ON_SPOT"));
    StepWorld(w, now, 330);
    EXPECT_TRUE(w.player_char().in_air);
    EXPECT_FLOAT_EQ(w.player_char().pos.z, static_cast<float>(w.settings.standing_jump_vz * 0.033));
}

TEST(WorldJump, APushDuringTheCrouchLiftsAtOnceAndTheTakeOffDoesNotUndoIt) {
    sim::World w;
    sim::JumpStart start;
    start.kind = sim::JumpKind::Standing;
    start.takeoff_delay_ms = 300;
    w.StartJump(start, 0);
    std::uint64_t now = 0;
    StepWorld(w, now, 99);
    w.PushChar(w.player_char(), sim::Vec3{0.0f, 0.0f, 13.0f});
    EXPECT_TRUE(w.player_char().in_air);
    StepWorld(w, now, 500);
    // 13 m/s less 0.4 s of gravity, not the 3 m/s of the world's own take-off.
    EXPECT_GT(w.player_char().velocity.z, 8.0f);
    ASSERT_TRUE(w.player_char().jump.has_value());
    EXPECT_EQ(w.player_char().jump->velocity_sets, 1u);
}

TEST(WorldJump, LandsInWaterWhereThereIsWater) {
    sim::World w;
    w.settings.water_areas.push_back({-10.0f, 2.0f, 10.0f, 100.0f, -1.0f});
    w.StartJump(sim::JumpKind::Running, 0); // 7 m/s towards +y, into the water
    std::uint64_t now = 0;
    StepWorld(w, now, 5000);
    const sim::Character& me = w.player_char();
    ASSERT_EQ(me.jumps.size(), 1u);
    EXPECT_TRUE(me.jumps[0].landed_in_water);
    EXPECT_TRUE(me.in_water);
    EXPECT_FALSE(me.in_air);
    EXPECT_EQ(me.pos.z, -1.0f);
    // No jumping out of the water; a push up lifts it out.
    w.StartJump(sim::JumpKind::Running, now);
    EXPECT_FALSE(w.player_char().in_air);
    w.PushChar(w.player_char(), sim::Vec3{0.0f, 0.0f, 5.0f});
    EXPECT_TRUE(w.player_char().in_air);
    EXPECT_FALSE(w.player_char().in_water);
}

} // namespace
} // namespace korva_test
