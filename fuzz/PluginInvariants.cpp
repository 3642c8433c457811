// PluginInvariants.cpp - what every call the plug-in makes must satisfy,
// checked as each call closes, whatever the host answered.
//
// Index
//   The plug-in's texts, animations and limits, as the checker knows them
//   Reading a call's arguments
//   Classifying a call and its animation group
//   The roster: characters, blips and cars the script holds
//   Each native's arguments
//   OnCall: one call, every check

#include "PluginInvariants.h"

#include "plugin/abilities/Abilities.h"

#include "korva/AbilityCatalogue.h"
#include "korva/KorvaFacts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace fuzz {

namespace {

using sim::CallArg;
using sim::ObservedCall;
using Native = PluginInvariants::Native;

// Builds one table row from a single spelling: the name as text and the enumerator of the same
// name, so the two cannot drift apart.
#define KORVA_NATIVE_NAME(n)                                                                       \
    { #n, Native::n }
// Classify searches this table by text. A native without a row comes back as Unknown, which
// CheckArgs treats as a broken invariant. A new native therefore needs an enumerator, a row here
// and a case in CheckArgs; with a row but no case it would leave that switch with its arguments
// unchecked.
constexpr std::pair<const char*, Native> kNatives[] = {
    KORVA_NATIVE_NAME(Wait),
    KORVA_NATIVE_NAME(TimerA),
    KORVA_NATIVE_NAME(TimerB),
    KORVA_NATIVE_NAME(SetTimerA),
    KORVA_NATIVE_NAME(SetTimerB),
    KORVA_NATIVE_NAME(GenerateRandomIntInRange),
    KORVA_NATIVE_NAME(GenerateRandomFloatInRange),
    KORVA_NATIVE_NAME(GetKeyState),
    KORVA_NATIVE_NAME(PrintStringWithLiteralStringNow),
    KORVA_NATIVE_NAME(GetPlayerId),
    KORVA_NATIVE_NAME(IsPlayerPlaying),
    KORVA_NATIVE_NAME(PlayerHasChar),
    KORVA_NATIVE_NAME(GetPlayerChar),
    KORVA_NATIVE_NAME(IsPlayerDead),
    KORVA_NATIVE_NAME(IsPlayerBeingArrested),
    KORVA_NATIVE_NAME(IsPlayerControlOn),
    KORVA_NATIVE_NAME(IsScreenFading),
    KORVA_NATIVE_NAME(SetPlayerInvincible),
    KORVA_NATIVE_NAME(GetPlayerMaxArmour),
    KORVA_NATIVE_NAME(IsPlayerTargettingAnything),
    KORVA_NATIVE_NAME(GetPlayerGroup),
    KORVA_NATIVE_NAME(StartCharFire),
    KORVA_NATIVE_NAME(IsCharOnFire),
    KORVA_NATIVE_NAME(IsCharInTaxi),
    KORVA_NATIVE_NAME(IsCharInAnyCar),
    KORVA_NATIVE_NAME(IsCharInAir),
    KORVA_NATIVE_NAME(IsCharInWater),
    KORVA_NATIVE_NAME(GetCharArmour),
    KORVA_NATIVE_NAME(AddArmourToChar),
    KORVA_NATIVE_NAME(GetCharSpeed),
    KORVA_NATIVE_NAME(GetCharVelocity),
    KORVA_NATIVE_NAME(SetCharVelocity),
    KORVA_NATIVE_NAME(GetCharHeading),
    KORVA_NATIVE_NAME(SetCharHeading),
    KORVA_NATIVE_NAME(CreateRandomChar),
    KORVA_NATIVE_NAME(DeleteChar),
    KORVA_NATIVE_NAME(MarkCharAsNoLongerNeeded),
    KORVA_NATIVE_NAME(SetCharVisible),
    KORVA_NATIVE_NAME(SetCharInvincible),
    KORVA_NATIVE_NAME(SetCharMoney),
    KORVA_NATIVE_NAME(SetCharClimbAnimRate),
    KORVA_NATIVE_NAME(SetCharMoveAnimSpeedMultiplier),
    KORVA_NATIVE_NAME(SetCharRelationshipAnyGroup),
    KORVA_NATIVE_NAME(SetCharWeaponSkill),
    KORVA_NATIVE_NAME(SetCharShootRate),
    KORVA_NATIVE_NAME(GiveWeaponToChar),
    KORVA_NATIVE_NAME(SetBlockingOfNonTemporaryEvents),
    KORVA_NATIVE_NAME(ClearCharTasks),
    KORVA_NATIVE_NAME(TaskDie),
    KORVA_NATIVE_NAME(TaskShootAtCoord),
    KORVA_NATIVE_NAME(IsCharShooting),
    KORVA_NATIVE_NAME(RequestAnims),
    KORVA_NATIVE_NAME(HaveAnimsLoaded),
    KORVA_NATIVE_NAME(TaskPlayAnim),
    KORVA_NATIVE_NAME(IsCharPlayingAnim),
    KORVA_NATIVE_NAME(HasCharAnimFinished),
    KORVA_NATIVE_NAME(SetCharAnimSpeed),
    KORVA_NATIVE_NAME(GetCarCharIsUsing),
    KORVA_NATIVE_NAME(SetCanBurstCarTyres),
    KORVA_NATIVE_NAME(SetCarCanBeDamaged),
    KORVA_NATIVE_NAME(SetCarCanBeVisiblyDamaged),
    KORVA_NATIVE_NAME(MarkCarAsNoLongerNeeded),
    KORVA_NATIVE_NAME(GetOffsetFromCharInWorldCoords),
    KORVA_NATIVE_NAME(GetGroundZFor3DCoord),
    KORVA_NATIVE_NAME(AddExplosion),
    KORVA_NATIVE_NAME(AddBlipForChar),
    KORVA_NATIVE_NAME(RemoveBlip),
    KORVA_NATIVE_NAME(SetBlipAsFriendly),
    KORVA_NATIVE_NAME(ChangeBlipColour),
    KORVA_NATIVE_NAME(ChangeBlipScale),
    KORVA_NATIVE_NAME(DoesGroupExist),
    KORVA_NATIVE_NAME(CreateGroup),
    KORVA_NATIVE_NAME(SetGroupMember),
    KORVA_NATIVE_NAME(RemoveCharFromGroup),
    KORVA_NATIVE_NAME(SetGroupSeparationRange),
    KORVA_NATIVE_NAME(IsWantedLevelGreater),
    KORVA_NATIVE_NAME(AlterWantedLevel),
    KORVA_NATIVE_NAME(ApplyWantedLevelChangeNow),
};
#undef KORVA_NATIVE_NAME

// The animation groups the plug-in names anywhere; the shooter's is last.
constexpr const char* kGroups[] = {
    "JUMP_STD",
    "SWIMMING",
    "CLIMB_STD",
    "GET_UP_BACK",
    "GET_UP",
    "MELEE_PLAYER_GROUND",
    "MELEE_UNARMED_BASE",
    "MOVE_CROUCH",
    "PED",
    "MELEE_PLAYER_UNARMED",
    "MOVE_PLAYER",
    "MELEE_PED_UNARMED",
    "GUN@ROCKET",
};
// The index of the last entry, 12 for the 13 groups above. SetCharAnimSpeed uses it to decide
// whose animation it is, so a new group has to go in before the shooter's, not after it.
constexpr int kRocketGroup = static_cast<int>(std::size(kGroups)) - 1;

// Compares the characters, not the pointers, because equal texts from the plug-in and from these
// tables may sit at different addresses. Neither side may be null; S() guarantees that for texts
// taken from a call.
bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// Writes a call as source text for the failure message, for example "Wait(0) at 66 ms". It reads
// the arguments by the kind they carry and does not go through Arg(), so it can also show a call
// whose arguments are the very thing that is wrong.
std::string Show(const ObservedCall& c) {
    std::string s = std::string(c.fn) + "(";
    for (std::size_t i = 0; i < c.argc; ++i) {
        if (i > 0) {
            s += ", ";
        }
        const CallArg& a = c.args[i];
        char buf[64];
        switch (a.kind) {
        case CallArg::Kind::U32:
            std::snprintf(buf, sizeof buf, "%u", a.u32);
            break;
        case CallArg::Kind::I32:
            std::snprintf(buf, sizeof buf, "%d", a.i32);
            break;
        case CallArg::Kind::F32:
            // Nine significant digits are enough to tell any two floats apart, so a value just off
            // an expected one does not print as equal to it.
            std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(a.f32));
            break;
        case CallArg::Kind::Str:
            // At most 40 characters of a text are shown, which with the two quotes fits the
            // 64-byte buffer; a null text is printed as a word instead of being read.
            std::snprintf(buf, sizeof buf, "\"%.40s\"", a.str ? a.str : "(null)");
            break;
        }
        s += buf;
    }
    return s + ") at " + std::to_string(c.t_ms) + " ms";
}

// Argument i of a call, of the kind the native declares; a missing or
// mistyped argument is itself a broken invariant (the host's natives and
// this checker disagree).
const CallArg& Arg(const ObservedCall& c, std::size_t i, CallArg::Kind kind) {
    // The count is tested first, so args[i] is read only when the call has that argument.
    if (i >= c.argc || c.args[i].kind != kind) {
        PluginInvariants::Broken("argument " + std::to_string(i) + " missing or of another kind",
                                 &c);
    }
    return c.args[i];
}
// U, I, F and S read an argument as the kind their letter stands for, and the run aborts if the
// host recorded another kind. A value of the right number but the wrong signedness is thus caught
// too.
std::uint32_t U(const ObservedCall& c, std::size_t i) {
    return Arg(c, i, CallArg::Kind::U32).u32;
}
std::int32_t I(const ObservedCall& c, std::size_t i) {
    return Arg(c, i, CallArg::Kind::I32).i32;
}
float F(const ObservedCall& c, std::size_t i) {
    return Arg(c, i, CallArg::Kind::F32).f32;
}
// Never returns null, so its result can go straight to Is(). CheckArgs also calls it without using
// the result, just to require that a text is there.
const char* S(const ObservedCall& c, std::size_t i) {
    const char* s = Arg(c, i, CallArg::Kind::Str).str;
    if (s == nullptr) {
        PluginInvariants::Broken("null text", &c);
    }
    return s;
}

// True when s equals one of the texts; an empty list gives false.
bool OneOf(const char* s, std::initializer_list<const char*> texts) {
    for (const char* t : texts) {
        if (Is(s, t)) {
            return true;
        }
    }
    return false;
}

// The animations the abilities play, group first.
bool PlayedAnim(const char* group, const char* name) {
    // Group and name are tested as a pair: "SHOVE" passes with "MELEE_PED_UNARMED" but not with
    // "PED", although both groups are known.
    return (Is(group, "PED") && OneOf(name, {"HANDSUP", "FUCK_U"})) ||
           (Is(group, "MELEE_PLAYER_GROUND") &&
            OneOf(name, {"GROUND_ATTACK_C", "GROUND_ATTACK_D"})) ||
           (Is(group, "MELEE_UNARMED_BASE") && Is(name, "STUN_PUNCH")) ||
           (Is(group, "MELEE_PED_UNARMED") && Is(name, "SHOVE"));
}

// The finiteness test is needed because the floor of an infinity equals itself and would otherwise
// count as whole.
bool Whole(float v) {
    return std::isfinite(v) && std::floor(v) == v;
}

} // namespace

