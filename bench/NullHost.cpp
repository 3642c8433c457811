// NullHost.cpp - a host whose natives do nothing, for timing the plug-in's
// own share of a frame.
//
// Every native the plug-in imports is defined here as a function that keeps
// no state and answers with a constant. The constants steer the frame loop
// down its most common road: a player with control, on foot, on the ground,
// not in the air or water, no key held, korva not due, no jump playing. So
// what a frame costs here is the plug-in's own work plus one call per native
// and one Wait switch, and nothing of any world.
//
// Built twice from this one file: the timed benchmark, where NullCall is
// empty and vanishes, and a checking build (KORVA_NULL_HOST_RECORD) that
// writes every call down so the check can prove the timed frame is the one
// it claims to be.

#include "NullHost.h"

#include "host/ScriptNatives.h"

#include <cassert>

#if defined(KORVA_NULL_HOST_RECORD)
#include <charconv>
#include <string>
#include <type_traits>
#include <vector>
#endif

namespace nullhost {

namespace {
// One pointer serves every loaded script, so it has to name the scheduler whose script is running
// at the moment Wait is called. It is null until SetScript runs, and the assert in Wait catches
// that in builds with asserts on.
sim::ScriptScheduler* g_script = nullptr;
} // namespace

// Stores the pointer without owning it, so the scheduler must outlive its use here. When two
// modules are loaded, as in the frame check, it must be switched to the one about to be resumed,
// or Wait would yield on the other script's scheduler.
void SetScript(sim::ScriptScheduler* script) {
    g_script = script;
}

#if defined(KORVA_NULL_HOST_RECORD)

namespace {
// Null means calls are not being written down. The vector belongs to whoever passed it to
// RecordInto.
std::vector<std::string>* g_log = nullptr;

// As a plain function this wins over the T* template below for a const char*, so strings are
// recorded by content and not as an anonymous cell. A null string is written as "", the same as an
// empty one.
void AppendValue(std::string& line, const char* s) {
    line += '"';
    line += s == nullptr ? "" : s;
    line += '"';
}
// to_chars without a precision gives the shortest text that reads back as the same float, so two
// finite floats that differ in one bit also differ in the log. The trailing f keeps 1.0f, written
// 1f, apart from the integer 1.
void AppendValue(std::string& line, float v) {
    // The shortest form of a float takes about 15 characters at most, so 32 bytes cannot run out
    // and the error code is not looked at.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, r.ptr);
    line += 'f';
}
// Takes the integer arguments and the handle types alike; the player's handle 0x1001 appears in
// the log as 4097. Natives that pass a bool would not compile here, as to_chars has no overload
// for it.
template <typename T>
requires std::is_integral_v<T>
void AppendValue(std::string& line, T v) {
    // A 64-bit integer needs at most 20 characters, sign included.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, r.ptr);
}
// Output cells are recorded as "&": the address differs between the plug-in
// and the baseline, and what matters is that a cell was passed.
template <typename T> void AppendValue(std::string& line, T* /*cell*/) {
    line += '&';
}

// Writes one call as its name and the arguments in brackets, with no spaces, for example
// SetCharVelocity(4097,0f,0f,5f). The frame check compares these lines as text and searches for
// "Wait(0)" and "SetCharAnimSpeed(", so a change of format here must be made there too.
template <typename... Args> void NullCall(const char* fn, const Args&... args) {
    // Leaving before any string is built keeps the warm-up frames, which run with no log set, out
    // of the record.
    if (g_log == nullptr) {
        return;
    }
    std::string line = fn;
    line += '(';
    // The fold below runs left to right, so the flag is true for the first argument and false from
    // then on, which puts commas between arguments only. With no arguments the fold is empty and
    // the line reads TimerA().
    bool first = true;
    ((line += first ? "" : ",", first = false, AppendValue(line, args)), ...);
    line += ')';
    g_log->push_back(std::move(line));
}
} // namespace

// Calls are appended to whatever the vector already holds. It must stay alive until
// RecordInto(nullptr) is called; the frame check sets it just before one Resume and clears it just
// after, so each vector holds exactly one frame.
void RecordInto(std::vector<std::string>* log) {
    g_log = log;
}

#else

namespace {
// The timed build: no work at all; the arguments count as used.
template <typename... Args> inline void NullCall(const char* /*fn*/, const Args&... /*args*/) {}
} // namespace

#endif

} // namespace nullhost

