// The bodyguard squad on keypad 6: a tap summons one more armed, invincible
// member with a friendly blip into the player's group, up to seven; a hold
// past one second dismisses the whole squad. The roster outlives every call.

#include "support/AbilityFixture.h"

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <optional>

namespace korva_test {
namespace {

// Queues key presses on a simulated timeline, runs the host, then checks the calls the plug-in
// made against the world they left behind. SetUp supplies plenty of korva, TapAt and Summon
// schedule presses that take effect once RunUntil plays them, and RunOf picks one use of the key
// out of the trace. ReadRoster adds the plug-in's own counters, so trace, game state and roster
// can be compared for the same moment. Handles are predictable: the player is 4097, members count
// up from 4098 and their blips from 12289.
const std::string kSquadFull = "You cannot create more members!";

// The plug-in's squad roster, read out of the loaded module.
struct Roster {
    // Cell i of both arrays belongs to the same member: the first tap puts 4098 and 12289 in cell
    // 0, the third puts 4100 and 12291 in cell 2.
    std::array<std::uint32_t, 7> chars{};
    std::array<std::uint32_t, 7> blips{};
    // Index of the newest member, not a count: 0 means one member, 6 a full squad, -1 an empty
    // one.
    int last = 0;
    int last_blip = 0;
};

// Copies the variables out, so a Roster is a snapshot that later frames do not change; read it
// again after another RunUntil. Failures are recorded with ADD_FAILURE because ASSERT macros
// cannot be used in a function that returns a value. The caller then gets the default roster and
// the test still fails.
Roster ReadRoster() {
    Roster r;
    // The module the host loaded: RTLD_NOLOAD finds it without loading a
    // second copy.
    void* module = dlopen(KORVA_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) {
        ADD_FAILURE() << "the module is not loaded";
        return r;
    }
    // The casts from void* are unchecked, so the element types here must match the variables in
    // the module. The names are looked up as plain strings, so the module has to export them
    // unmangled.
    auto* chars = static_cast<const std::uint32_t*>(dlsym(module, "MemberChars"));
    auto* blips = static_cast<const std::uint32_t*>(dlsym(module, "MemberBlips"));
    // A signed byte, so that -1 can stand for the empty squad.
    auto* last = static_cast<const std::int8_t*>(dlsym(module, "LastMember"));
    auto* last_blip = static_cast<const std::int8_t*>(dlsym(module, "LastMemberBlip"));
    if (chars && blips && last && last_blip) {
        for (int i = 0; i < 7; ++i) {
            r.chars[i] = chars[i];
            r.blips[i] = blips[i];
        }
        r.last = *last;
        r.last_blip = *last_blip;
    } else {
        ADD_FAILURE() << "the roster is not visible in the module";
    }
    // RTLD_NOLOAD still adds a reference to the module. Without this close the module, and the
    // roster inside it, would stay loaded after its host lets it go.
    dlclose(module);
    return r;
}

class SquadTest : public AbilityTest {
  protected:
    void SetUp() override {
        AbilityTest::SetUp();
        // Seven members at 30 each cost 210, so no test runs short of korva unless it sets a lower
        // amount itself.
        SetKorva(1000);
    }

    // A fresh host with another frame length, set up as SetUp does.
    void Remake(std::uint32_t frame_ms) {
        // Has to match the frame length given to the host below: Frame, TapAt and Summon all
        // compute with it, and a mismatch would put presses between the host's frames.
        frame_ms_ = frame_ms;
        sim::HostOptions options;
        options.frame_ms = frame_ms;
        MakeAbilityHost(options);
        // The fresh host brings a fresh world, so the korva given in SetUp has to be given again.
        SetKorva(1000);
    }

    // Rounds a time up to a frame of the current host; a time already on a frame stays as it is.
    std::uint64_t Frame(std::uint64_t t_ms) const { return FrameAt(t_ms, frame_ms_); }

    // A tap: down in the frame at at_ms, up in the next one.
    void TapAt(std::uint64_t at_ms) {
        std::uint64_t f = Frame(at_ms);
        HoldKey(kKeypad6, f, f + frame_ms_);
    }

