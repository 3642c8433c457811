// NativeNames.h - every call the plug-in can make, by name, and its place in
// that list.
//
// A native knows its own place at compile time (NativeName, made from the
// literal it names itself by), so a host can keep a set of natives as bits
// and test a call against it in one instruction: the session log reads a
// few calls of the hundreds a frame makes, and the rest take the plain path
// (Host::SetCallObserver). A native whose name is not listed here does not
// compile.

#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace sim {

// The natives of host/ScriptNatives.h, in its order, and the key query the
// module is given instead of the platform's (QueryKeyState).
inline constexpr auto kNativeNames = std::to_array<std::string_view>({
    "Wait",
    "TimerA",
    "TimerB",
    "SetTimerA",
    "SetTimerB",
    "GenerateRandomIntInRange",
    "GenerateRandomFloatInRange",
    "GetPlayerId",
    "IsPlayerPlaying",
    "PlayerHasChar",
    "GetPlayerChar",
    "IsPlayerDead",
    "IsPlayerBeingArrested",
    "IsPlayerControlOn",
    "IsScreenFading",
    "SetPlayerInvincible",
    "GetPlayerMaxArmour",
    "IsPlayerTargettingAnything",
    "GetPlayerGroup",
    "StartCharFire",
    "IsCharOnFire",
    "IsCharInTaxi",
    "IsCharInAnyCar",
    "IsCharInAir",
    "IsCharInWater",
    "GetCharArmour",
    "AddArmourToChar",
    "GetCharSpeed",
    "GetCharVelocity",
    "SetCharVelocity",
    "GetCharHeading",
    "SetCharHeading",
    "CreateRandomChar",
    "DeleteChar",
    "MarkCharAsNoLongerNeeded",
    "SetCharVisible",
    "SetCharInvincible",
    "SetCharMoney",
    "SetCharClimbAnimRate",
    "SetCharMoveAnimSpeedMultiplier",
    "SetCharRelationshipAnyGroup",
    "SetCharWeaponSkill",
    "SetCharShootRate",
    "GiveWeaponToChar",
    "SetBlockingOfNonTemporaryEvents",
    "ClearCharTasks",
    "TaskDie",
    "TaskShootAtCoord",
    "IsCharShooting",
    "RequestAnims",
    "HaveAnimsLoaded",
    "TaskPlayAnim",
    "IsCharPlayingAnim",
    "HasCharAnimFinished",
    "SetCharAnimSpeed",
    "GetCarCharIsUsing",
    "SetCanBurstCarTyres",
    "SetCarCanBeDamaged",
    "SetCarCanBeVisiblyDamaged",
    "MarkCarAsNoLongerNeeded",
    "GetOffsetFromCharInWorldCoords",
    "GetGroundZFor3DCoord",
    "AddExplosion",
    "AddBlipForChar",
    "RemoveBlip",
    "SetBlipAsFriendly",
    "ChangeBlipColour",
    "ChangeBlipScale",
    "DoesGroupExist",
    "CreateGroup",
    "SetGroupMember",
    "RemoveCharFromGroup",
    "SetGroupSeparationRange",
    "IsWantedLevelGreater",
    "AlterWantedLevel",
    "ApplyWantedLevelChangeNow",
    "PrintStringWithLiteralStringNow",
    "GetKeyState",
});
inline constexpr std::size_t kNativeCount = kNativeNames.size();

// Where name stands in kNativeNames, or nullopt.
constexpr std::optional<std::size_t> NativeIndex(std::string_view name) {
    for (std::size_t i = 0; i < kNativeCount; ++i) {
        if (kNativeNames[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

namespace detail {
// Not constexpr: reaching it while a NativeName is made at compile time is
// the error that names the missing native.
inline std::size_t NotANative() {
    return 0;
}
consteval std::size_t IndexOfNative(std::string_view name) {
    std::optional<std::size_t> i = NativeIndex(name);
    return i ? *i : NotANative();
}
} // namespace detail

// A native's name and place, made at compile time from its literal.
struct NativeName {
    template <std::size_t N>
    consteval NativeName(const char (&fn)[N]) // NOLINT: made from the literal, by design
        : text(fn), chars(N - 1), index(detail::IndexOfNative(std::string_view(fn, N - 1))) {}

    const char* text;
    std::size_t chars;
    std::size_t index;
};

} // namespace sim
