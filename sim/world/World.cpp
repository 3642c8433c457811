// World.cpp - the simulated world: its things and handles, ground and
// water, animations, the changes scenarios script, and one frame of its own.
//
// Index
//   Keyboard
//   Things and handles (lookups, records kept and dropped)
//   Ground and positions
//   Animations
//   Scripted changes (cars, deaths, jumps, water, walks, scripted draws)
//   One frame (walks, fires, animations, flights, shots)

#include "world/World.h"

#include "engine/Invariant.h"

#include "world/HostMath.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace sim {

//-----------------------------------------------------------------------------
// Keyboard
//-----------------------------------------------------------------------------

void Keyboard::Press(int vk) {
    if (!IsKey(vk)) {
        return;
    }
    std::uint16_t& s = state[vk];
    if (IsDown(s)) {
        return; // already down: the platform flips the toggle once per press
    }
    // Bit 0 is the toggle and outlives the release. From 0, a press gives 0xFF81 and its release
    // 1; the next press gives 0xFF80 and its release 0.
    std::uint16_t toggle = static_cast<std::uint16_t>((s & 1) ^ 1);
    s = static_cast<std::uint16_t>(0xFF80 | toggle);
}

void Keyboard::Release(int vk) {
    if (!IsKey(vk)) {
        return;
    }
    std::uint16_t& s = state[vk];
    s = static_cast<std::uint16_t>(s & 1);
}

//-----------------------------------------------------------------------------
// Things and handles
//-----------------------------------------------------------------------------

// The first things of each kind keep the handles they always had; the kinds
// stay apart past them.
static_assert(HandleOf(Thing::Char, 0) == kFirstCharHandle);
static_assert(HandleOf(Thing::Car, 0) == kFirstCarHandle);
static_assert(HandleOf(Thing::Blip, 0) == kFirstBlipHandle);
static_assert(HandleOf(Thing::Group, 0) == kFirstGroupHandle);
// A kind's handles are not one unbroken run: a character's go up to 0x1FFF and continue at
// 0x10000000. Use HandleOf and NumberOf to convert, not a subtraction.
static_assert(HandleOf(Thing::Char, kLowHandles - 1) == 0x1FFF);
static_assert(HandleOf(Thing::Char, kLowHandles) == 0x10000000);
static_assert(HandleOf(Thing::Group, kHandlesPerKind - 1) == 0x4FFFFFFF);

World::World() {
    // The player is made before any other character and so gets number 0. NewChar marks it as held
    // by the script, which is undone below.
    Character& me = NewChar(Vec3{}, 0);
    me.is_player = true;
    me.script_holds = false; // the game owns the player's character
    GroupState& g = NewGroup();
    player.group = g.handle;
}

namespace {
// One overload for each kind whose records can be dropped. FindIn calls it so that the blank
// record it hands out reads as gone.
void MarkGone(Character& c) {
    c.exists = false;
}
void MarkGone(BlipState& b) {
    b.exists = false;
}
void MarkGone(CarState& c) {
    c.script_holds = false; // a dropped car is one the script let go of
}

// Records are in handle order; until some are dropped, the record of the
// number-th thing of a kind sits at that index.
template <typename T>
T* FindIn(std::vector<T>& v, Thing kind, std::uint64_t made, std::uint32_t handle, T& gone) {
    std::uint64_t number = 0;
    if (!NumberOf(kind, handle, &number) || number >= made) {
        return nullptr; // never given out, or a handle of another kind
    }
    // The quick way works while no earlier record has been dropped. Once two earlier ones are
    // gone, thing 5 sits at index 3 and the search below finds it.
    if (number < v.size() && v[number].handle == handle) {
        return &v[number];
    }
    // The binary search relies on the records staying in rising handle order, so new ones may only
    // be added at the end.
    auto it = std::lower_bound(v.begin(), v.end(), handle,
                               [](const T& t, std::uint32_t h) { return t.handle < h; });
    if (it != v.end() && it->handle == handle) {
        return &*it;
    }
    // The handle was given out but its record is dropped. The caller gets one shared blank record
    // for the kind, reset at each such lookup: what is written to it is lost, and a pointer to it
    // must not be kept past the next lookup.
    gone = T{};
    gone.handle = handle;
    MarkGone(gone);
    return &gone;
}

// The records that done() picks out, but for the newest kKeptDoneRecords of
// them, handed to act() oldest first; act() gives true to drop the record.
// Keeps the order of the rest; how many were dropped.
template <typename T, typename Done, typename Act>
std::size_t TidyDone(std::vector<T>& v, Done done, Act act) {
    std::size_t n = static_cast<std::size_t>(std::count_if(v.begin(), v.end(), done));
    if (n <= kKeptDoneRecords) {
        return 0;
    }
    // With kKeptDoneRecords + 3 records done, only the first three in the vector reach act().
    std::size_t older = n - kKeptDoneRecords;
    std::size_t seen = 0;
    std::size_t dropped = 0;
    std::erase_if(v, [&](T& t) {
        if (seen < older && done(t)) {
            // Counted whether or not act() drops the record, so records it merely empties use up
            // the older ones' share and the newest stay untouched.
            ++seen;
            if (act(t)) {
                ++dropped;
                return true;
            }
        }
        return false;
    });
    return dropped;
}

} // namespace