    // Taps n members into the squad, one every five frames from the first
    // frame at or after from_ms; gives the frame after the last one's end.
    std::uint64_t Summon(int n, std::uint64_t from_ms) {
        // With n at 0 nothing is pressed and the result is simply this first frame, which lets
        // callers use the same line for an empty squad.
        std::uint64_t f = Frame(from_ms);
        for (int i = 0; i < n; ++i) {
            TapAt(f);
            // Five frames leave room for a whole use: down in the first, up with the blast in the
            // second, the member in the third. The next press therefore finds the previous run
            // finished.
            f += 5 * frame_ms_;
        }
        return f;
    }

    // The calls of one frame of a run.
    static std::vector<std::string> AtTime(const AbilityRun& run, std::uint64_t t_ms) {
        // Keeps the order of the calls within the frame, so the result can be compared as a
        // sequence.
        std::vector<std::string> out;
        for (const Call& c : run.calls) {
            if (c.t == t_ms) {
                out.push_back(Show(c));
            }
        }
        return out;
    }

    // Gives the time of the first call with that name, or nullopt if the run never made it.
    static std::optional<std::uint64_t> TimeOf(const AbilityRun& run, const std::string& fn) {
        for (const Call& c : run.calls) {
            if (c.fn == fn) {
                return c.t;
            }
        }
        return std::nullopt;
    }

    // Frame length of the host in use; Remake changes it together with the host.
    std::uint32_t frame_ms_ = kFrameMs;
};

// Scripts every random draw, so the whole trace is fixed and can be compared as one list: a
// missing, extra or reordered call fails the test.
TEST_F(SquadTest, ATapSummonsOneMemberCallByCall) {
    SetKorva(100);
    // Scripted draws are handed out in order for this exact range: 3.0 becomes the first offset
    // and -4.0 the second.
    world().ScriptFloats(-10.0f, 10.0f, {3.0f, -4.0f});
    // Two 8s in a row show that the redraw is a loop and not a single retry; 12 is the first value
    // it accepts.
    world().ScriptInts(7, 19, {8, 8, 12});
    world().settings.ground_z = 0.5f;
    HoldKey(kKeypad6, kPressMs, kPressMs + 33);
    RunUntil(kPressMs + 500);

    AbilityRun run = RunOf(kKeypad6);
    ASSERT_TRUE(run.returned);
    // Paying is two additions: take off the maximum, 100, then add back what should remain, 100 -
    // 30 = 70. In the key states, -127 is down and 1 is up, both with the toggle bit set by this
    // first press.
    std::vector<std::string> expected = {
        "GetCharArmour[4097]->[100]",
        "SetTimerA[0]",
        // The press frame: held, the clock at 0.
        "GetKeyState[102]=-127",
        "TimerA[]=0",
        "TimerA[]=0",
        "Wait[0]",
        // Up: a tap. Paid, then the spot and its blast.
        "GetKeyState[102]=1",
        "GetCharArmour[4097]->[100]",
        "GetPlayerMaxArmour[0]->[100]",
        "AddArmourToChar[4097,-100]",
        "AddArmourToChar[4097,70]",
        "GenerateRandomFloatInRange[-10.0,10.0]->[3.0]",
        "GenerateRandomFloatInRange[-10.0,10.0]->[-4.0]",
        "GetOffsetFromCharInWorldCoords[4097,3.0,-4.0,1000.0]->[3.0,-4.0,1000.0]",
        "GetGroundZFor3DCoord[3.0,-4.0,1000.0]=true->[0.5]",
        "AddExplosion[3.0,-4.0,0.5,7,1.0,1,0,0.125]",
        "Wait[0]",
        // A frame later, the member on the blast's spot.
        "CreateRandomChar[3.0,-4.0,0.5]->[4098]",
        "AddBlipForChar[4098]->[12289]",
        "SetBlipAsFriendly[12289,1]",
        "ChangeBlipColour[12289,0]",
        "ChangeBlipScale[12289,0.75]",
        "SetCharClimbAnimRate[4098,2.0]",
        "SetCharInvincible[4098,1]",
        "SetCharMoney[4098,0]",
        "SetCharMoveAnimSpeedMultiplier[4098,2.0]",
        "SetCharRelationshipAnyGroup[4098,1]",
        "SetCharWeaponSkill[4098,1]",
        // 8 is drawn again, as often as it comes.
        "GenerateRandomIntInRange[7,19]->[8]",
        "GenerateRandomIntInRange[7,19]->[8]",
        "GenerateRandomIntInRange[7,19]->[12]",
        "GiveWeaponToChar[4098,12,100000,1]",
        "SetCharShootRate[4098,1000]",
        "GetPlayerGroup[0]->[16385]",
        "DoesGroupExist[16385]=true",
        "SetGroupMember[16385,4098]",
        "SetGroupSeparationRange[16385,1000.0]",
        "GetKeyState[102]=1",
    };
    EXPECT_EQ(Shows(run.calls), expected);

    // The blast one frame before the member, at the same x, y, z.
    ASSERT_EQ(world().blasts.size(), 1u);
    const sim::Blast& blast = world().blasts[0];
    EXPECT_EQ(blast.t_ms, kPressMs + 33);
    const sim::Character* m = world().FindChar(4098);
    ASSERT_NE(m, nullptr);
    // The key is up at +33 and the blast goes off there; the Wait[0] after it ends one frame
    // later, at +66.
    EXPECT_EQ(m->created_ms, kPressMs + 66);
    EXPECT_EQ(m->pos.x, blast.pos.x);
    EXPECT_EQ(m->pos.y, blast.pos.y);
    EXPECT_EQ(m->pos.z, blast.pos.z);

    // The member as the game now has it.
    EXPECT_TRUE(m->exists);
    // The script still owns the member, which keeps it from being cleaned up by the game until the
    // dismissal lets it go.
    EXPECT_TRUE(m->script_holds);
    EXPECT_TRUE(m->invincible);
    EXPECT_TRUE(m->visible);
    EXPECT_EQ(m->money, 0);
    EXPECT_EQ(m->climb_rate, 2.0f);
    EXPECT_EQ(m->move_multiplier, 2.0f);
    EXPECT_EQ(m->relationship_any_group, 1);
    EXPECT_EQ(m->weapon_skill, 1);
    EXPECT_EQ(m->shoot_rate, 1000);
    ASSERT_EQ(m->weapons.size(), 1u);
    EXPECT_EQ(m->weapons[0].weapon, 12);
    EXPECT_EQ(m->weapons[0].ammo, 100000);
    // The group was there already, so the member joins it and no new one is made.
    EXPECT_EQ(m->group, world().player.group);
    const sim::GroupState* g = world().FindGroup(world().player.group);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->members, (std::vector<std::uint32_t>{4098}));
    EXPECT_EQ(g->separation_range, 1000.0f);
    const sim::BlipState* b = world().FindBlip(12289);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->exists);
    EXPECT_EQ(b->ch, 4098u);
    EXPECT_TRUE(b->friendly);
    EXPECT_EQ(b->colour, 0);
    EXPECT_EQ(b->scale, 0.75f);