using nullhost::NullCall;

// The answers. A player with control, on foot on the ground.
namespace {
// Not zero, so it differs from the handles that CreateRandomChar and GetCarCharIsUsing give out.
constexpr Char kPlayerChar = 0x1001;
} // namespace

// __func__ is the name of the function the macro stands in, so it has to be used directly in the
// native's body and not in a shared helper. __VA_OPT__ drops the comma for natives without
// parameters.
#define NULL_CALL(...) NullCall(__func__ __VA_OPT__(, ) __VA_ARGS__)

//-----------------------------------------------------------------------------
// Script control, timers and random numbers
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL Wait(uint32_t ms) {
    // Must come before the Yield: control returns from there only at the next Resume, so a later
    // record would put this Wait at the start of the next frame's log instead of the end of its
    // own.
    NULL_CALL(ms);
    assert(nullhost::g_script != nullptr && nullhost::g_script->InScript());
    // The time asked for is ignored: a Wait(5000) ends at the next Resume just as a Wait(0) does.
    // In the baseline the first two Resumes therefore stop at the start-up Waits and the third
    // runs the first frame, so 16 warm-up Resumes cover 14 frames.
    nullhost::g_script->Yield();
}
// The timers never run, so korva is never due and no ability times out.
KORVA_NATIVE uint32_t KORVA_CALL TimerA() {
    NULL_CALL();
    return 0;
}
KORVA_NATIVE uint32_t KORVA_CALL TimerB() {
    NULL_CALL();
    return 0;
}
// The value is dropped, so TimerA still reads 0 whatever it was set to.
KORVA_NATIVE void KORVA_CALL SetTimerA(uint32_t ms) {
    NULL_CALL(ms);
}
KORVA_NATIVE void KORVA_CALL SetTimerB(uint32_t ms) {
    NULL_CALL(ms);
}
// Answering with the lower bound makes every frame draw the same numbers, which the comparison of
// one frame with the next relies on. The cell is written unchecked, here and in the other natives
// with outputs, so it must not be null.
KORVA_NATIVE void KORVA_CALL GenerateRandomIntInRange(int32_t min, int32_t max, int32_t* out) {
    NULL_CALL(min, max, out);
    *out = min;
}
KORVA_NATIVE void KORVA_CALL GenerateRandomFloatInRange(float min, float max, float* out) {
    NULL_CALL(min, max, out);
    *out = min;
}

//-----------------------------------------------------------------------------
// Player
//-----------------------------------------------------------------------------

KORVA_NATIVE Player KORVA_CALL GetPlayerId() {
    NULL_CALL();
    return 0;
}
KORVA_NATIVE bool KORVA_CALL IsPlayerPlaying(Player player) {
    NULL_CALL(player);
    return true;
}
KORVA_NATIVE bool KORVA_CALL PlayerHasChar(Player player) {
    NULL_CALL(player);
    return true;
}
KORVA_NATIVE void KORVA_CALL GetPlayerChar(Player player, Char* pchar) {
    NULL_CALL(player, pchar);
    *pchar = kPlayerChar;
}
KORVA_NATIVE bool KORVA_CALL IsPlayerDead(Player player) {
    NULL_CALL(player);
    return false;
}
KORVA_NATIVE bool KORVA_CALL IsPlayerBeingArrested() {
    NULL_CALL();
    return false;
}
KORVA_NATIVE bool KORVA_CALL IsPlayerControlOn(Player player) {
    NULL_CALL(player);
    return true;
}
KORVA_NATIVE bool KORVA_CALL IsScreenFading() {
    NULL_CALL();
    return false;
}
KORVA_NATIVE void KORVA_CALL SetPlayerInvincible(Player player, int32_t on) {
    NULL_CALL(player, on);
}
// Together with the zero from GetCharArmour this shows a player with 0 of 100 armour in every
// frame.
KORVA_NATIVE void KORVA_CALL GetPlayerMaxArmour(Player player, int32_t* max) {
    NULL_CALL(player, max);
    *max = 100;
}
KORVA_NATIVE bool KORVA_CALL IsPlayerTargettingAnything(Player player) {
    NULL_CALL(player);
    return false;
}
KORVA_NATIVE void KORVA_CALL GetPlayerGroup(Player player, Group* group) {
    NULL_CALL(player, group);
    *group = 0;
}

