// The hidden rocket shove on keypad 3: the shove is held still while an
// invisible shooter created beside the character fires a rocket ahead; then
// the shove runs on at twice its rate and the shooter is deleted.

#include "support/AbilityFixture.h"
#include "host/ScriptNatives.h"

#include <optional>

namespace korva_test {
namespace {

const std::vector<std::string> kGunRocketAnims = {
    "MELEE_CROUCH",   "UNHOLSTER_CROUCH", "UNHOLSTER",     "MELEE",           "RELOAD",
    "HOLSTER_CROUCH", "FIRE_CROUCH",      "RELOAD_CROUCH", "DISCARD_CROUCH",  "DISCARD",
    "HOLSTER_2_AIM",  "HOLSTER",          "FIRE",          "WALL_BLOCK_IDLE",
};

class ShoveTest : public AbilityTest {
  protected:
    void SetUp() override {
        AbilityTest::SetUp();
        SetScene();
    }

    // A fresh host with another frame length, set up as SetUp does.
    void Remake(std::uint32_t frame_ms) {
        sim::HostOptions options;
        options.frame_ms = frame_ms;
        MakeAbilityHost(options);
        SetScene();
    }

    void SetScene() {
        // The shooter's spot shows the ground lookup, its target that there
        // is none.
        FaceMinusXAboveGround();
        SetKorva(100);
    }

    // The wait for the shot, pass by pass: the frame's time, and whether the
    // pass set the 14 rates in order and then waited.
    struct WaitPass {
        std::uint64_t t = 0;
        std::uint32_t reading = 0;
        bool rates_then_wait = false;
    };
    struct ShotWait {
        std::vector<WaitPass> passes;
        std::uint64_t left_ms = 0;      // the frame in which the wait ended
        bool left_shooting = false;     // ... because the shooter was shooting
        std::uint32_t left_reading = 0; // TimerA then, when it was read
    };

    static ShotWait WaitForShot(const AbilityRun& run) {
        ShotWait w;
        std::size_t i = 0;
        while (i < run.calls.size() && run.calls[i].fn != "TaskShootAtCoord") {
            ++i;
        }
        i += 2; // TaskShootAtCoord, SetTimerA(0)
        while (i < run.calls.size() && run.calls[i].fn == "IsCharShooting") {
            const Call& shooting = run.calls[i];
            if (shooting.ret == true) {
                w.left_ms = shooting.t;
                w.left_shooting = true;
                return w;
            }
            const Call& timer = run.calls[i + 1];
            std::uint32_t reading = timer.ret.get<std::uint32_t>();
            if (reading >= 4000) {
                w.left_ms = timer.t;
                w.left_reading = reading;
                return w;
            }
            WaitPass p;
            p.t = shooting.t;
            p.reading = reading;
            p.rates_then_wait = i + 16 < run.calls.size();
            for (std::size_t k = 0; k < 14 && p.rates_then_wait; ++k) {
                Call rate = WithArgs(run.calls[i + 2 + k]);
                p.rates_then_wait = rate.fn == "SetCharAnimSpeed" && rate.args[0] == 4098 &&
                                    rate.args[1] == "GUN@ROCKET" &&
                                    rate.args[2] == kGunRocketAnims[k] && rate.args[3] == 2.0 &&
                                    rate.t == shooting.t;
            }
            p.rates_then_wait = p.rates_then_wait && Show(run.calls[i + 16]) == "Wait[0]";
            w.passes.push_back(p);
            i += 17;
        }
        return w;
    }

    static std::optional<std::uint64_t> TimeOf(const AbilityRun& run, const std::string& shown) {
        for (const Call& c : run.calls) {
            if (Show(WithArgs(c)) == shown) {
                return c.t;
            }
        }
        return std::nullopt;
    }