    Roster r = ReadRoster();
    // Both counters name cell 0, the cell just filled.
    EXPECT_EQ(r.last, 0);
    EXPECT_EQ(r.last_blip, 0);
    EXPECT_EQ(r.chars[0], 4098u);
    EXPECT_EQ(r.blips[0], 12289u);
    EXPECT_EQ(KorvaLeft(run), 70u);
}

// Leaves the draws to the seeded generator and checks bounds instead of exact values, over seven
// summons.
TEST_F(SquadTest, TheSpotLiesWithinTenOnBothAxesOnTheGround) {
    world().player_char().pos = sim::Vec3{50.0f, -20.0f, 4.0f};
    // A quarter turn swaps the two offset axes but keeps them along world x and y, so the limit of
    // 10 holds on each world axis. At 45 degrees a spot could lie up to about 14.1 away on one of
    // them.
    world().player_char().heading_deg = 90.0f;
    world().settings.ground_z = 1.5f;
    std::uint64_t end = Summon(7, kPressMs);
    RunUntil(end);

    ASSERT_EQ(world().blasts.size(), 7u);
    // Handles 4098 to 4104, one for each of the seven taps.
    for (std::uint32_t h = 4098; h < 4105; ++h) {
        const sim::Character* m = world().FindChar(h);
        ASSERT_NE(m, nullptr);
        EXPECT_LE(std::abs(m->pos.x - 50.0f), 10.0f);
        // The player stands at y = -20, so adding 20 gives the distance from the player.
        EXPECT_LE(std::abs(m->pos.y + 20.0f), 10.0f);
        EXPECT_EQ(m->pos.z, 1.5f);
        ASSERT_EQ(m->weapons.size(), 1u);
        EXPECT_GE(m->weapons[0].weapon, 7);
        EXPECT_LE(m->weapons[0].weapon, 19);
        EXPECT_NE(m->weapons[0].weapon, 8);
    }
    for (const sim::Blast& b : world().blasts) {
        EXPECT_EQ(b.pos.z, 1.5f);
    }
}