//-----------------------------------------------------------------------------
// Character
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL StartCharFire(Char ch) {
    // Lights nothing: IsCharOnFire goes on answering false afterwards.
    NULL_CALL(ch);
}
KORVA_NATIVE bool KORVA_CALL IsCharOnFire(Char ch) {
    NULL_CALL(ch);
    return false;
}
KORVA_NATIVE bool KORVA_CALL IsCharInTaxi(Char ch) {
    NULL_CALL(ch);
    return false;
}
KORVA_NATIVE bool KORVA_CALL IsCharInAnyCar(Char ch) {
    NULL_CALL(ch);
    return false;
}
KORVA_NATIVE bool KORVA_CALL IsCharInAir(Char ch) {
    NULL_CALL(ch);
    return false;
}
KORVA_NATIVE bool KORVA_CALL IsCharInWater(Char ch) {
    NULL_CALL(ch);
    return false;
}
KORVA_NATIVE void KORVA_CALL GetCharArmour(Char ch, uint32_t* armour) {
    NULL_CALL(ch, armour);
    *armour = 0;
}
// The amount is not added anywhere, so GetCharArmour reads 0 again in the next frame and the
// script meets the same state each time.
KORVA_NATIVE void KORVA_CALL AddArmourToChar(Char ch, int32_t delta) {
    NULL_CALL(ch, delta);
}
KORVA_NATIVE void KORVA_CALL GetCharSpeed(Char ch, float* speed) {
    NULL_CALL(ch, speed);
    *speed = 0.0f;
}
KORVA_NATIVE void KORVA_CALL GetCharVelocity(Char ch, float* x, float* y, float* z) {
    NULL_CALL(ch, x, y, z);
    *x = 0.0f;
    *y = 0.0f;
    *z = 0.0f;
}
// Dropped as well; GetCharVelocity keeps answering zero on all three axes, in step with the zero
// from GetCharSpeed.
KORVA_NATIVE void KORVA_CALL SetCharVelocity(Char ch, float x, float y, float z) {
    NULL_CALL(ch, x, y, z);
}
KORVA_NATIVE void KORVA_CALL GetCharHeading(Char ch, float* heading) {
    NULL_CALL(ch, heading);
    *heading = 0.0f;
}
KORVA_NATIVE void KORVA_CALL SetCharHeading(Char ch, float heading) {
    NULL_CALL(ch, heading);
}
// Hands out 0 rather than a usable handle, wherever the character was asked for.
KORVA_NATIVE void KORVA_CALL CreateRandomChar(float x, float y, float z, Char* pchar) {
    NULL_CALL(x, y, z, pchar);
    *pchar = 0;
}
// Clears the caller's handle, unlike MarkCharAsNoLongerNeeded below, which leaves it as it was.
KORVA_NATIVE void KORVA_CALL DeleteChar(Char* pchar) {
    NULL_CALL(pchar);
    *pchar = 0;
}
KORVA_NATIVE void KORVA_CALL MarkCharAsNoLongerNeeded(Char* pchar) {
    NULL_CALL(pchar);
}
KORVA_NATIVE void KORVA_CALL SetCharVisible(Char ch, int32_t visible) {
    NULL_CALL(ch, visible);
}
KORVA_NATIVE void KORVA_CALL SetCharInvincible(Char ch, int32_t on) {
    NULL_CALL(ch, on);
}
KORVA_NATIVE void KORVA_CALL SetCharMoney(Char ch, int32_t money) {
    NULL_CALL(ch, money);
}
KORVA_NATIVE void KORVA_CALL SetCharClimbAnimRate(Char ch, float rate) {
    NULL_CALL(ch, rate);
}
KORVA_NATIVE void KORVA_CALL SetCharMoveAnimSpeedMultiplier(Char ch, float multiplier) {
    NULL_CALL(ch, multiplier);
}
KORVA_NATIVE void KORVA_CALL SetCharRelationshipAnyGroup(Char ch, int32_t setting) {
    NULL_CALL(ch, setting);
}
KORVA_NATIVE void KORVA_CALL SetCharWeaponSkill(Char ch, int32_t skill) {
    NULL_CALL(ch, skill);
}
KORVA_NATIVE void KORVA_CALL SetCharShootRate(Char ch, int32_t rate) {
    NULL_CALL(ch, rate);
}
KORVA_NATIVE void KORVA_CALL GiveWeaponToChar(Char ch, int32_t weapon, int32_t ammo,
                                              int32_t hidden) {
    NULL_CALL(ch, weapon, ammo, hidden);
}
KORVA_NATIVE void KORVA_CALL SetBlockingOfNonTemporaryEvents(Char ch, int32_t on) {
    NULL_CALL(ch, on);
}
KORVA_NATIVE void KORVA_CALL ClearCharTasks(Char ch) {
    NULL_CALL(ch);
}
KORVA_NATIVE void KORVA_CALL TaskDie(Char ch) {
    NULL_CALL(ch);
}
KORVA_NATIVE void KORVA_CALL TaskShootAtCoord(Char ch, float x, float y, float z, int32_t time_ms,
                                              int32_t pattern) {
    NULL_CALL(ch, x, y, z, time_ms, pattern);
}
// One of the few questions about the character answered with true: a script that waits for the
// shot sees it at the first ask.
KORVA_NATIVE bool KORVA_CALL IsCharShooting(Char ch) {
    NULL_CALL(ch);
    return true;
}