// Prints the reason, and the call if there is one, then aborts so that the fuzzer keeps the input.
// Callers rely on it not coming back: Arg() indexes the arguments and S() hands out its pointer
// right after the test that leads here. A null call means that the run as a whole failed, not one
// native.
void PluginInvariants::Broken(const std::string& what, const ObservedCall* call) {
    std::fprintf(stderr, "korva fuzz: invariant broken: %s%s%s\n", what.c_str(), call ? " at " : "",
                 call ? Show(*call).c_str() : "");
    std::abort();
}

// Looks the name up in natives_ first and scans the table only on a miss. The outcome is stored
// even when it is Unknown, so later lookups that find the entry skip the scan.
PluginInvariants::Native PluginInvariants::Classify(const char* fn) {
    auto it = natives_.find(fn);
    if (it != natives_.end()) {
        return it->second;
    }
    Native n = Native::Unknown;
    for (const auto& [name, id] : kNatives) {
        if (Is(fn, name)) {
            n = id;
        }
    }
    natives_.emplace(fn, n);
    return n;
}

// Gives the group's index in kGroups, or -1 for a group that is not there; callers test for >= 0.
// As in Classify, misses are remembered along with hits.
int PluginInvariants::GroupOf(const char* group) {
    auto it = groups_.find(group);
    if (it != groups_.end()) {
        return it->second;
    }
    int g = -1;
    for (int i = 0; i < static_cast<int>(std::size(kGroups)); ++i) {
        if (Is(group, kGroups[i])) {
            g = i;
        }
    }
    groups_.emplace(group, g);
    return g;
}