Character* World::FindCharSlow(std::uint32_t h) {
    return FindIn(chars, Thing::Char, made_[Index(Thing::Char)], h, gone_char_);
}
CarState* World::FindCar(std::uint32_t h) {
    return FindIn(cars, Thing::Car, made_[Index(Thing::Car)], h, gone_car_);
}
BlipState* World::FindBlip(std::uint32_t h) {
    return FindIn(blips, Thing::Blip, made_[Index(Thing::Blip)], h, gone_blip_);
}
GroupState* World::FindGroup(std::uint32_t h) {
    // Groups are few and never dropped.
    std::uint64_t number = 0;
    if (!NumberOf(Thing::Group, h, &number) || number >= groups.size()) {
        return nullptr;
    }
    // The number serves directly as the index, so taking a group out of the vector would make the
    // later handles find the wrong group.
    return &groups[number];
}

std::uint64_t World::Next(Thing kind) {
    std::uint64_t& made = made_[Index(kind)];
    KORVA_INVARIANT(made < kHandlesPerKind,
                    "a handle is given out once (the kind's are not all given out)");
    // Numbers are never reused, even after a record is dropped, so an old handle cannot come to
    // mean a newer thing.
    return made++;
}

// Moves a kind's count forward without making records. FindIn then treats the skipped handles as
// things that were made and dropped, and the next new thing takes the number count. Groups are
// barred because their number must equal their index.
void World::AssumeMade(Thing kind, std::uint64_t count) {
    KORVA_INVARIANT(kind != Thing::Group, "groups are never dropped");
    KORVA_INVARIANT(count >= made_[Index(kind)] && count <= kHandlesPerKind,
                    "a handle is given out once (the count only grows, within the kind's)");
    made_[Index(kind)] = count;
}

void World::TidyChars() {
    // Nothing else refers to such a character: it has left its group, and
    // the script holds no claim on it.
    bool drop = !settings.keep_records;
    dropped_records_ += TidyDone(
        chars,
        [](const Character& c) { return !c.is_player && !c.script_holds && (!c.exists || c.dead); },
        [&](Character& c) {
            // With keep_records on, the record stays and only its bulky lists are emptied. The
            // test leaves out records that are already empty, so that a later tidying does not
            // count them as slimmed again.
            if (!drop && (!c.anims.empty() || !c.anim_speeds.entries().empty() ||
                          !c.weapons.empty() || !c.jumps.empty())) {
                c.anims = {};
                c.anim_speeds = AnimSpeedTable{};
                c.weapons = {};
                c.jumps = {};
                ++slimmed_records_;
            }
            return drop;
        });
}

void World::TidyCars() {
    if (settings.keep_records) {
        return; // a car's record is small
    }
    // The player's car is spared even when the script has let go of it, since the player's
    // character still refers to it by handle.
    std::uint32_t in_use = player_char().car;
    dropped_records_ += TidyDone(
        cars, [in_use](const CarState& c) { return !c.script_holds && c.handle != in_use; },
        [](CarState&) { return true; });
}

void World::TidyBlips() {
    if (settings.keep_records) {
        return;
    }
    dropped_records_ += TidyDone(
        blips, [](const BlipState& b) { return !b.exists; }, [](BlipState&) { return true; });
}

// Tidying comes every kKeptDoneRecords new things of a kind, at the same
// things as when it came by the handle (0x1001 + number) alone.
static bool TidyTime(std::uint64_t number) {
    // The number is that of the thing about to be made, so the first tidying comes just before
    // thing kKeptDoneRecords - 1, and the next one kKeptDoneRecords things later.
    return (number + 1) % kKeptDoneRecords == 0;
}

Character& World::NewChar(Vec3 pos, std::uint64_t now_ms) {
    KORVA_INVARIANT(chars.size() < kMaxThings,
                    "the world holds kMaxThings things of a kind at most");
    // Tidying has to come before the new record is added, because dropping records moves those
    // behind them and would spoil the reference returned here. Adding may move the vector too, so
    // references to characters taken before this call do not outlast it.
    if (TidyTime(made_[Index(Thing::Char)])) {
        TidyChars();
    }
    Character& c = chars.emplace_back();
    // The handle comes from a count that only grows, which keeps the vector in the order FindIn
    // searches by.
    c.handle = HandleOf(Thing::Char, Next(Thing::Char));
    c.pos = pos;
    c.script_holds = true;
    c.created_ms = now_ms;
    return c;
}