//-----------------------------------------------------------------------------
// Animations
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL RequestAnims(const char* group) {
    NULL_CALL(group);
}
// True at once, so a loop that waits for a group to load ends without a Wait and adds no Resume to
// the start-up.
KORVA_NATIVE bool KORVA_CALL HaveAnimsLoaded(const char* group) {
    NULL_CALL(group);
    return true;
}
// The animation comes before its group here, while the other animation natives take the group
// first. Both are plain strings, so the compiler does not notice a swap.
KORVA_NATIVE void KORVA_CALL TaskPlayAnim(Char ch, const char* anim, const char* group, float blend,
                                          int32_t loop, int32_t lock_x, int32_t lock_y,
                                          int32_t lock_f, int32_t time_ms) {
    NULL_CALL(ch, anim, group, blend, loop, lock_x, lock_y, lock_f, time_ms);
}
// No jump is ever playing, so the jump boost only asks.
KORVA_NATIVE bool KORVA_CALL IsCharPlayingAnim(Char ch, const char* group, const char* anim) {
    NULL_CALL(ch, group, anim);
    return false;
}
// Agrees with IsCharPlayingAnim above: nothing is playing, so whatever is asked about counts as
// finished.
KORVA_NATIVE bool KORVA_CALL HasCharAnimFinished(Char ch, const char* group, const char* anim) {
    NULL_CALL(ch, group, anim);
    return true;
}
// The frame check expects 226 of these in one steady frame, so any work added to this body would
// weigh 226 times in the timed figure.
KORVA_NATIVE void KORVA_CALL SetCharAnimSpeed(Char ch, const char* group, const char* anim,
                                              float speed) {
    NULL_CALL(ch, group, anim, speed);
}

//-----------------------------------------------------------------------------
// Cars
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL GetCarCharIsUsing(Char ch, Car* pcar) {
    NULL_CALL(ch, pcar);
    *pcar = 0;
}
KORVA_NATIVE void KORVA_CALL SetCanBurstCarTyres(Car car, int32_t on) {
    NULL_CALL(car, on);
}
KORVA_NATIVE void KORVA_CALL SetCarCanBeDamaged(Car car, int32_t on) {
    NULL_CALL(car, on);
}
KORVA_NATIVE void KORVA_CALL SetCarCanBeVisiblyDamaged(Car car, int32_t on) {
    NULL_CALL(car, on);
}
KORVA_NATIVE void KORVA_CALL MarkCarAsNoLongerNeeded(Car* pcar) {
    NULL_CALL(pcar);
}

