// PluginInvariants.h - what must hold at every call the plug-in makes,
// whatever the host answers.
//
//   - The squad roster: LastMember between -1 and 6 (seven members at
//     most) and LastMemberBlip equal to it.
//   - A character the shove creates is deleted before the ability returns:
//     none is left when the dispatch tests a key again or the frame loop
//     begins a frame, and only it is ever deleted.
//   - Only the waits the plug-in uses: 0, 200, 230, 250, 300, 500, 650 and
//     5000 ms.
//   - Every argument of the right kind: the player index and character the
//     host gave, the car, blips, group and members the host made, known
//     texts, keys, animations, ranges, blast kinds and speeds.
//
// A broken invariant is reported on stderr with the call that broke it, and
// the process aborts, so the fuzzer keeps the input.
//
// Natives and animation groups are told apart by name once per text address
// and by address after that: the checker runs at every call, and string
// comparisons there would cost more than the plug-in itself (and fill the
// fuzzer's comparison tables with the checker's own words).

#pragma once

#include "FuzzAnswers.h"
#include "engine/CallObserver.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace fuzz {

class PluginInvariants : public sim::CallObserver {
  public:
    explicit PluginInvariants(FuzzAnswers& answers) : answers_(answers) {}

    void OnCall(const sim::ObservedCall& call) override;

    std::uint64_t calls() const { return calls_; }

    // Reports the broken invariant and aborts.
    [[noreturn]] static void Broken(const std::string& what, const sim::ObservedCall* call);

    // Every native the plug-in calls.
    enum class Native : std::uint8_t {
        Unknown,
        Wait,
        TimerA,
        TimerB,
        SetTimerA,
        SetTimerB,
        GenerateRandomIntInRange,
        GenerateRandomFloatInRange,
        GetKeyState,
        PrintStringWithLiteralStringNow,
        GetPlayerId,
        IsPlayerPlaying,
        PlayerHasChar,
        GetPlayerChar,
        IsPlayerDead,
        IsPlayerBeingArrested,
        IsPlayerControlOn,
        IsScreenFading,
        SetPlayerInvincible,
        GetPlayerMaxArmour,
        IsPlayerTargettingAnything,
        GetPlayerGroup,
        StartCharFire,
        IsCharOnFire,
        IsCharInTaxi,
        IsCharInAnyCar,
        IsCharInAir,
        IsCharInWater,
        GetCharArmour,
        AddArmourToChar,
        GetCharSpeed,
        GetCharVelocity,
        SetCharVelocity,
        GetCharHeading,
        SetCharHeading,
        CreateRandomChar,
        DeleteChar,
        MarkCharAsNoLongerNeeded,
        SetCharVisible,
        SetCharInvincible,
        SetCharMoney,
        SetCharClimbAnimRate,
        SetCharMoveAnimSpeedMultiplier,
        SetCharRelationshipAnyGroup,
        SetCharWeaponSkill,
        SetCharShootRate,
        GiveWeaponToChar,
        SetBlockingOfNonTemporaryEvents,
        ClearCharTasks,
        TaskDie,
        TaskShootAtCoord,
        IsCharShooting,
        RequestAnims,
        HaveAnimsLoaded,
        TaskPlayAnim,
        IsCharPlayingAnim,
        HasCharAnimFinished,
        SetCharAnimSpeed,
        GetCarCharIsUsing,
        SetCanBurstCarTyres,
        SetCarCanBeDamaged,
        SetCarCanBeVisiblyDamaged,
        MarkCarAsNoLongerNeeded,
        GetOffsetFromCharInWorldCoords,
        GetGroundZFor3DCoord,
        AddExplosion,
        AddBlipForChar,
        RemoveBlip,
        SetBlipAsFriendly,
        ChangeBlipColour,
        ChangeBlipScale,
        DoesGroupExist,
        CreateGroup,
        SetGroupMember,
        RemoveCharFromGroup,
        SetGroupSeparationRange,
        IsWantedLevelGreater,
        AlterWantedLevel,
        ApplyWantedLevelChangeNow,
    };

  private:
    Native Classify(const char* fn);
    // The group's place in the plug-in's list of groups, -1 for another.
    int GroupOf(const char* group);

    void CheckRoster(const sim::ObservedCall& c);
    void TrackCreated(Native n, const sim::ObservedCall& c);
    void CheckArgs(Native n, const sim::ObservedCall& c);

    bool IsPlayerChar(std::uint32_t h) const { return h == answers_.player_char(); }
    bool IsShooter(std::uint32_t h) const { return shooter_pending_ && h == shooter_; }
    bool IsNewestMember(std::uint32_t h) const;
    bool IsNewestBlip(std::uint32_t h) const;

    FuzzAnswers& answers_;
    std::uint64_t calls_ = 0;
    std::unordered_map<const char*, Native> natives_;
    std::unordered_map<const char*, int> groups_;
    // The shove asks for the character's heading right before it creates
    // its shooter; a character created otherwise is a bodyguard.
    bool shove_creates_next_ = false;
    // The shooter the shove created and has not deleted yet (0 when the
    // game could not make it: the plug-in goes on with the 0 handle).
    std::uint32_t shooter_ = 0;
    bool shooter_pending_ = false;
};

} // namespace fuzz