// LastMember is the index of the newest bodyguard, -1 when there are none. The range test comes
// before the array access, so an empty roster matches no handle at all, not even 0. If the host
// failed to create the character and the newest cell holds 0, handle 0 does match.
bool PluginInvariants::IsNewestMember(std::uint32_t h) const {
    return LastMember >= 0 && LastMember <= 6 && MemberChars[LastMember] == h;
}

// The same test for the blip cells, through their own index.
bool PluginInvariants::IsNewestBlip(std::uint32_t h) const {
    return LastMemberBlip >= 0 && LastMemberBlip <= 6 && MemberBlips[LastMemberBlip] == h;
}

// Runs on every observed call, so the script must move both indices with no native call between
// the two changes. Going from 2 to 3, a native that closes while LastMember is 3 and
// LastMemberBlip still 2 ends the run.
void PluginInvariants::CheckRoster(const ObservedCall& c) {
    if (LastMember < -1 || LastMember > 6) {
        Broken("LastMember " + std::to_string(LastMember) + " outside -1..6", &c);
    }
    if (LastMemberBlip != LastMember) {
        Broken("LastMemberBlip " + std::to_string(LastMemberBlip) + " differs from LastMember " +
                   std::to_string(LastMember),
               &c);
    }
}

// Tells the two uses of CreateRandomChar apart by the call just before it. GetCharHeading directly
// followed by CreateRandomChar is the shove making its shooter; with any other call in between,
// say GetCharHeading, Wait, CreateRandomChar, the new character has to be a bodyguard. A change to
// the order of natives in the shove has to be matched here.
void PluginInvariants::TrackCreated(Native n, const ObservedCall& c) {
    switch (n) {
    case Native::GetCharHeading:
        shove_creates_next_ = true;
        return;
    case Native::CreateRandomChar: {
        std::uint32_t h = answers_.created_char();
        if (!shove_creates_next_) {
            // The check runs as the call closes, so by then the script must have advanced
            // LastMember and the new handle must already be in that cell.
            if (!IsNewestMember(h)) {
                Broken("a bodyguard created outside the roster's newest cell", &c);
            }
            return;
        }
        shove_creates_next_ = false;
        // One shooter at a time: the previous one has to go through DeleteChar before the next is
        // made.
        if (shooter_pending_) {
            Broken("a second shooter created while the first lives", &c);
        }
        // The flag, not the handle, says that a shooter is outstanding. The host may answer 0 for
        // a character it could not make, and that 0 still has to be passed to DeleteChar like any
        // other handle.
        shooter_ = h;
        shooter_pending_ = true;
        return;
    }
    case Native::DeleteChar:
        shove_creates_next_ = false;
        // Bodyguards are never deleted this way, so the call is valid only for the outstanding
        // shooter, and only once for each.
        if (!shooter_pending_ || U(c, 0) != shooter_) {
            Broken("DeleteChar of a character the shove did not create", &c);
        }
        shooter_pending_ = false;
        return;
    case Native::GetKeyState:
    case Native::GetPlayerId:
        // The dispatch tests a key again (every ability ends with the wait
        // for its key's release), or the frame loop begins a frame: the
        // shove has returned, and its shooter must be gone.
        if (shooter_pending_) {
            Broken("the shove's shooter " + std::to_string(shooter_) + " outlived the ability", &c);
        }
        break;
    default:
        break;
    }
    // Reached by the natives that did not return above. Clearing the flag here is what makes
    // "directly before" hold: a heading read earlier for another purpose does not turn a later
    // bodyguard into a shooter.
    shove_creates_next_ = false;
}