CarState& World::NewCar(bool is_taxi) {
    KORVA_INVARIANT(cars.size() < kMaxThings,
                    "the world holds kMaxThings things of a kind at most");
    if (TidyTime(made_[Index(Thing::Car)])) {
        TidyCars();
    }
    CarState& c = cars.emplace_back();
    c.handle = HandleOf(Thing::Car, Next(Thing::Car));
    c.is_taxi = is_taxi;
    return c;
}

BlipState& World::NewBlip(std::uint32_t ch) {
    KORVA_INVARIANT(blips.size() < kMaxThings,
                    "the world holds kMaxThings things of a kind at most");
    if (TidyTime(made_[Index(Thing::Blip)])) {
        TidyBlips();
    }
    BlipState& b = blips.emplace_back();
    b.handle = HandleOf(Thing::Blip, Next(Thing::Blip));
    b.ch = ch;
    return b;
}

GroupState& World::NewGroup() {
    KORVA_INVARIANT(groups.size() < kMaxThings,
                    "the world holds kMaxThings things of a kind at most");
    GroupState& g = groups.emplace_back();
    g.handle = HandleOf(Thing::Group, Next(Thing::Group));
    return g;
}

std::size_t World::HeldChars() const {
    // A dead character counts as long as it exists and the script holds it.
    return static_cast<std::size_t>(std::count_if(
        chars.begin(), chars.end(), [](const auto& c) { return c.exists && c.script_holds; }));
}

std::size_t World::LiveBlips() const {
    return static_cast<std::size_t>(
        std::count_if(blips.begin(), blips.end(), [](const auto& b) { return b.exists; }));
}

std::size_t World::HeldCars() const {
    return static_cast<std::size_t>(
        std::count_if(cars.begin(), cars.end(), [](const auto& c) { return c.script_holds; }));
}

//-----------------------------------------------------------------------------
// Ground and positions
//-----------------------------------------------------------------------------

float World::GroundZ(float x, float y) const {
    // The last area that covers the point wins, so a scenario can lay a
    // small platform on top of a larger one.
    for (auto it = settings.ground_areas.rbegin(); it != settings.ground_areas.rend(); ++it) {
        // The borders belong to the area. One given with x0 greater than x1 covers no point.
        if (x >= it->x0 && x <= it->x1 && y >= it->y0 && y <= it->y1) {
            return it->z;
        }
    }
    return settings.ground_z;
}

std::optional<float> World::WaterZ(float x, float y) const {
    for (auto it = settings.water_areas.rbegin(); it != settings.water_areas.rend(); ++it) {
        if (x >= it->x0 && x <= it->x1 && y >= it->y0 && y <= it->y1) {
            return it->z;
        }
    }
    // No value means dry land, which differs from water whose surface lies at 0.
    return std::nullopt;
}

Vec3 World::OffsetFromChar(const Character& c, float ox, float oy, float oz) const {
    // Offsets are in the character's frame: the second axis points the way
    // it faces, the first to its right. A heading of 0 faces world +y and
    // headings grow anticlockwise, as in the game.
    double s = 0.0;
    double co = 1.0;
    // A heading that is not a number, or beyond 1e15 either way, comes back as sine 0 and cosine 1
    // and so counts as heading 0.
    SinCosDegrees(c.heading_deg, &s, &co);
    double x = static_cast<double>(ox);
    double y = static_cast<double>(oy);
    Vec3 w;
    // At heading 90 the sine is 1 and the cosine 0, so an offset of 2 ahead moves the point by -2
    // in x and 0 in y. The sums stay in double and are rounded to float once for each axis.
    w.x = static_cast<float>(static_cast<double>(c.pos.x) + x * co - y * s);
    w.y = static_cast<float>(static_cast<double>(c.pos.y) + x * s + y * co);
    w.z = static_cast<float>(static_cast<double>(c.pos.z) + static_cast<double>(oz));
    return w;
}

//-----------------------------------------------------------------------------
// Animations
//-----------------------------------------------------------------------------

void World::RequestAnimGroup(const std::string& group, std::uint64_t now_ms) {
    AnimGroupState& g = anim_groups[group];
    // Only the first request sets the time. A script that asks again in every frame would
    // otherwise keep pushing the loading back.
    if (!g.requested) {
        g.requested = true;
        g.requested_at_ms = now_ms;
    }
}