    // No character that the shove created is left: every character but the
    // player's is gone, and the script holds none.
    void ExpectNoCharacterLeft() {
        for (std::size_t i = 1; i < world().chars.size(); ++i) {
            EXPECT_FALSE(world().chars[i].exists) << "character " << world().chars[i].handle;
        }
        EXPECT_EQ(world().HeldChars(), 0u);
        EXPECT_EQ(world().double_deletes, 0u);
        EXPECT_EQ(world().stale_handle_calls, 0u);
    }
};

TEST_F(ShoveTest, AUseFollowsItsStepsCallByCall) {
    world().settings.shooter_delay_ms = 66;
    HoldKey(kKeypad3, kPressMs, kPressMs + 1650);
    RunUntil(kPressMs + 2500);

    AbilityRun run = RunOf(kKeypad3);
    ASSERT_TRUE(run.returned);
    std::vector<std::string> expected = {
        // Tested and paid at the start.
        "+0 GetCharArmour[4097]->[100]",
        "+0 GetCharArmour[4097]->[100]",
        "+0 GetPlayerMaxArmour[0]->[100]",
        "+0 AddArmourToChar[4097,-100]",
        "+0 AddArmourToChar[4097,80]",
        R"(+0 RequestAnims["MELEE_PED_UNARMED"])",
        R"(+0 HaveAnimsLoaded["MELEE_PED_UNARMED"]=true)",
        R"(+0 TaskPlayAnim[4097,"SHOVE","MELEE_PED_UNARMED",8.0,0,1,0,0,-1])",
        "+0 Wait[300]",
        R"(+330 SetCharAnimSpeed[4097,"MELEE_PED_UNARMED","SHOVE",0.0])",
        // The shooter: on the ground beside the character, turned its way.
        "+330 GetOffsetFromCharInWorldCoords[4097,-0.125,0.5,0.0]->[99.5,199.875,10.0]",
        "+330 GetGroundZFor3DCoord[99.5,199.875,10.0]=true->[3.0]",
        "+330 GetCharHeading[4097]->[90.0]",
        "+330 CreateRandomChar[99.5,199.875,3.0]->[4098]",
        "+330 GiveWeaponToChar[4098,18,8,1]",
        "+330 SetBlockingOfNonTemporaryEvents[4098,1]",
        "+330 SetCharHeading[4098,90.0]",
        "+330 SetCharInvincible[4098,1]",
        "+330 SetCharVisible[4098,0]",
        // The target 1000.0 ahead of it, with no ground lookup.
        "+330 GetOffsetFromCharInWorldCoords[4098,0.0,1000.0,0.0]->[-900.5,199.875,3.0]",
        "+330 TaskShootAtCoord[4098,-900.5,199.875,3.0,2000,2000]",
        "+330 SetTimerA[0]",
    };
    std::vector<std::string> timed = Timed(run);
    ASSERT_GE(timed.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(timed.begin(), timed.begin() + expected.size()), expected);

    // Two passes with the rates, then the shot is seen and the shove goes on.
    ShotWait w = WaitForShot(run);
    ASSERT_EQ(w.passes.size(), 2u);
    EXPECT_EQ(w.passes[0].t, run.start_ms + 330);
    EXPECT_EQ(w.passes[1].t, run.start_ms + 363);
    EXPECT_TRUE(w.left_shooting);
    EXPECT_EQ(w.left_ms, run.start_ms + 396);

    std::vector<std::string> after;
    bool seen = false;
    for (const std::string& line : timed) {
        seen = seen || line == "+396 IsCharShooting[4098]=true";
        if (seen) {
            after.push_back(line);
        }
    }
    ASSERT_GE(after.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 7),
              (std::vector<std::string>{
                  "+396 IsCharShooting[4098]=true",
                  R"(+396 SetCharAnimSpeed[4097,"MELEE_PED_UNARMED","SHOVE",2.0])",
                  // Deleting clears the cell, which is then marked as it is.
                  "+396 DeleteChar[4098]->[0]",
                  "+396 MarkCharAsNoLongerNeeded[0]->[0]",
                  "+396 SetTimerA[0]",
                  R"(+396 HasCharAnimFinished[4097,"MELEE_PED_UNARMED","SHOVE"]=false)",
                  "+396 TimerA[]=0",
              }));
    // The shove ends, then the key.
    EXPECT_EQ(timed.back(), "+1650 GetKeyState[99]=1");
    EXPECT_EQ(KorvaLeft(run), 80u);
}

TEST_F(ShoveTest, AnInvisibleShooterFiresAheadAndIsGoneAfterwards) {
    world().settings.shooter_delay_ms = 200;
    HoldKey(kKeypad3, kPressMs, kPressMs + 66);
    RunUntil(kPressMs + 3000);

    AbilityRun run = RunOf(kKeypad3);
    ASSERT_TRUE(run.returned);
    ASSERT_EQ(world().shots.size(), 1u);
    const sim::Shot& shot = world().shots[0];
    EXPECT_EQ(shot.shooter, 4098u);
    EXPECT_EQ(shot.weapon, 18);
    EXPECT_EQ(shot.to.x, -900.5f);
    EXPECT_EQ(shot.to.y, 199.875f);
    EXPECT_EQ(shot.to.z, 3.0f);

    const sim::Character* shooter = world().FindChar(4098);
    ASSERT_NE(shooter, nullptr);
    EXPECT_FALSE(shooter->visible);
    EXPECT_TRUE(shooter->invincible);
    EXPECT_TRUE(shooter->blocks_events);
    EXPECT_EQ(shooter->heading_deg, 90.0f);
    ASSERT_EQ(shooter->weapons.size(), 1u);
    EXPECT_EQ(shooter->weapons[0].ammo, 8);
    // Its whole life lies within the call.
    EXPECT_GE(shooter->created_ms, run.start_ms);
    EXPECT_TRUE(shooter->deleted_by_script);
    EXPECT_LE(shooter->gone_ms, run.end_ms);
    EXPECT_GE(shooter->gone_ms, shot.t_ms);
    ExpectNoCharacterLeft();
}

// --- The wait for the shot ---

struct ShotCase {
    const char* name;
    std::optional<std::uint32_t> delay_ms; // nullopt: the shooter never fires
    std::size_t passes;                    // with the rates
    bool shot;
    std::uint64_t frozen_ms;   // the shove at 0.0, after the press
    std::uint64_t released_ms; // the shove at 2.0, after the press
    std::uint32_t frame_ms = 33;
};

class ShoveShotTest : public ShoveTest, public ::testing::WithParamInterface<ShotCase> {
  protected:
    void SetUp() override {
        ShoveTest::SetUp();
        if (GetParam().frame_ms != kFrameMs) {
            Remake(GetParam().frame_ms);
        }
    }
};

TEST_P(ShoveShotTest, SetsTheRatesInEveryFrameUntilTheShotOrFourSeconds) {
    const ShotCase& k = GetParam();
    world().settings.shooter_delay_ms = k.delay_ms;
    std::uint64_t press = FrameAt(kPressMs, k.frame_ms);
    HoldKey(kKeypad3, press, press + 100);
    RunUntil(press + 8000);

    AbilityRun run = RunOf(kKeypad3);
    ASSERT_TRUE(run.returned);
    ShotWait w = WaitForShot(run);
    ASSERT_EQ(w.passes.size(), k.passes);
    for (std::size_t i = 0; i < w.passes.size(); ++i) {
        EXPECT_TRUE(w.passes[i].rates_then_wait) << "pass " << i;
        // One pass in every frame, the first at the reset.
        EXPECT_EQ(w.passes[i].reading, k.frame_ms * i);
        EXPECT_EQ(w.passes[i].t, run.start_ms + k.frozen_ms + k.frame_ms * i);
    }
    EXPECT_EQ(w.left_shooting, k.shot);
    if (!k.shot) {
        // The first reading of 4000 or more.
        EXPECT_EQ(w.left_reading, k.released_ms - k.frozen_ms);
        EXPECT_GE(w.left_reading, 4000u);
        EXPECT_LT(w.left_reading, 4000u + k.frame_ms);
    }
    EXPECT_EQ(world().shots.size(), k.shot ? 1u : 0u);

    // Held still from 300 ms in until the wait ends, then on at 2.0.
    std::optional<std::uint64_t> frozen =
        TimeOf(run, R"(SetCharAnimSpeed[4097,"MELEE_PED_UNARMED","SHOVE",0.0])");
    std::optional<std::uint64_t> released =
        TimeOf(run, R"(SetCharAnimSpeed[4097,"MELEE_PED_UNARMED","SHOVE",2.0])");
    ASSERT_TRUE(frozen && released);
    EXPECT_EQ(*frozen - run.start_ms, k.frozen_ms);
    EXPECT_EQ(*released - run.start_ms, k.released_ms);
    EXPECT_EQ(w.left_ms, *released);
    // No other speed for the shove, and none at all for 1.0.
    std::size_t shove_speeds = 0;
    for (const Call& c : run.calls) {
        if (c.fn == "SetCharAnimSpeed") {
            Call full = WithArgs(c);
            shove_speeds += full.args[0] == 4097;
        }
    }
    EXPECT_EQ(shove_speeds, 2u);
    ExpectNoCharacterLeft();
}

INSTANTIATE_TEST_SUITE_P(Shooters, ShoveShotTest,
                         ::testing::Values(
                             // Shooting at the first test: no rates, released in the frame in
                             // which the shove was held still.
                             ShotCase{"AlreadyShooting", 0, 0, true, 330, 330},
                             ShotCase{"FiresInTheNextFrame", 1, 1, true, 330, 363},
                             ShotCase{"FiresAfterHalfASecond", 500, 16, true, 330, 858},
                             // TimerA reads 0, 33, ... 3993 in the passes, then 4026.
                             ShotCase{"NeverFires", std::nullopt, 122, false, 330, 4356},
                             ShotCase{"FiresTooLate", 4100, 122, false, 330, 4356},
                             // With 50 ms frames the clock reads 4000 itself, which ends the wait.
                             ShotCase{"NeverFiresAndTheClockReadsFourSeconds", std::nullopt, 80,
                                      false, 300, 4300, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Korva and the key ---

TEST_F(ShoveTest, ExactlyTwentyKorvaRunsTheShoveInFullAndLeavesNone) {
    SetKorva(20);
    HoldKey(kKeypad3, kPressMs, kPressMs + 66);
    RunUntil(kPressMs + 3000);

    AbilityRun run = RunOf(kKeypad3);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(KorvaLeft(run), 0u);
    EXPECT_EQ(Count(run.calls, "CreateRandomChar"), 1u);
    EXPECT_EQ(Count(run.calls, "DeleteChar"), 1u);
    EXPECT_EQ(TextsSaying(kShortOfKorva), 0u);
    ExpectNoCharacterLeft();
}

TEST_F(ShoveTest, NineteenKorvaOnlyShowsTheMessage) {
    SetKorva(19);
    HoldKey(kKeypad3, kPressMs, kPressMs + 330);
    RunUntil(kPressMs + 1000);

    AbilityRun run = RunOf(kKeypad3);
    ASSERT_TRUE(run.returned);
    ASSERT_GE(run.calls.size(), 2u);
    EXPECT_EQ(Show(run.calls[0]), "GetCharArmour[4097]->[19]");
    EXPECT_EQ(run.calls[1].fn, "PrintStringWithLiteralStringNow");
    for (std::size_t i = 2; i < run.calls.size(); ++i) {
        const std::string& fn = run.calls[i].fn;
        EXPECT_TRUE(fn == "GetKeyState" || fn == "Wait") << Show(run.calls[i]);
    }
    EXPECT_EQ(TextsSaying(kShortOfKorva), 1u);
    EXPECT_EQ(world().chars.size(), 1u);
}

TEST_F(ShoveTest, AKeyHeldThroughoutGivesOneShove) {
    HoldKey(kKeypad3, kPressMs, kPressMs + 6000);
    HoldKey(kKeypad3, kPressMs + 6100, kPressMs + 6200);
    RunUntil(kPressMs + 9000);

    AbilityRun first = RunOf(kKeypad3, 0, 0);
    ASSERT_TRUE(first.returned);
    EXPECT_GE(first.end_ms, kPressMs + 6000);
    EXPECT_EQ(Count(first.calls, "TaskPlayAnim"), 1u);
    AbilityRun second = RunOf(kKeypad3, 0, 1);
    ASSERT_TRUE(second.found);
    EXPECT_GE(second.start_ms, kPressMs + 6100);
    EXPECT_FALSE(RunOf(kKeypad3, 0, 2).found);
    EXPECT_EQ(world().shots.size(), 2u);
    ExpectNoCharacterLeft();
}

// Nothing of the shove is left behind: a squad summoned before it is the same
// squad afterwards.
TEST_F(ShoveTest, LeavesTheSquadAsItFoundIt) {
    HoldKey(kKeypad6, kPressMs, kPressMs + 33);
    HoldKey(kKeypad3, kPressMs + 330, kPressMs + 396);
    HoldKey(kKeypad6, kPressMs + 3000, kPressMs + 3033);
    RunUntil(kPressMs + 3500);

    // The squad's members: 4098, then (after the shooter, 4099) 4100.
    const sim::GroupState* g = world().FindGroup(world().player.group);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->members, (std::vector<std::uint32_t>{4098, 4100}));
    EXPECT_FALSE(world().FindChar(4099)->exists);
    EXPECT_EQ(world().HeldChars(), 2u);
}

// Scripts that get the shooter wrong, run in place of the plug-in, to show
// that the world gives such a fault away.
void LeakingShooter() {
    Char shooter = 0;
    CreateRandomChar(1.0f, 2.0f, 0.0f, &shooter);
    for (;;) {
        Wait(0);
    }
}

void TwiceDeletedShooter() {
    Char shooter = 0;
    CreateRandomChar(1.0f, 2.0f, 0.0f, &shooter);
    Char copy = shooter;
    DeleteChar(&shooter);
    DeleteChar(&copy);
    for (;;) {
        Wait(0);
    }
}

void DeletedShooter() {
    Char shooter = 0;
    CreateRandomChar(1.0f, 2.0f, 0.0f, &shooter);
    DeleteChar(&shooter);
    MarkCharAsNoLongerNeeded(&shooter);
    for (;;) {
        Wait(0);
    }
}

struct WrongShooterCase {
    const char* name;
    void (*script)();
    std::size_t held;
    std::uint64_t double_deletes;
};

class WrongShooterTest : public ::testing::TestWithParam<WrongShooterCase> {};

TEST_P(WrongShooterTest, TheWorldShowsWhatIsLeftOfTheShooter) {
    const WrongShooterCase& k = GetParam();
    sim::Host host;
    host.UseEntry(k.script);
    ASSERT_TRUE(host.RunFrames(3)) << host.fault();
    EXPECT_EQ(host.world().HeldChars(), k.held);
    EXPECT_EQ(host.world().double_deletes, k.double_deletes);
}

INSTANTIATE_TEST_SUITE_P(Scripts, WrongShooterTest,
                         ::testing::Values(WrongShooterCase{"Leaked", LeakingShooter, 1, 0},
                                           WrongShooterCase{"DeletedTwice", TwiceDeletedShooter, 0,
                                                            1},
                                           WrongShooterCase{"DeletedOnce", DeletedShooter, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korva_test