TEST_F(SquadTest, SevenMembersFillTheSquadAndTheEighthTapShowsTheCapMessage) {
    // The returned frame is the first free one after the seventh summon, so the eighth tap can
    // start there.
    std::uint64_t end = Summon(7, kPressMs);
    TapAt(end);
    RunUntil(end + 500);

    Roster r = ReadRoster();
    EXPECT_EQ(r.last, 6);
    EXPECT_EQ(r.last_blip, 6);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(r.chars[i], 4098u + i) << "cell " << i;
        EXPECT_EQ(r.blips[i], 12289u + i) << "cell " << i;
    }
    const sim::GroupState* g = world().FindGroup(world().player.group);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->members.size(), 7u);
    EXPECT_EQ(world().LiveBlips(), 7u);

    // Picks the first run that starts at end or later, which skips the seven summons.
    AbilityRun eighth = RunOf(kKeypad6, end);
    ASSERT_TRUE(eighth.returned);
    EXPECT_EQ(TextsSaying(kSquadFull), 1u);
    EXPECT_EQ(Count(eighth.calls, "PrintStringWithLiteralStringNow"), 1u);
    for (const Call& c : eighth.calls) {
        if (c.fn == "PrintStringWithLiteralStringNow") {
            // Compares the arguments too: the text, shown for 1000 ms.
            EXPECT_EQ(Show(c), R"(PrintStringWithLiteralStringNow["STRING",")" + kSquadFull +
                                   R"(",1000,0])");
        }
    }
    // Nothing spent, nothing created.
    EXPECT_EQ(Count(eighth.calls, "AddArmourToChar"), 0u);
    EXPECT_EQ(Count(eighth.calls, "CreateRandomChar"), 0u);
    EXPECT_EQ(Count(eighth.calls, "AddExplosion"), 0u);
    // The player and seven members.
    EXPECT_EQ(world().chars.size(), 8u);
}

// Queues three summons, a long hold and one more tap before running once. The hold is checked in
// the trace; the roster read at the end shows the state after that last tap.
TEST_F(SquadTest, AHoldDismissesTheSquadNewestFirstInOneFrameForFree) {
    std::uint64_t press = Summon(3, kPressMs);
    HoldKey(kKeypad6, press, press + 1500);
    // The hold ends at about press + 1500, so this tap is a separate press and starts its own run.
    std::uint64_t next = Frame(press + 1700);
    TapAt(next);
    RunUntil(next + 500);

    AbilityRun run = RunOf(kKeypad6, press);
    ASSERT_TRUE(run.returned);
    // The first reading above 1000: 1023, 31 frames in.
    std::uint64_t t = press + 1023;
    // The fourth press: the toggle bit is clear again.
    std::vector<std::string> expected = {
        "GetKeyState[102]=-128",
        "TimerA[]=1023",
        "TimerA[]=1023",
        "RemoveBlip[12291]",
        "RemoveCharFromGroup[4100]",
        "TaskDie[4100]",
        "MarkCharAsNoLongerNeeded[4100]->[4100]",
        "RemoveBlip[12290]",
        "RemoveCharFromGroup[4099]",
        "TaskDie[4099]",
        "MarkCharAsNoLongerNeeded[4099]->[4099]",
        "RemoveBlip[12289]",
        "RemoveCharFromGroup[4098]",
        "TaskDie[4098]",
        "MarkCharAsNoLongerNeeded[4098]->[4098]",
        "GetKeyState[102]=-128",
        "Wait[0]",
    };
    // Everything from the first RemoveBlip to the last release sits in one frame: there is no Wait
    // between members. The closing key reading and Wait belong to the wait for the key's release.
    EXPECT_EQ(AtTime(run, t), expected);
    EXPECT_EQ(Count(run.calls, "AddArmourToChar"), 0u);
    EXPECT_EQ(TextsSaying(kSquadFull), 0u);

    // The three are dead, let go, out of the group, their blips gone.
    for (std::uint32_t h : {4098u, 4099u, 4100u}) {
        const sim::Character* m = world().FindChar(h);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->dead);
        EXPECT_FALSE(m->script_holds);
        EXPECT_EQ(m->group, 0u);
    }
    for (std::uint32_t b : {12289u, 12290u, 12291u}) {
        EXPECT_FALSE(world().FindBlip(b)->exists);
    }

    // The next tap summons into cell 0 again, over the old handle.
    Roster r = ReadRoster();
    EXPECT_EQ(r.last, 0);
    EXPECT_EQ(r.last_blip, 0);
    // New handles keep counting up after a dismissal: three members took 4098 to 4100, so this one
    // is 4101.
    EXPECT_EQ(r.chars[0], 4101u);
    EXPECT_EQ(r.blips[0], 12292u);
    // The cells above keep what they held.
    EXPECT_EQ(r.chars[1], 4099u);
    EXPECT_EQ(r.chars[2], 4100u);
    EXPECT_EQ(world().HeldChars(), 1u);
    EXPECT_EQ(world().FindGroup(world().player.group)->members, (std::vector<std::uint32_t>{4101}));
}