bool World::AnimGroupLoaded(const std::string& group, std::uint64_t now_ms) const {
    auto it = anim_groups.find(group);
    if (it == anim_groups.end() || !it->second.requested) {
        return false;
    }
    // A delay given for the group replaces the general one and is not added to it. A group
    // requested at 1000 ms with a delay of 200 counts as loaded from 1200 ms on.
    std::uint32_t delay_ms = settings.anim_load_delay_ms;
    auto d = settings.anim_load_delay_by_group.find(group);
    if (d != settings.anim_load_delay_by_group.end()) {
        delay_ms = d->second;
    }
    return now_ms >= it->second.requested_at_ms + delay_ms;
}

double World::AnimDuration(const std::string& group, const std::string& name) const {
    // Durations are listed under "group/name"; a pair that is not listed gets the default.
    auto it = settings.anim_duration.find(group + "/" + name);
    return it == settings.anim_duration.end() ? settings.anim_default_duration_ms : it->second;
}

void World::PlayAnim(Character& c, const std::string& group, const std::string& name,
                     bool from_task) {
    if (from_task) {
        // A new task replaces the character's current task animation.
        for (PlayingAnim& a : c.anims) {
            if (a.from_task && a.playing) {
                // A replaced animation is not marked finished. The erase below then removes it, so
                // FindAnim no longer finds it.
                a.playing = false;
            }
        }
    }
    // Clears out whatever has stopped, and an earlier run of the same animation, so that a pair
    // appears once at most and a restart begins from the start.
    std::erase_if(c.anims, [&](const PlayingAnim& a) {
        return !a.playing || (a.group == group && a.name == name);
    });
    PlayingAnim a;
    a.group = group;
    a.name = name;
    a.duration_ms = AnimDuration(group, name);
    a.from_task = from_task;
    // The new animation goes last; StartJump relies on that when it adjusts the last one.
    c.anims.push_back(std::move(a));
}