//-----------------------------------------------------------------------------
// Blasts, ground and positions
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL GetOffsetFromCharInWorldCoords(Char ch, float ox, float oy, float oz,
                                                            float* x, float* y, float* z) {
    // Returns the offset itself, as if the character stood at the origin with heading 0: an offset
    // of (0, 5, 0) gives the point (0, 5, 0).
    NULL_CALL(ch, ox, oy, oz, x, y, z);
    *x = ox;
    *y = oy;
    *z = oz;
}
// Ground is found under every point, at height 0.
KORVA_NATIVE bool KORVA_CALL GetGroundZFor3DCoord(float x, float y, float z, float* ground_z) {
    NULL_CALL(x, y, z, ground_z);
    *ground_z = 0.0f;
    return true;
}
KORVA_NATIVE void KORVA_CALL AddExplosion(float x, float y, float z, int32_t kind, float radius,
                                          int32_t sound, int32_t invisible, float camera_shake) {
    NULL_CALL(x, y, z, kind, radius, sound, invisible, camera_shake);
}

//-----------------------------------------------------------------------------
// Blips and groups
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL AddBlipForChar(Char ch, Blip* pblip) {
    NULL_CALL(ch, pblip);
    *pblip = 0;
}
KORVA_NATIVE void KORVA_CALL RemoveBlip(Blip blip) {
    NULL_CALL(blip);
}
KORVA_NATIVE void KORVA_CALL SetBlipAsFriendly(Blip blip, int32_t on) {
    NULL_CALL(blip, on);
}
KORVA_NATIVE void KORVA_CALL ChangeBlipColour(Blip blip, int32_t colour) {
    NULL_CALL(blip, colour);
}
KORVA_NATIVE void KORVA_CALL ChangeBlipScale(Blip blip, float scale) {
    NULL_CALL(blip, scale);
}
// False even for the group that GetPlayerGroup or CreateGroup has just handed out, since no group
// is kept.
KORVA_NATIVE bool KORVA_CALL DoesGroupExist(Group group) {
    NULL_CALL(group);
    return false;
}
KORVA_NATIVE void KORVA_CALL CreateGroup(int32_t kind, Group* pgroup, int32_t script_owned) {
    NULL_CALL(kind, pgroup, script_owned);
    *pgroup = 0;
}
KORVA_NATIVE void KORVA_CALL SetGroupMember(Group group, Char ch) {
    NULL_CALL(group, ch);
}
KORVA_NATIVE void KORVA_CALL RemoveCharFromGroup(Char ch) {
    NULL_CALL(ch);
}
KORVA_NATIVE void KORVA_CALL SetGroupSeparationRange(Group group, float range) {
    NULL_CALL(group, range);
}

//-----------------------------------------------------------------------------
// Wanted level
//-----------------------------------------------------------------------------

KORVA_NATIVE bool KORVA_CALL IsWantedLevelGreater(Player player, int32_t level) {
    // The answer is the same for each level asked about, and AlterWantedLevel does not change it.
    NULL_CALL(player, level);
    return false;
}
KORVA_NATIVE void KORVA_CALL AlterWantedLevel(Player player, int32_t level) {
    NULL_CALL(player, level);
}
KORVA_NATIVE void KORVA_CALL ApplyWantedLevelChangeNow(Player player) {
    NULL_CALL(player);
}

//-----------------------------------------------------------------------------
// Texts and the keyboard
//-----------------------------------------------------------------------------

KORVA_NATIVE void KORVA_CALL PrintStringWithLiteralStringNow(const char* key, const char* text,
                                                             uint32_t time_ms, int32_t flag) {
    NULL_CALL(key, text, time_ms, flag);
}

// No key is ever down.
extern "C" __attribute__((visibility("default"))) short GetKeyState(int virtual_key) {
    // The symbol has default visibility so that the loaded module can bind to it; modules are
    // opened with RTLD_NOW, so a missing one would stop the load.
    NULL_CALL(virtual_key);
    // In the Win32 convention the high bit means held down and the low bit toggled on, so zero is
    // neither.
    return 0;
}