// --- The hold timings ---

enum class Outcome { Summon, Dismiss, CapMessage };

// One press and what must come of it. For example, two members and a release at 1056 give a
// dismissal at 1023, one frame before the key comes up.
struct HoldCase {
    const char* name;
    std::uint32_t frame_ms;
    int members;              // in the squad at the press
    std::uint64_t release_ms; // after the press
    Outcome outcome;
    std::uint64_t decided_ms; // after the press: the blast, the first removal or the message
    bool while_held;          // decided with the key still down
};

class SquadHoldTest : public SquadTest, public ::testing::WithParamInterface<HoldCase> {
  protected:
    void SetUp() override {
        SquadTest::SetUp();
        // The base SetUp has already built a host with the usual frame length; another one is
        // needed just for the long-frame cases.
        if (GetParam().frame_ms != kFrameMs) {
            Remake(GetParam().frame_ms);
        }
    }
};

TEST_P(SquadHoldTest, TapOrHoldDecidesByTheClockAndTheSquad) {
    const HoldCase& k = GetParam();
    // With no members this only rounds the start to a frame. The start is counted in frames so
    // that it moves out with long ones.
    std::uint64_t press = Summon(k.members, kPressMs + 3 * k.frame_ms);
    // Releases are rounded up to a frame too: at 33 ms a frame, 1500 becomes 1518, while 1023 and
    // 1056 stay as given.
    std::uint64_t release = Frame(press + k.release_ms);
    HoldKey(kKeypad6, press, release);
    RunUntil(release + 10 * k.frame_ms);

    AbilityRun run = RunOf(kKeypad6, press);
    ASSERT_TRUE(run.returned);
    // The times below are measured from the press, so the run has to begin in that very frame.
    ASSERT_EQ(run.start_ms, press);
    Roster r = ReadRoster();
    // The first call that shows which way the run went. For a summon that is the blast, since the
    // member itself comes a frame later.
    const char* decider = k.outcome == Outcome::Summon    ? "AddExplosion"
                          : k.outcome == Outcome::Dismiss ? "RemoveBlip"
                                                          : "PrintStringWithLiteralStringNow";
    std::optional<std::uint64_t> decided = TimeOf(run, decider);
    ASSERT_TRUE(decided.has_value()) << decider;
    EXPECT_EQ(*decided - press, k.decided_ms);
    // Strictly before the release: when both fall at 1023, the key was already up and the case
    // counts as a tap.
    EXPECT_EQ(*decided < release, k.while_held);

    std::size_t removals = Count(run.calls, "RemoveBlip");
    std::size_t created = Count(run.calls, "CreateRandomChar");
    std::size_t spent = Count(run.calls, "AddArmourToChar");
    std::size_t full = Count(run.calls, "PrintStringWithLiteralStringNow");
    switch (k.outcome) {
    case Outcome::Summon:
        EXPECT_EQ(created, 1u);
        // One payment is two additions.
        EXPECT_EQ(spent, 2u);
        EXPECT_EQ(removals, 0u);
        // The new member's index equals the number of members before it: with two in the squad,
        // cells 0 and 1 are taken and it goes into cell 2.
        EXPECT_EQ(r.last, k.members);
        break;
    case Outcome::Dismiss:
        EXPECT_EQ(created, 0u);
        EXPECT_EQ(spent, 0u);
        EXPECT_EQ(removals, static_cast<std::size_t>(k.members));
        EXPECT_EQ(full, 0u);
        // An index of -1 makes the next summon land in cell 0.
        EXPECT_EQ(r.last, -1);
        break;
    case Outcome::CapMessage:
        EXPECT_EQ(created, 0u);
        EXPECT_EQ(spent, 0u);
        EXPECT_EQ(removals, 0u);
        EXPECT_EQ(full, 1u);
        EXPECT_EQ(r.last, 6);
        break;
    }
    EXPECT_EQ(r.last_blip, r.last);
    // Whatever it did, it returned only once the key was up.
    EXPECT_GE(run.end_ms, release);
}