// This also finds an animation that has finished, as those stay listed until the next PlayAnim.
// The pointer holds only until the list changes.
PlayingAnim* World::FindAnim(Character& c, const char* group, const char* name) {
    for (PlayingAnim& a : c.anims) {
        if (a.group == group && a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

void World::ClearTasks(Character& c) {
    for (PlayingAnim& a : c.anims) {
        if (a.from_task && a.playing) {
            a.playing = false;
            // Unlike a replacement in PlayAnim, this leaves the animation in the list as finished,
            // so it can still be looked up.
            a.finished = true;
        }
    }
    // A shot still waiting for its time is cancelled by this, since StepChar fires only while
    // shoot_task is set.
    c.shoot_task = false;
}

//-----------------------------------------------------------------------------
// Scripted changes
//-----------------------------------------------------------------------------

void World::EnterCar(bool is_taxi) {
    Character& me = player_char();
    if (me.car != 0) {
        return;
    }
    // NewCar may drop old cars but does not touch the characters, so the reference to the player
    // stays good across the call.
    me.car = NewCar(is_taxi).handle;
}

void World::LeaveCar() {
    player_char().car = 0;
}

void World::KillPlayer() {
    // The death is kept twice and both must change together: StepSteadyWalk asks player.dead,
    // while StepChar asks the character before it fires a shot.
    player.dead = true;
    Character& me = player_char();
    me.dead = true;
    me.on_fire = false;
}

void World::RespawnPlayer() {
    player.dead = false;
    player.arrested = false;
    Character& me = player_char();
    me.dead = false;
    me.car = 0;
    me.in_air = false;
    me.in_water = false;
    me.velocity = Vec3{};
    me.anims.clear();
    // A jump cut short here does not enter the character's list of jumps, as Land is what adds it.
    // The position and heading stay as they were.
    me.jump.reset();
}

void World::StartJump(const JumpStart& start, std::uint64_t now_ms) {
    Character& me = player_char();
    // A jump asked for in a car, in the air or in water is ignored, and a jump already under way
    // keeps its record.
    if (me.car != 0 || me.in_air || me.in_water) {
        return;
    }
    Jump j;
    j.kind = start.kind;
    j.started_ms = now_ms;
    j.takeoff_at_ms = now_ms;
    j.start_z = me.pos.z;
    j.peak_z = me.pos.z;
    const char* anim = "JUMP_ON_SPOT";
    double anim_ms = settings.standing_jump_anim_ms;
    if (start.kind == JumpKind::Running) {
        me.speed = start.speed.value_or(settings.running_speed);
        // The speed must be set first, as it is the offset here. The point one second ahead, less
        // the position, is the velocity over the ground: at heading 90 and speed 5 it comes to
        // about -5 in x and 0 in y.
        Vec3 ahead = OffsetFromChar(me, 0.0f, me.speed, 0.0f);
        j.takeoff_velocity = Vec3{ahead.x - me.pos.x, ahead.y - me.pos.y, settings.running_jump_vz};
        anim = start.left_foot ? "JUMP_INAIR_L" : "JUMP_INAIR_R";
        anim_ms = settings.running_jump_anim_ms;
    } else {
        j.takeoff_velocity = Vec3{0.0f, 0.0f, settings.standing_jump_vz};
        // A standing jump may wait on the ground while its animation begins. The velocity is kept
        // in the record until StepChar finds the time has come.
        j.takeoff_at_ms = now_ms + start.takeoff_delay_ms;
    }
    // A velocity given outright replaces the computed one for either kind of jump, but the
    // take-off time and the animation stay those of the kind.
    if (start.velocity) {
        j.takeoff_velocity = *start.velocity;
    }
    me.jump = j;
    // Played as no task's animation, so that ClearTasks does not end it; Land does.
    PlayAnim(me, "JUMP_STD", anim, false);
    me.anims.back().started_ms = now_ms;
    me.anims.back().duration_ms = start.anim_ms.value_or(anim_ms);
    // True at once for a running jump, and for a standing one without a delay. Setting left_ground
    // here keeps StepChar from taking off a second time.
    if (j.takeoff_at_ms <= now_ms) {
        me.velocity = j.takeoff_velocity;
        me.in_air = true;
        me.jump->left_ground = true;
    }
}

void World::StartWalk(float x, float y, std::uint64_t for_ms, std::uint64_t due_ms,
                      std::uint64_t now_ms) {
    // The duration is divided by further down and in StepWalk, so it must not be 0.
    KORVA_INVARIANT(for_ms >= 1 && now_ms >= due_ms,
                    "a walk lasts 1 ms at least and starts when due");
    Character& me = player_char();
    // The steady walk and the walk to a point exclude each other: each one's start ends the other.
    steady_walk.reset();
    Walk& walk = me.walk.emplace();
    walk.to_x = x;
    walk.to_y = y;
    walk.for_ms = for_ms;
    walk.due_ms = due_ms;
    walk.begin_ms = now_ms;
    walk.from = me.pos;
    // Steps are counted from the time the walk was due, not from the frame that started it, so a
    // late start does not shift their times.
    walk.next_step_ms = due_ms + kWalkStepMs;
    double dx = x - me.pos.x;
    double dy = y - me.pos.y;
    if (dx != 0.0 || dy != 0.0) {
        // Heading 0 faces +y and headings grow anticlockwise.
        me.heading_deg = static_cast<float>(Atan2Degrees(-dx, dy));
    }
    // In units a second: 10 units in 4000 ms make 2.5.
    me.speed = static_cast<float>(Length2(dx, dy) / (for_ms / 1000.0));
    // Does not move the walker over the ground, but settles its height and whether it is in water
    // from the first moment.
    PlaceWalker(me, 0.0);
}

void World::ArriveIfDue(std::uint64_t now_ms) {
    Character& me = player_char();
    // Handles the arrival alone; the steps before it are left to StepWalk.
    if (me.walk && now_ms >= me.walk->arrive_ms()) {
        ArriveWalk(me);
    }
}

void World::EnterWater() {
    Character& me = player_char();
    me.car = 0;
    me.in_air = false;
    me.in_water = true;
    me.velocity = Vec3{};
}

void World::LeaveWater() {
    Character& me = player_char();
    me.in_water = false;
    me.velocity = Vec3{};
}

void World::FollowWater(Character& c, bool keep_z) {
    // With no water areas laid out, being in water is purely what EnterWater and LeaveWater say,
    // and position must not undo it. Where there are areas, position decides again at each call.
    if (settings.water_areas.empty() || c.in_air || c.car != 0) {
        return;
    }
    std::optional<float> surface = WaterZ(c.pos.x, c.pos.y);
    if (surface) {
        if (!c.in_water) {
            c.in_water = true;
            // The velocity is cleared only on crossing into or out of water, while the height
            // follows the surface at every call unless keep_z leaves it alone.
            c.velocity = Vec3{};
        }
        if (!keep_z) {
            c.pos.z = *surface;
        }
    } else if (c.in_water) {
        c.in_water = false;
        c.velocity = Vec3{};
        if (!keep_z) {
            c.pos.z = GroundZ(c.pos.x, c.pos.y);
        }
    }
}

void World::PushChar(Character& c, Vec3 velocity) {
    c.velocity = velocity;
    // Only an upward push lifts the character off. A level or downward one is recorded, but
    // StepChar moves by velocity only what is in the air already.
    if (velocity.z > 0.0f) {
        c.in_air = true;
        c.in_water = false;
        if (c.jump) {
            c.jump->left_ground = true; // the world's own take-off comes too late now
        }
    }
    if (c.jump) {
        ++c.jump->velocity_sets;
        c.jump->last_velocity_set = velocity;
    }
}

void World::RemoveCharByGame(std::uint32_t handle, bool kill, std::uint64_t now_ms) {
    Character* c = FindChar(handle);
    // A dropped character is covered as well: FindIn gives a blank record for it with exists
    // false.
    if (c == nullptr || c->is_player || !c->exists) {
        return;
    }
    // Either way the game takes the character out of its group; what the
    // script holds (its handle, the blip it added) it still holds.
    if (GroupState* g = FindGroup(c->group)) {
        std::erase(g->members, c->handle);
    }
    c->group = 0;
    c->shoot_task = false;
    // A killed character still exists, as a dead body; a removed one does not, and its time is
    // noted. Either becomes ready for TidyChars once the script no longer holds it.
    if (kill) {
        c->dead = true;
    } else {
        c->exists = false;
        c->removed_by_game = true;
        c->gone_ms = now_ms;
    }
}

void World::ScriptInts(std::int32_t min, std::int32_t max,
                       std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) {
        KORVA_INVARIANT(v >= min && v <= max, "a scripted draw lies between its bounds");
        // Filed under the exact pair of bounds: a draw from 0 to 10 does not take a value scripted
        // for 0 to 9. Values for one pair are used in the order given.
        draws.ints[{min, max}].push_back(v);
    }
}

void World::ScriptFloats(float min, float max, std::initializer_list<float> values) {
    for (float v : values) {
        KORVA_INVARIANT(v >= min && v <= max, "a scripted draw lies between its bounds");
        draws.floats[{min, max}].push_back(v);
    }
}

void World::QueueDraws(const std::vector<double>& values, int line) {
    for (double v : values) {
        // The number runs on across calls, starting from 1, so that a message about a misfit can
        // say which scripted draw it was.
        draws.queue.push_back(QueuedDraw{v, ++draws.queued, line});
    }
}

namespace {

// A number as the scenario would have written it.
std::string NumberText(double v) {
    char s[40];
    std::snprintf(s, sizeof s, "%.9g", v);
    return s;
}

std::string DrawName(const QueuedDraw& d) {
    std::string name = "scripted draw " + std::to_string(d.number);
    if (d.line > 0) {
        name += " (line " + std::to_string(d.line) + ")";
    }
    return name;
}

} // namespace

Scripted<std::int32_t> World::TakeScriptedInt(std::int32_t min, std::int32_t max) {
    Scripted<std::int32_t> out;
    // The general queue comes before the values filed by bounds and answers whatever draw is next.
    // A misfit is used up too, so the following draw gets the following value.
    if (!draws.queue.empty()) {
        QueuedDraw d = draws.queue.front();
        draws.queue.pop_front();
        // The draws the random source could give: min to max - 1, or min.
        std::int64_t hi = max > min ? static_cast<std::int64_t>(max) - 1 : min;
        // An infinity equals its own floor, so it needs the second test; a NaN already fails the
        // first.
        if (d.value != std::floor(d.value) || !std::isfinite(d.value)) {
            out.is = Scripted<std::int32_t>::Is::Unfit;
            // With bounds 1 and 6 the fitting answers are 1 to 5; with 3 and 3 it is 3 alone. The
            // range is checked before the conversion to 32 bits, which can then lose nothing.
            draws.unfit =
                DrawName(d) + " answers " + NumberText(d.value) + ", which is no whole number";
        } else if (d.value < min || d.value > static_cast<double>(hi)) {
            out.is = Scripted<std::int32_t>::Is::Unfit;
            draws.unfit = DrawName(d) + " answers " + NumberText(d.value) +
                          ", outside the draw's " + std::to_string(min) +
                          (hi == min ? " alone" : " to " + std::to_string(hi));
        } else {
            out.is = Scripted<std::int32_t>::Is::Value;
            out.value = static_cast<std::int32_t>(d.value);
        }
        return out;
    }
    auto it = draws.ints.find({min, max});
    if (it == draws.ints.end() || it->second.empty()) {
        // Nothing is scripted for this draw, so the result goes back as it was constructed.
        return out;
    }
    out.is = Scripted<std::int32_t>::Is::Value;
    out.value = it->second.front();
    it->second.pop_front();
    return out;
}

Scripted<float> World::TakeScriptedFloat(float min, float max) {
    Scripted<float> out;
    if (!draws.queue.empty()) {
        QueuedDraw d = draws.queue.front();
        draws.queue.pop_front();
        // The random source gives from min to max, either way round.
        float lo = std::min(min, max);
        float hi = std::max(min, max);
        // Rounded to float before comparing, because the bounds are floats. A written 0.1 is
        // slightly less as a double than as a float, and would otherwise be refused at a lower
        // bound of 0.1.
        auto v = static_cast<float>(d.value);
        // Phrased as a negation so that a NaN, for which every comparison fails, counts as unfit.
        if (!(v >= lo && v <= hi)) {
            out.is = Scripted<float>::Is::Unfit;
            draws.unfit = DrawName(d) + " answers " + NumberText(d.value) +
                          ", outside the draw's " + NumberText(lo) + " to " + NumberText(hi);
        } else {
            out.is = Scripted<float>::Is::Value;
            out.value = v;
        }
        return out;
    }
    auto it = draws.floats.find({min, max});
    if (it == draws.floats.end() || it->second.empty()) {
        return out;
    }
    out.is = Scripted<float>::Is::Value;
    out.value = it->second.front();
    it->second.pop_front();
    return out;
}

void World::FireShot(Character& c, std::uint64_t now_ms) {
    // Clearing the task and its time makes one task give one shot, as StepChar tests both.
    c.shoot_task = false;
    c.fires_at_ms = 0;
    c.shooting_until_ms = now_ms + settings.shooting_ms;
    ++c.shots;
    Shot s;
    s.t_ms = now_ms;
    s.shooter = c.handle;
    s.from = c.pos;
    s.to = c.shoot_target;
    // The weapon listed last is the one that fires; with none, the shot carries 0.
    s.weapon = c.weapons.empty() ? 0 : c.weapons.back().weapon;
    Log(shots, made.shots, s);
}

//-----------------------------------------------------------------------------
// One frame
//-----------------------------------------------------------------------------

void World::Land(Character& c, float surface_z, bool in_water, std::uint64_t now_ms) {
    c.pos.z = surface_z;
    c.velocity = Vec3{};
    c.speed = 0.0f;
    c.in_air = false;
    c.in_water = in_water;
    // A jump's own animations cannot go on once it is down.
    for (PlayingAnim& a : c.anims) {
        // Only the three animations that StartJump plays are ended; anything else the character is
        // playing goes on.
        if (a.playing && a.group == "JUMP_STD" &&
            (a.name == "JUMP_INAIR_R" || a.name == "JUMP_INAIR_L" || a.name == "JUMP_ON_SPOT")) {
            a.playing = false;
            a.finished = true;
        }
    }
    if (c.jump) {
        c.jump->landed_ms = now_ms;
        c.jump->landed_in_water = in_water;
        // The landing's details are filled in before the copy goes to the log, and the record is
        // cleared only after it.
        Log(c.jumps, made.jumps, *c.jump);
        c.jump.reset();
    }
}

// Puts the walker at a fraction of its way, 0 being the start and 1 the end. Each place is worked
// out from the start, not from the last place, so rounding does not build up over the steps.
void World::PlaceWalker(Character& c, double done) {
    const Walk& walk = *c.walk;
    // In the walk's own arithmetic, float differences scaled in double, so
    // that the arrival and every step land on the same floats in every build.
    c.pos.x = static_cast<float>(walk.from.x + (walk.to_x - walk.from.x) * done);
    c.pos.y = static_cast<float>(walk.from.y + (walk.to_y - walk.from.y) * done);
    // In the air the flight owns the height; the walk then changes x and y only.
    if (!c.in_air) {
        c.pos.z = GroundZ(c.pos.x, c.pos.y);
    }
    // This must follow the ground height, since over water it replaces it with the surface.
    FollowWater(c, false);
    if (done >= 1.0) {
        c.speed = 0.0f;
    }
}

void World::StepWalk(Character& c, std::uint64_t upto_ms, std::uint64_t now_ms) {
    // upto_ms decides whether a step is due, while now_ms decides where the walker is put.
    Walk& walk = *c.walk;
    // The steps fall before the arrival, which is a step of its own.
    if (walk.next_step_ms > upto_ms || walk.next_step_ms >= walk.arrive_ms()) {
        return;
    }
    // Measured from the actual start, so now_ms must not lie before begin_ms. The cap keeps the
    // walker from passing its target.
    PlaceWalker(c, std::min(1.0, static_cast<double>(now_ms - walk.begin_ms) / walk.for_ms));
    // Moves on to the first step after upto_ms, however many were passed, and those share the one
    // placement above. With steps of 20, the next at 120 and upto_ms at 165, 45 / 20 * 20 + 20 is
    // 60, which gives 180.
    walk.next_step_ms += (upto_ms - walk.next_step_ms) / kWalkStepMs * kWalkStepMs + kWalkStepMs;
}

void World::ArriveWalk(Character& c) {
    PlaceWalker(c, 1.0);
    c.walk.reset();
}

void World::Go(float heading_deg, float speed) {
    Character& me = player_char();
    // A walk left in place would pull the player back onto its own line at its next step.
    me.walk.reset();
    me.heading_deg = heading_deg;
    me.speed = speed;
    steady_walk = SteadyWalk{heading_deg, speed};
}

void World::Stop() {
    steady_walk.reset();
    player_char().walk.reset();
    player_char().speed = 0.0f;
}

void World::StepSteadyWalk(std::uint32_t frame_ms) {
    Character& me = player_char();
    // The steady walk is only suspended here, not ended: it resumes once the car, the flight, the
    // death or the arrest is over. The caller must make sure that steady_walk is set, as it is
    // read below without a test.
    if (me.car != 0 || me.in_air || player.dead || player.arrested) {
        return;
    }
    // A landing stops the character; the walk takes it on again.
    me.heading_deg = steady_walk->heading_deg;
    me.speed = steady_walk->speed;
    // Speed is in units a second: 5 over a frame of 20 ms is a step of 0.1.
    Vec3 ahead = OffsetFromChar(me, 0.0f, static_cast<float>(me.speed * (frame_ms / 1000.0)), 0.0f);
    me.pos.x = ahead.x;
    me.pos.y = ahead.y;
    // In water the height is left for FollowWater, which sets it to the surface, or to the ground
    // when the step has led ashore.
    if (!me.in_water) {
        me.pos.z = GroundZ(me.pos.x, me.pos.y);
    }
    FollowWater(me, false);
}

void World::StepChar(Character& c, std::uint64_t now_ms, std::uint32_t frame_ms) {
    double dt_s = frame_ms / 1000.0;
    // First, as the scripted changes before it: a flight this frame starts
    // from where the walk has put the walker. A walk that set out late
    // still arrives at its own end.
    if (c.walk) {
        if (now_ms >= c.walk->arrive_ms()) {
            ArriveWalk(c);
        } else {
            StepWalk(c, now_ms, now_ms);
        }
    }
    if (c.on_fire && now_ms >= c.fire_out_at_ms) {
        c.on_fire = false;
    }
    for (PlayingAnim& a : c.anims) {
        if (!a.playing) {
            continue;
        }
        // Progress is frame time scaled by the script's speed: 20 ms at 0.5 adds 10, and at 0 the
        // animation stands still. A speed never set counts as 1.
        a.elapsed_ms += frame_ms * static_cast<double>(c.anim_speeds.Get(a.group, a.name));
        if (a.elapsed_ms >= a.duration_ms) {
            a.playing = false;
            a.finished = true;
        }
    }
    // The delayed take-off of a standing jump. It is skipped when PushChar has already lifted the
    // character, whose pushed velocity would otherwise be overwritten.
    if (c.jump && !c.jump->left_ground && !c.in_air && now_ms >= c.jump->takeoff_at_ms) {
        c.jump->left_ground = true;
        c.velocity = c.jump->takeoff_velocity;
        c.in_air = true;
    }
    if (c.in_air && c.car == 0) {
        c.pos.x = static_cast<float>(c.pos.x + c.velocity.x * dt_s);
        c.pos.y = static_cast<float>(c.pos.y + c.velocity.y * dt_s);
        c.pos.z = static_cast<float>(c.pos.z + c.velocity.z * dt_s);
        // Gravity acts after the move, so a frame travels at the velocity it began with: at 5
        // upwards with gravity 10, a frame of 100 ms rises 0.5 and leaves 4. Swapping the two
        // would change every flight's height.
        c.velocity.z = static_cast<float>(c.velocity.z - settings.gravity * dt_s);
        if (c.jump) {
            c.jump->peak_z = std::max(c.jump->peak_z, c.pos.z);
        }
        // Water covers the ground beneath it.
        std::optional<float> water = WaterZ(c.pos.x, c.pos.y);
        float surface = water.value_or(GroundZ(c.pos.x, c.pos.y));
        // The character must also be falling. Otherwise a jump still at or below the surface on
        // its way up, as when it leaves from under a raised area, would end at once.
        if (c.pos.z <= surface && c.velocity.z < 0.0f) {
            Land(c, surface, water.has_value(), now_ms);
        }
    }
    // Comes after the movement, so the shot starts from this frame's position. A time of 0 means
    // none is set yet.
    if (c.shoot_task && c.fires_at_ms != 0 && now_ms >= c.fires_at_ms && !c.dead) {
        FireShot(c, now_ms);
    }
}

} // namespace sim