// Holds each native's arguments against the plug-in's fixed values, the host's latest answers and
// the roster. The first failed expectation aborts the run, so later lines of a case may take the
// earlier ones as true.
void PluginInvariants::CheckArgs(Native n, const ObservedCall& c) {
    auto expect = [&](bool ok, const char* what) {
        if (!ok) {
            Broken(what, &c);
        }
    };
    switch (n) {
    case Native::Unknown:
        // Broken aborts, so control does not run on into the Wait case.
        Broken("a native this checker does not know", &c);
    case Native::Wait: {
        std::span<const std::uint32_t> waits = sim::PluginWaitsMs();
        // The length must be exactly one from the plug-in's list; a computed or rounded wait
        // fails.
        expect(std::find(waits.begin(), waits.end(), U(c, 0)) != waits.end(),
               "a wait the plug-in does not use");
        return;
    }
    case Native::GetKeyState:
        expect(sim::AbilityOnKey(I(c, 0)) != nullptr, "a key that is not an ability key");
        return;
    case Native::PrintStringWithLiteralStringNow: {
        expect(Is(S(c, 0), sim::kTextKey), "a text key other than the plug-in's");
        const char* text = S(c, 1);
        // The welcome text has a display time of its own; every other plug-in text shares the
        // message time.
        bool welcome = Is(text, sim::kWelcomeText);
        expect(sim::IsPluginText(text), "an unknown text");
        expect(U(c, 2) == (welcome ? sim::kWelcomeShowMs : sim::kMessageShowMs),
               "a text shown for the wrong time");
        expect(I(c, 3) == 0, "a text with a last argument other than 0");
        return;
    }
    case Native::IsPlayerPlaying:
    case Native::PlayerHasChar:
    case Native::GetPlayerChar:
    case Native::IsPlayerDead:
    case Native::IsPlayerControlOn:
    case Native::SetPlayerInvincible:
    case Native::GetPlayerMaxArmour:
    case Native::IsPlayerTargettingAnything:
    case Native::GetPlayerGroup:
    case Native::IsWantedLevelGreater:
    case Native::AlterWantedLevel:
    case Native::ApplyWantedLevelChangeNow: {
        // Both tests are needed. The fuzzer's host also gives negative indices: input byte 0x80
        // becomes -(0x80 - 0x7F) = -1. Passing -1 back satisfies the comparison with the last
        // answer, and only the second test shows that the script went on with a player that is not
        // there.
        std::int32_t index = I(c, 0);
        expect(index == answers_.player_index(), "a player index the host did not give");
        expect(index >= 0, "a negative player index passed back");
        if (n == Native::SetPlayerInvincible) {
            expect(I(c, 1) == 1, "SetPlayerInvincible with other than 1");
        } else if (n == Native::IsWantedLevelGreater || n == Native::AlterWantedLevel) {
            expect(I(c, 1) >= 0 && I(c, 1) <= 5, "a wanted level outside 0..5");
        }
        return;
    }
    // Natives on the player's character only.
    case Native::StartCharFire:
    case Native::IsCharOnFire:
    case Native::IsCharInTaxi:
    case Native::IsCharInAnyCar:
    case Native::IsCharInAir:
    case Native::IsCharInWater:
    case Native::GetCharArmour:
    case Native::AddArmourToChar:
    case Native::GetCharSpeed:
    case Native::GetCharVelocity:
    case Native::SetCharVelocity:
    case Native::GetCharHeading:
    case Native::GetCarCharIsUsing:
    case Native::ClearCharTasks:
        // The handle must be the player's character, so passing a bodyguard or the shooter to one
        // of these natives is an error.
        expect(IsPlayerChar(U(c, 0)), "not the player's character");
        return;
    case Native::TaskPlayAnim:
        expect(IsPlayerChar(U(c, 0)), "an animation task for another character");
        // This native takes the name before the group, the reverse of PlayedAnim and of the
        // animation tests below, hence the swapped indices.
        expect(PlayedAnim(S(c, 2), S(c, 1)), "an animation no ability plays");
        expect(F(c, 3) == 8.0f && I(c, 4) == 0 && I(c, 5) == 1 && I(c, 6) == 0 && I(c, 7) == 0 &&
                   I(c, 8) == -1,
               "TaskPlayAnim with other arguments than 8.0, 0, 1, 0, 0, -1");
        return;
    case Native::IsCharPlayingAnim:
    case Native::HasCharAnimFinished:
        expect(IsPlayerChar(U(c, 0)), "an animation test of another character");
        // Any group in kGroups will do here, not just the pairs in PlayedAnim, since the script
        // may also ask about animations it does not start itself.
        expect(GroupOf(S(c, 1)) >= 0, "an unknown animation group");
        S(c, 2);
        return;
    case Native::SetCharAnimSpeed: {
        std::uint32_t ch = U(c, 0);
        int group = GroupOf(S(c, 1));
        S(c, 2);
        float speed = F(c, 3);
        expect(group >= 0, "an unknown animation group");
        // Exact comparison is fine: 0, 1 and 2 have exact float values and are expected to arrive
        // as constants, not as results of arithmetic.
        expect(speed == 0.0f || speed == 1.0f || speed == 2.0f, "an animation speed not 0, 1, 2");
        // The group decides the owner: the rocket group belongs to the shooter, every other known
        // group to the player's character.
        expect(group == kRocketGroup ? IsShooter(ch) : IsPlayerChar(ch),
               "an animation speed for the wrong character");
        return;
    }
    case Native::RequestAnims:
    case Native::HaveAnimsLoaded:
        expect(GroupOf(S(c, 0)) >= 0, "an unknown animation group");
        return;
    case Native::GetOffsetFromCharInWorldCoords: {
        std::uint32_t ch = U(c, 0);
        expect(IsPlayerChar(ch) || IsShooter(ch), "an offset from an unknown character");
        return;
    }
    // The shooter's set-up and its task.
    case Native::SetBlockingOfNonTemporaryEvents:
    case Native::SetCharHeading:
    case Native::SetCharVisible:
    case Native::TaskShootAtCoord:
    case Native::IsCharShooting:
        expect(IsShooter(U(c, 0)), "a shooter call on another character");
        return;
    case Native::SetCharInvincible: {
        std::uint32_t ch = U(c, 0);
        // The one set-up call that the shooter and a new bodyguard share, so either handle is
        // accepted.
        expect(IsShooter(ch) || IsNewestMember(ch), "invincibility for a stranger");
        expect(I(c, 1) == 1, "SetCharInvincible with other than 1");
        return;
    }
    case Native::GiveWeaponToChar: {
        std::uint32_t ch = U(c, 0);
        std::int32_t w = I(c, 1);
        // The shooter is tested first because its weapon and third argument are fixed, while a
        // bodyguard may get any weapon except 6 and 8, with 100000 as the third argument.
        if (IsShooter(ch)) {
            expect(w == 18 && I(c, 2) == 8, "the shooter armed otherwise than with 18, 8");
        } else {
            expect(IsNewestMember(ch), "a weapon for a stranger");
            expect(w != 6 && w != 8 && I(c, 2) == 100000, "a bodyguard weapon 6 or 8");
        }
        expect(I(c, 3) == 1, "GiveWeaponToChar with a last argument other than 1");
        return;
    }
    // A new bodyguard's set-up.
    case Native::AddBlipForChar:
    case Native::SetCharClimbAnimRate:
    case Native::SetCharMoney:
    case Native::SetCharMoveAnimSpeedMultiplier:
    case Native::SetCharRelationshipAnyGroup:
    case Native::SetCharWeaponSkill:
    case Native::SetCharShootRate:
        // Set-up must finish on one bodyguard before the roster moves on to the next, because only
        // the newest cell is compared.
        expect(IsNewestMember(U(c, 0)), "a member call on a character not the newest member");
        return;
    case Native::SetGroupMember:
        // The latest answer of either GetPlayerGroup or CreateGroup counts, so once a group has
        // been created, the older handle is no longer accepted.
        expect(U(c, 0) == answers_.group(), "a group the host did not give");
        expect(IsNewestMember(U(c, 1)), "a group member that is not the newest member");
        return;
    case Native::DoesGroupExist:
    case Native::SetGroupSeparationRange:
        expect(U(c, 0) == answers_.group(), "a group the host did not give");
        return;
    case Native::CreateGroup:
        expect(I(c, 0) == 0 && I(c, 1) == 1, "CreateGroup with other than 0, 1");
        return;
    case Native::SetBlipAsFriendly:
    case Native::ChangeBlipColour:
    case Native::ChangeBlipScale:
        expect(IsNewestBlip(U(c, 0)), "a blip call on a blip not the newest member's");
        return;
    // The dismissal, newest first.
    case Native::RemoveCharFromGroup:
    case Native::TaskDie:
        // The index has to step down after these calls, not before: while a bodyguard is being
        // dismissed, LastMember must still point at its cell. Lowering it first would make the
        // handle fail against the next older member.
        expect(IsNewestMember(U(c, 0)), "a dismissal out of order");
        return;
    case Native::RemoveBlip:
        // As with the members, the blip index may drop only once the blip has been removed.
        expect(IsNewestBlip(U(c, 0)), "a blip removed out of order");
        return;
    case Native::MarkCharAsNoLongerNeeded: {
        std::uint32_t h = U(c, 0);
        // The shooter's cell holds 0 once DeleteChar has cleared it.
        expect(h == 0 || IsNewestMember(h), "a character let go that the plug-in does not hold");
        return;
    }
    case Native::SetCanBurstCarTyres:
    case Native::SetCarCanBeDamaged:
    case Native::SetCarCanBeVisiblyDamaged:
        // The whole 32-bit handle is compared. The host may answer 0x80002001, the quiet car
        // handle with its top bit set, and a script that treats such a value as an error code or
        // cuts it short is caught here.
        expect(U(c, 0) == answers_.car(), "a car the host did not give");
        expect(I(c, 1) == 0, "a car protection with other than 0");
        return;
    case Native::MarkCarAsNoLongerNeeded:
        expect(U(c, 0) == answers_.car(), "a car let go that the host did not give");
        return;
    case Native::GenerateRandomIntInRange: {
        std::int32_t lo = I(c, 0);
        std::int32_t hi = I(c, 1);
        // The bounds are accepted only as these exact pairs, so 0 with 6 fails although each
        // number occurs in a valid pair.
        expect((lo == 1 && hi == 6) || (lo == 0 && hi == 250) || (lo == 7 && hi == 19),
               "a random integer range the plug-in does not use");
        return;
    }
    case Native::GenerateRandomFloatInRange: {
        float lo = F(c, 0);
        float hi = F(c, 1);
        // Besides the fixed pairs, a symmetric range is allowed when its bound is a whole number
        // from 5 to 27: -12 to 12 passes, while -12.5 to 12.5 and -12 to 13 do not. The range -1
        // to 1 lies below that span and so has to be listed by itself.
        bool ring = Whole(hi) && hi >= 5.0f && hi <= 27.0f && lo == -hi;
        expect((lo == 2.5f && hi == 5.0f) || (lo == -10.0f && hi == 10.0f) ||
                   (lo == -1.0f && hi == 1.0f) || ring,
               "a random float range the plug-in does not use");
        return;
    }
    case Native::AddExplosion: {
        std::int32_t kind = I(c, 3);
        // Checks the kind and radius only; the position depends on the host's answers and is left
        // open.
        expect(kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 6 || kind == 7 ||
                   kind == 13,
               "a blast kind no ability sets off");
        expect(F(c, 4) == 1.0f, "a blast radius other than 1.0");
        return;
    }
    case Native::SetTimerA:
    case Native::SetTimerB:
        // The script only restarts its timers and measures from there; it never sets them ahead.
        expect(U(c, 0) == 0, "a timer set to other than 0");
        return;
    // Nothing is left to compare for these. CreateRandomChar and DeleteChar have already been
    // judged by TrackCreated, which OnCall runs first.
    case Native::TimerA:
    case Native::TimerB:
    case Native::GetPlayerId:
    case Native::IsPlayerBeingArrested:
    case Native::IsScreenFading:
    case Native::CreateRandomChar:
    case Native::DeleteChar:
    case Native::GetGroundZFor3DCoord:
        return;
    }
}

// Entry point for each observed call. The roster comes first, so indices out of step are reported
// as such and not as a confusing wrong handle in a later check.
void PluginInvariants::OnCall(const ObservedCall& c) {
    ++calls_;
    Native n = Classify(c.fn);
    CheckRoster(c);
    if (n == Native::GetPlayerId) {
        // GetPlayerId marks the top of the frame loop. Once the input is spent, FuzzAnswers counts
        // these marks and lets the run end when there are more than 3. Without them Done() would
        // report the script as stuck after 20000 ms of game time: with 33 ms frames, on its 607th
        // call after the end, since 607 * 33 = 20031.
        answers_.NoteFrameTop();
    }
    TrackCreated(n, c);
    CheckArgs(n, c);
}

} // namespace fuzz