// The cases pin down the dismissal window: the clock must read above 1000 and below 2000 with
// someone in the squad. With frames of 1000 the readings are 0, 1000 and 2000, so the window is
// stepped over and the hold summons; with frames of 1001 the second reading falls inside it.
INSTANTIATE_TEST_SUITE_P(
    Holds, SquadHoldTest,
    ::testing::Values(
        HoldCase{"TapWithAnEmptySquad", 33, 0, 66, Outcome::Summon, 66, false},
        HoldCase{"TapWithMembers", 33, 2, 330, Outcome::Summon, 330, false},
        // The key test comes first: up in the frame in which the clock reads
        // 1023 is still a tap.
        HoldCase{"UpAsTheClockPassesOneSecond", 33, 2, 1023, Outcome::Summon, 1023, false},
        HoldCase{"HeldOneFrameLonger", 33, 2, 1056, Outcome::Dismiss, 1023, true},
        HoldCase{"HoldWithMembers", 33, 3, 1500, Outcome::Dismiss, 1023, true},
        HoldCase{"HoldWithSeven", 33, 7, 1500, Outcome::Dismiss, 1023, true},
        HoldCase{"TapWithSeven", 33, 7, 66, Outcome::CapMessage, 66, false},
        // An empty squad: nothing until the clock reads 2000 or more, then a
        // summon with the key still down.
        HoldCase{"HoldWithAnEmptySquad", 33, 0, 3000, Outcome::Summon, 2013, true},
        HoldCase{"UpAsTheClockReachesTwoSeconds", 33, 0, 2013, Outcome::Summon, 2013, false},
        // Long frames: the clock is first seen past 1000 only at these readings.
        HoldCase{"FrameOf1000", 1000, 1, 3000, Outcome::Summon, 2000, true},
        HoldCase{"FrameOf1001", 1001, 1, 3003, Outcome::Dismiss, 1001, true},
        HoldCase{"FrameOf1999", 1999, 1, 5997, Outcome::Dismiss, 1999, true},
        HoldCase{"FrameOf2000CountsAsATap", 2000, 1, 6000, Outcome::Summon, 2000, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Korva ---

struct ShortCase {
    const char* name;
    // Counted from the press and rounded up to a frame.
    std::uint64_t release_ms;
};

class SquadShortTest : public SquadTest, public ::testing::WithParamInterface<ShortCase> {};

// Even a hold of dismissal length does nothing here: the korva check at the press comes before the
// clock, although a dismissal itself costs nothing.
TEST_P(SquadShortTest, ShortOfKorvaOnlyTheMessageShows) {
    std::uint64_t press = Summon(2, kPressMs);
    // One short of the 30 a member costs. It is set at the press and not earlier, because the two
    // summons before it have to be paid for.
    SetArmourAt(timeline(), press, 29);
    // Lowering the maximum as well leaves no room for korva to grow back to 30 during the hold.
    SetMaxArmourAt(timeline(), press, 29);
    std::uint64_t release = Frame(press + GetParam().release_ms);
    HoldKey(kKeypad6, press, release);
    RunUntil(release + 200);

    AbilityRun run = RunOf(kKeypad6, press);
    ASSERT_TRUE(run.returned);
    // The two lines below index the calls directly, so there must be at least two.
    ASSERT_GE(run.calls.size(), 2u);
    EXPECT_EQ(Show(run.calls[0]), "GetCharArmour[4097]->[29]");
    EXPECT_EQ(
        Show(run.calls[1]),
        R"(PrintStringWithLiteralStringNow["STRING","You do not have enough korva!",1000,0])");
    // Then only the wait for the release.
    for (std::size_t i = 2; i < run.calls.size(); ++i) {
        const std::string& fn = run.calls[i].fn;
        EXPECT_TRUE(fn == "GetKeyState" || fn == "Wait") << Show(run.calls[i]);
    }
    EXPECT_EQ(TextsSaying(kShortOfKorva), 1u);
    Roster r = ReadRoster();
    // Still two members, in cells 0 and 1.
    EXPECT_EQ(r.last, 1);
    EXPECT_EQ(r.last_blip, 1);
    EXPECT_FALSE(world().FindChar(4098)->dead);
    EXPECT_FALSE(world().FindChar(4099)->dead);
}

INSTANTIATE_TEST_SUITE_P(Presses, SquadShortTest,
                         ::testing::Values(ShortCase{"Tap", 66},
                                           ShortCase{"HoldPastOneSecond", 1500},
                                           ShortCase{"HoldPastTwoSeconds", 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SquadTest, KorvaThatDropsDuringTheHoldStillSummonsButSpendsNothing) {
    // Exactly the price, so the check at the press passes with nothing to spare.
    SetKorva(30);
    HoldKey(kKeypad6, kPressMs, kPressMs + 660);
    // Falls between the check at the press and the payment at the release, 660 ms in.
    SetArmourAt(timeline(), kPressMs + 330, 10);
    RunUntil(kPressMs + 1000);

    AbilityRun run = RunOf(kKeypad6);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(Count(run.calls, "CreateRandomChar"), 1u);
    EXPECT_EQ(Count(run.calls, "AddArmourToChar"), 0u);
    // The maximum is read as part of a payment, so its absence shows that the payment was skipped
    // whole and not broken off halfway.
    EXPECT_EQ(Count(run.calls, "GetPlayerMaxArmour"), 0u);
    EXPECT_EQ(ReadRoster().last, 0);
}

// --- The player's group ---

TEST_F(SquadTest, AGroupIsCreatedOnlyWhenThePlayersGroupDoesNotExist) {
    // The player still has the handle 16385, but the group behind it is gone before the first tap.
    world().FindGroup(world().player.group)->exists = false;
    std::uint64_t end = Summon(2, kPressMs);
    RunUntil(end);

    AbilityRun first = RunOf(kKeypad6, 0, 0);
    AbilityRun second = RunOf(kKeypad6, 0, 1);
    ASSERT_TRUE(first.returned);
    ASSERT_TRUE(second.returned);
    // Gives the last n calls. The run must have at least n, or the iterator would point before the
    // beginning.
    auto tail = [](const AbilityRun& run, std::size_t n) {
        std::vector<std::string> all = Shows(run.calls);
        return std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
    };
    // The new group becomes the player's own, as the second run shows: GetPlayerGroup then gives
    // 16386 and no further group is created.
    EXPECT_EQ(tail(first, 6), (std::vector<std::string>{
                                  "GetPlayerGroup[0]->[16385]",
                                  "DoesGroupExist[16385]=false",
                                  "CreateGroup[0,1]->[16386]",
                                  "SetGroupMember[16386,4098]",
                                  "SetGroupSeparationRange[16386,1000.0]",
                                  "GetKeyState[102]=1",
                              }));
    // Five calls instead of six, with CreateGroup gone. The final key state is 0 and not 1 because
    // the second press cleared the toggle bit.
    EXPECT_EQ(tail(second, 5), (std::vector<std::string>{
                                   "GetPlayerGroup[0]->[16386]",
                                   "DoesGroupExist[16386]=true",
                                   "SetGroupMember[16386,4099]",
                                   "SetGroupSeparationRange[16386,1000.0]",
                                   "GetKeyState[102]=0",
                               }));
    const sim::GroupState* g = world().FindGroup(16386);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->members, (std::vector<std::uint32_t>{4098, 4099}));
    EXPECT_EQ(g->separation_range, 1000.0f);
}

// --- What the game does meanwhile ---

TEST_F(SquadTest, AMemberTheGameRemovedOrKilledKeepsItsCellUntilTheDismissal) {
    std::uint64_t end = Summon(7, kPressMs);
    // Cell 2 is removed by the game, cell 4 killed.
    timeline().At(end, "the game removes a member", [](sim::World& w, std::uint64_t now) {
        w.RemoveCharByGame(4100, false, now);
        w.RemoveCharByGame(4102, true, now);
    });
    TapAt(end + 33);
    // Far enough after the tap for its run to be over, so the two presses stay apart.
    std::uint64_t hold = Frame(end + 500);
    HoldKey(kKeypad6, hold, hold + 1500);
    RunUntil(hold + 2000);

    // Still seven: the tap shows the cap message.
    AbilityRun tap = RunOf(kKeypad6, end);
    ASSERT_TRUE(tap.returned);
    EXPECT_EQ(Count(tap.calls, "CreateRandomChar"), 0u);
    EXPECT_EQ(TextsSaying(kSquadFull), 1u);

    // The dismissal makes its four calls on every cell, the gone one included.
    AbilityRun dismissal = RunOf(kKeypad6, hold);
    ASSERT_TRUE(dismissal.returned);
    std::vector<std::string> removals;
    for (const Call& c : dismissal.calls) {
        // Drops the key readings, clock readings and waits, leaving just the calls made on
        // members.
        if (c.fn == "RemoveBlip" || c.fn == "RemoveCharFromGroup" || c.fn == "TaskDie" ||
            c.fn == "MarkCharAsNoLongerNeeded") {
            removals.push_back(Show(c));
        }
    }
    std::vector<std::string> expected;
    // Newest first: from 4104 with blip 12295 down to 4098 with blip 12289.
    for (int cell = 6; cell >= 0; --cell) {
        std::string ch = std::to_string(4098 + cell);
        expected.push_back("RemoveBlip[" + std::to_string(12289 + cell) + "]");
        expected.push_back("RemoveCharFromGroup[" + ch + "]");
        expected.push_back("TaskDie[" + ch + "]");
        expected.push_back("MarkCharAsNoLongerNeeded[" + ch + "]->[" + ch + "]");
    }
    EXPECT_EQ(removals, expected);
    // Calls on the removed member must not make the host report a fault.
    EXPECT_TRUE(host().ok()) << host().fault();
    EXPECT_EQ(ReadRoster().last, -1);
    // Marking the members as no longer needed releases the script's hold on all of them.
    EXPECT_EQ(world().HeldChars(), 0u);
    EXPECT_EQ(world().LiveBlips(), 0u);
}

// Members summoned before the death and one summoned after the respawn must share one roster and
// leave in the same dismissal.
TEST_F(SquadTest, TheRosterOutlivesTheDeathAndRespawnOfThePlayer) {
    std::uint64_t end = Summon(2, kPressMs);
    DieAt(timeline(), end);
    RespawnAt(timeline(), end + 1000);
    std::uint64_t tap = Frame(end + 2000);
    TapAt(tap);
    std::uint64_t hold = Frame(tap + 500);
    HoldKey(kKeypad6, hold, hold + 1500);
    // Stops 300 ms into the hold, while the clock is still well below 1000, so the roster can be
    // read before anything is dismissed.
    RunUntil(hold + 300);

    // Before the hold decides: the third member went into cell 2.
    Roster r = ReadRoster();
    EXPECT_EQ(r.last, 2);
    EXPECT_EQ(r.chars[2], 4100u);

    // Continues the same run up to past the release; the earlier snapshot in r is not affected.
    RunUntil(hold + 2000);
    AbilityRun dismissal = RunOf(kKeypad6, hold);
    // Two members from before the death and one from after it.
    EXPECT_EQ(Count(dismissal.calls, "TaskDie"), 3u);
    EXPECT_EQ(ReadRoster().last, -1);
}

} // namespace
} // namespace korva_test
