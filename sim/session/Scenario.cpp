// Scenario.cpp - the scenario data's names, and reading a scenario file
// into that data.
//
// Index
//   The data: names of settings and events
//   The reader: failures with their place, one JSON object's members
//   Settings: the "world" block and "settings" events
//   Events: one reader for each "do"; the whole file

#include "session/Scenario.h"
#include "engine/Invariant.h"

#include "session/JsonSource.h"
#include "session/PrintableText.h"
#include "session/ScenarioSteps.h"
#include "session/TextFile.h"
#include "world/KeyNames.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

namespace sim {

std::string ScenarioError::Text() const {
    std::string where = file.empty() ? "<scenario>" : file;
    if (line > 0) {
        where += ":" + std::to_string(line) + ":" + std::to_string(column);
    }
    // Both come from outside: the name as the user typed it, a message that
    // quotes what the file says.
    return Printable(where + ": " + message);
}

//-----------------------------------------------------------------------------
// The data
//-----------------------------------------------------------------------------

const std::vector<std::string>& SettingNames() {
    // Order matters here: SettingsChange::Names() pairs its flags with these names by position. A
    // new setting needs a name here, a flag at the same index there and a branch in ReadSetting.
    // The list also serves as the members a "settings" event allows.
    static const std::vector<std::string> names = {
        "fire_burn_ms",
        "anim_load_delay_ms",
        "anim_load_delay_by_group",
        "anim_duration_ms",
        "anim_default_duration_ms",
        "shooter_delay_ms",
        "shooting_ms",
        "ground_z",
        "ground_areas",
        "water_areas",
        "gravity",
        "running_speed",
        "running_jump_vz",
        "standing_jump_vz",
        "running_jump_anim_ms",
        "standing_jump_anim_ms",
    };
    return names;
}

// Lists the settings a change carries by testing whether each optional was given, not what it
// holds, so a delay of 0 or an empty list of areas still counts. ReadSettings relies on this to
// refuse an event that changes nothing.
std::vector<std::string> SettingsChange::Names() const {
    // In the order of SettingNames().
    const bool given[] = {
        fire_burn_ms.has_value(),
        anim_load_delay_ms.has_value(),
        anim_load_delay_by_group.has_value(),
        anim_duration_ms.has_value(),
        anim_default_duration_ms.has_value(),
        shooter_delay_ms.has_value(),
        shooting_ms.has_value(),
        ground_z.has_value(),
        ground_areas.has_value(),
        water_areas.has_value(),
        gravity.has_value(),
        running_speed.has_value(),
        running_jump_vz.has_value(),
        standing_jump_vz.has_value(),
        running_jump_anim_ms.has_value(),
        standing_jump_anim_ms.has_value(),
    };
    // The two checks compare lengths: the number of flags at compile time, the number of names at
    // run time. Neither can see two entries swapped, which would report one setting under
    // another's name.
    static_assert(std::size(given) == 16);
    KORVA_INVARIANT(SettingNames().size() == std::size(given), "every setting has its name");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::size(given); ++i) {
        if (given[i]) {
            names.push_back(SettingNames()[i]);
        }
    }
    return names;
}

// The generic lambda takes whichever event the variant holds and gives that type's kDo, so a new
// alternative without a kDo does not compile. EventSpecs() uses the same constants, which keeps
// the name read and the name reported the same.
const char* EventKind(const EventAction& action) {
    return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::kDo; }, action);
}

//-----------------------------------------------------------------------------
// The reader
//-----------------------------------------------------------------------------

namespace {

using json = nlohmann::json;

// Thrown inside the reader, caught at its edge: a scenario is refused at
// its first fault.
struct Failure {
    // Carries the place and message out through however many nested readers are running.
    // ParseScenario passes it on whole; ParseEvent keeps just the message.
    ScenarioError error;
};

// Turns a JSON pointer into a line and column of the source text and throws the failure. It holds
// the source by reference, so the JsonSource must outlive it; both parse functions declare the
// source first for that reason.
class Reader {
  public:
    Reader(const JsonSource& source, std::string file) : source_(source), file_(std::move(file)) {}

    // Does not return, so callers may go on after a check as if it had passed. The position is
    // looked up here, at the failure, and the readers carry nothing but pointers until then.
    [[noreturn]] void Fail(const std::string& pointer, std::string message) const {
        SourcePos p = source_.At(pointer);
        throw Failure{ScenarioError{file_, p.line, p.column, std::move(message)}};
    }
    int LineOf(const std::string& pointer) const { return source_.At(pointer).line; }

  private:
    const JsonSource& source_;
    std::string file_;
};

// Says what was found in place of the expected value. Numbers and booleans are given as they are,
// while strings, arrays and objects are named by kind alone, which keeps a long one out of the
// message.
std::string Describe(const json& v) {
    switch (v.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return v.dump();
    case json::value_t::number_float:
        return v.dump();
    case json::value_t::string:
        return "a string";
    case json::value_t::array:
        return "an array";
    case json::value_t::object:
        return "an object";
    default:
        return "a value of another kind";
    }
}

// What the file says, quoted in a message; its control characters shown,
// never acted on (the message goes to a terminal).
std::string Quoted(std::string_view s) {
    return "\"" + Printable(s) + "\"";
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        out += (out.empty() ? "" : ", ") + n;
    }
    return out;
}

// Places in metres, from either side of the map's middle.
constexpr double kMaxCoordinate = 1e6;

// One JSON object being read: its members are checked against the ones its
// kind allows before any is read, so a misspelt member is reported as
// unknown rather than as a missing one.
class Members {
  public:
    // The checks run in the constructor, so once a Members exists its value is an object without
    // unknown members. Presence and kind are still open: Get and the typed readers settle those.
    // The allowed names come by value because they are sorted here, which also means the message
    // lists them alphabetically.
    Members(const Reader& r, const json& j, std::string pointer, std::string what,
            std::vector<std::string> allowed)
        : r_(r), j_(j), pointer_(std::move(pointer)), what_(std::move(what)) {
        if (!j.is_object()) {
            r_.Fail(pointer_, what_ + " must be a JSON object { ... }, not " + Describe(j));
        }
        // Sorted once and searched by halves: an object of names (the
        // animation groups' delays) may hold a hundred thousand members,
        // each of them allowed.
        std::sort(allowed.begin(), allowed.end());
        // The JSON library keeps an object's members sorted by key, so of several unknown members
        // the first by name is reported, which need not be the first in the file.
        for (const auto& [key, value] : j.items()) {
            if (!std::binary_search(allowed.begin(), allowed.end(), key)) {
                r_.Fail(Ptr(key), "unknown member " + Quoted(key) + " in " + what_ + "; it takes " +
                                      JoinNames(allowed));
            }
        }
    }

    const std::string& pointer() const { return pointer_; }
    const json& object() const { return j_; }
    bool Has(const std::string& name) const { return j_.contains(name); }
    // The name is escaped because some names hold a slash themselves: in "PED/HANDSUP" it would
    // otherwise read as one more level of the pointer, and the lookup would go to the wrong place.
    std::string Ptr(const std::string& name) const {
        return pointer_ + "/" + JsonSource::Escape(name);
    }
    // A missing member has no place of its own in the text, so the failure points at the object
    // that lacks it. The reference returned is into the parsed tree and lasts as long as that
    // does.
    const json& Get(const std::string& name) const {
        if (!Has(name)) {
            r_.Fail(pointer_, what_ + " needs the member " + Quoted(name));
        }
        return j_.at(name);
    }
    [[noreturn]] void Fail(const std::string& name, const std::string& message) const {
        r_.Fail(Ptr(name), message);
    }
    const Reader& reader() const { return r_; }

    // A whole number between lo and hi.
    std::int64_t Int(const std::string& name, std::int64_t lo, std::int64_t hi,
                     const char* unit = "") const {
        const json& v = Get(name);
        // The test is on how the number is stored, not on its value: 5 passes, while 5.0 is held
        // as a float and is refused.
        if (!v.is_number_integer()) {
            Fail(name, Quoted(name) + " must be a whole number" + std::string(unit) + ", not " +
                           Describe(v));
        }
        // The parser holds numbers of 0 and up as unsigned, and these can exceed what a signed
        // 64-bit integer holds. Comparing with hi first, as unsigned, keeps 18446744073709551615
        // from turning into -1; the cast for the test against lo happens after that. This needs hi
        // to be 0 or more.
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(hi) || static_cast<std::int64_t>(u) < lo) {
                Fail(name, Range(name, lo, hi) + ", not " + std::to_string(u));
            }
            return static_cast<std::int64_t>(u);
        }
        auto i = v.get<std::int64_t>();
        if (i < lo || i > hi) {
            Fail(name, Range(name, lo, hi) + ", not " + std::to_string(i));
        }
        return i;
    }
    // Goes through Int, so the bounds must fit a signed 64-bit integer. As lo is 0 or more, a
    // negative time is refused before the cast back to unsigned. The unit starts with a space
    // because Int puts it straight after "whole number".
    std::uint64_t Ms(const std::string& name, std::uint64_t lo, std::uint64_t hi) const {
        return static_cast<std::uint64_t>(Int(name, static_cast<std::int64_t>(lo),
                                              static_cast<std::int64_t>(hi), " of milliseconds"));
    }
    double Number(const std::string& name, double lo, double hi) const {
        const json& v = Get(name);
        if (!v.is_number()) {
            Fail(name, Quoted(name) + " must be a number, not " + Describe(v));
        }
        double d = v.get<double>();
        // Written as a negated "inside" test so that a NaN, for which both comparisons are false,
        // would be refused too; "d < lo || d > hi" would let it through.
        if (!(d >= lo && d <= hi)) {
            // A stream leaves out trailing zeros, so gravity's lower limit is printed as 0.01.
            std::ostringstream m;
            m << Quoted(name) << " must lie between " << lo << " and " << hi << ", not " << d;
            Fail(name, m.str());
        }
        return d;
    }
    // The range is checked on the double before it is narrowed, so the cast cannot overflow for
    // limits a float can hold. Without limits given, the value is taken as a coordinate and must
    // lie within kMaxCoordinate of 0.
    float Float(const std::string& name, double lo = -kMaxCoordinate,
                double hi = kMaxCoordinate) const {
        return static_cast<float>(Number(name, lo, hi));
    }
    bool Bool(const std::string& name) const {
        const json& v = Get(name);
        if (!v.is_boolean()) {
            Fail(name, Quoted(name) + " must be true or false, not " + Describe(v));
        }
        return v.get<bool>();
    }
    // The fallback stands in for an absent member and nothing else: one that is present but not a
    // boolean, such as 1 or null, still fails in the strict reader.
    bool Bool(const std::string& name, bool fallback) const {
        return Has(name) ? Bool(name) : fallback;
    }
    std::string String(const std::string& name) const {
        const json& v = Get(name);
        if (!v.is_string()) {
            Fail(name, Quoted(name) + " must be a string, not " + Describe(v));
        }
        return v.get<std::string>();
    }

  private:
    // Words the range for the reader of the message. With a lower limit of 0 and a very large
    // upper one, as for the seed, "0 or more" comes first and the maximum in brackets; 1 to 7
    // gives "must be between 1 and 7".
    static std::string Range(const std::string& name, std::int64_t lo, std::int64_t hi) {
        if (lo == 0 && hi >= static_cast<std::int64_t>(kMaxDurationMs)) {
            return Quoted(name) + " must be 0 or more (and at most " + std::to_string(hi) + ")";
        }
        return Quoted(name) + " must be between " + std::to_string(lo) + " and " +
               std::to_string(hi);
    }

    // Both are references, so a Members is for use on the stack while the Reader and the parsed
    // tree are alive. Nested ones take the same Reader through reader().
    const Reader& r_;
    const json& j_;
    std::string pointer_;
    std::string what_;
};
//-----------------------------------------------------------------------------
// Settings: the "world" block and "settings" events
//-----------------------------------------------------------------------------

const std::vector<std::string>& InitialNames() {
    // Values the world starts with. They are allowed in the "world" block beside the settings, but
    // not in a "settings" event, whose members come from SettingNames() alone. Each name needs its
    // branch in ReadInitial.
    static const std::vector<std::string> names = {"armour",   "max_armour", "wanted_level",
                                                   "position", "heading",    "aiming"};
    return names;
}

// Ten minutes, like the limit below it. This one is a double because an animation's length may
// have a fraction of a millisecond; delays are whole numbers.
constexpr double kMaxAnimMs = 600000.0;
constexpr std::uint64_t kMaxDelayMs = 600000;

// Reads a list of boxes in file order. An empty array is accepted and gives an empty list, which
// is still a given setting and differs from leaving the member out.
std::vector<WorldSettings::Area> ReadAreas(const Members& m, const std::string& name) {
    const json& arr = m.Get(name);
    if (!arr.is_array()) {
        m.Fail(name, Quoted(name) + " must be an array of boxes {x0, y0, x1, y1, z}, not " +
                         Describe(arr));
    }
    std::vector<WorldSettings::Area> areas;
    for (std::size_t i = 0; i < arr.size(); ++i) {
        // The pointer is built down to the element, as in "/world/water_areas/0", so a fault in
        // one box is reported at that box. All five members are required, since Float goes through
        // Get.
        Members a(m.reader(), arr[i], m.Ptr(name) + "/" + std::to_string(i), "a box of " + name,
                  {"x0", "y0", "x1", "y1", "z"});
        WorldSettings::Area area{a.Float("x0"), a.Float("y0"), a.Float("x1"), a.Float("y1"),
                                 a.Float("z")};
        // Equal edges pass, so a box may be as thin as a line or a point; reversed corners are
        // refused and not swapped.
        if (area.x0 > area.x1 || area.y0 > area.y1) {
            m.reader().Fail(a.pointer(), "a box needs x0 <= x1 and y0 <= y1");
        }
        areas.push_back(area);
    }
    return areas;
}

// An object of names and milliseconds: animations ("GROUP/NAME", any
// length) or animation groups (whole milliseconds).
template <typename Ms>
std::map<std::string, Ms> ReadNamedMs(const Members& m, const std::string& name, bool anim_names) {
    const json& obj = m.Get(name);
    if (!obj.is_object()) {
        m.Fail(name,
               Quoted(name) + " must be an object of names and milliseconds, not " + Describe(obj));
    }
    // The names are the file's own, so they are collected first and handed to Members as the
    // allowed ones. Its check then passes for each of them, and what is gained is its typed
    // readers and its places in messages.
    std::vector<std::string> keys;
    for (const auto& [key, value] : obj.items()) {
        keys.push_back(key);
    }
    Members inner(m.reader(), obj, m.Ptr(name), Quoted(name), keys);
    std::map<std::string, Ms> out;
    for (const std::string& key : keys) {
        // The search for a slash comes first, which keeps front() and back() from being called on
        // an empty key. "PED/HANDSUP" passes; "PED", "/HANDSUP" and "PED/" are refused. Group
        // names are not checked for form.
        if (anim_names &&
            (key.find('/') == std::string::npos || key.front() == '/' || key.back() == '/')) {
            inner.Fail(key, "an animation is named \"GROUP/NAME\", as in \"PED/HANDSUP\", not " +
                                Quoted(key));
        }
        // The two kinds differ in range as well: an animation lasts at least 1 ms and may have a
        // fraction, a group's delay may be 0 and must be whole.
        out[key] = anim_names ? static_cast<Ms>(inner.Number(key, 1.0, kMaxAnimMs))
                              : static_cast<Ms>(inner.Ms(key, 0, kMaxDelayMs));
    }
    return out;
}

// Reads the setting `name` into the change; false for a name that is not a
// setting.
bool ReadSetting(const Members& m, const std::string& name, SettingsChange* c) {
    // Called in the branches that want it, not up front, since reading fails on a member of
    // another kind. The upper limit of 600000 fits 32 bits, so the cast loses nothing.
    auto ms = [&] { return static_cast<std::uint32_t>(m.Ms(name, 0, kMaxDelayMs)); };
    if (name == "fire_burn_ms") {
        c->fire_burn_ms = ms();
    } else if (name == "anim_load_delay_ms") {
        c->anim_load_delay_ms = ms();
    } else if (name == "anim_load_delay_by_group") {
        c->anim_load_delay_by_group = ReadNamedMs<std::uint32_t>(m, name, false);
    } else if (name == "anim_duration_ms") {
        c->anim_duration_ms = ReadNamedMs<double>(m, name, true);
    } else if (name == "anim_default_duration_ms") {
        c->anim_default_duration_ms = m.Number(name, 1.0, kMaxAnimMs);
    } else if (name == "shooter_delay_ms") {
        // The one setting that accepts null, which gives an empty optional in place of a number.
        // The type is spelt out so that both arms of the conditional agree; the null test must
        // come before ms(), which would refuse it.
        c->shooter_delay_ms = m.Get(name).is_null() ? std::optional<std::uint32_t>() : ms();
    } else if (name == "shooting_ms") {
        c->shooting_ms = ms();
    } else if (name == "ground_z") {
        c->ground_z = m.Float(name);
    } else if (name == "ground_areas") {
        c->ground_areas = ReadAreas(m, name);
    } else if (name == "water_areas") {
        c->water_areas = ReadAreas(m, name);
    } else if (name == "gravity") {
        // Unlike the speeds below, gravity cannot be 0: its lower limit is 0.01.
        c->gravity = m.Float(name, 0.01, 1000.0);
    } else if (name == "running_speed") {
        c->running_speed = m.Float(name, 0.0, 1000.0);
    } else if (name == "running_jump_vz") {
        c->running_jump_vz = m.Float(name, 0.0, 1000.0);
    } else if (name == "standing_jump_vz") {
        c->standing_jump_vz = m.Float(name, 0.0, 1000.0);
    } else if (name == "running_jump_anim_ms") {
        c->running_jump_anim_ms = m.Number(name, 1.0, kMaxAnimMs);
    } else if (name == "standing_jump_anim_ms") {
        c->standing_jump_anim_ms = m.Number(name, 1.0, kMaxAnimMs);
    } else {
        // Not a failure: ReadScenario offers every allowed name of the "world" block here first
        // and sends those refused to ReadInitial.
        return false;
    }
    return true;
}

// Expects a name from InitialNames() that is present in the object; any other name falls through
// the branches and changes nothing, without a message.
void ReadInitial(const Members& m, const std::string& name, WorldStart* s) {
    if (name == "armour") {
        // The limit is the full range of the 32-bit field, so 4294967295 is kept and 4294967296 is
        // refused where the cast alone would wrap it to 0.
        s->armour = static_cast<std::uint32_t>(m.Int(name, 0, 0xFFFFFFFFll));
    } else if (name == "max_armour") {
        s->max_armour =
            static_cast<std::int32_t>(m.Int(name, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max()));
    } else if (name == "wanted_level") {
        s->wanted_level = static_cast<std::int32_t>(m.Int(name, 0, 100));
    } else if (name == "position") {
        const json& p = m.Get(name);
        // The size is tested before the elements because indexing a constant array past its end is
        // undefined in the JSON library. The order of the conditions must stay as it is.
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() ||
            !p[2].is_number()) {
            m.Fail(name, "\"position\" must be an array of three numbers [x, y, z]");
        }
        // As a move's: a float holds every one of these, and a file is not
        // where a position off the map comes from.
        float xyz[3];
        for (std::size_t i = 0; i < 3; ++i) {
            // Checked as a double, before the narrowing, so the message can show the number nearly
            // as the file gives it. The position is stored after all three have passed, never in
            // part.
            double d = p[i].get<double>();
            if (!(d >= -kMaxCoordinate && d <= kMaxCoordinate)) {
                std::ostringstream message;
                message << "\"position\" must lie between " << -kMaxCoordinate << " and "
                        << kMaxCoordinate << ", not " << d;
                m.Fail(name, message.str());
            }
            xyz[i] = static_cast<float>(d);
        }
        s->position = Vec3{xyz[0], xyz[1], xyz[2]};
    } else if (name == "heading") {
        s->heading = m.Float(name, -3600.0, 3600.0);
    } else if (name == "aiming") {
        s->aiming = m.Bool(name);
    }
}

//-----------------------------------------------------------------------------
// Events: one reader for each "do"
//-----------------------------------------------------------------------------

int ReadKey(const Members& m) {
    std::string name = m.String("key");
    auto code = KeyCodeFromName(name);
    // The lookup gives an empty optional for a name it does not know; the message then adds a
    // summary of the known names, as the scenario's writer cannot see the table.
    if (!code) {
        m.Fail("key", "unknown key name " + Quoted(name) + "; keys are " + KnownKeyNamesSummary());
    }
    return *code;
}

// An empty result means the member was absent and nothing else, as 0 is refused. What absence
// means is left to the caller: ReadTap puts in its default length, ReadSwitch keeps it empty.
std::optional<std::uint64_t> ForMs(const Members& m) {
    if (!m.Has("for_ms")) {
        return std::nullopt;
    }
    return m.Ms("for_ms", 1, kMaxDurationMs);
}

// Shared by press and release, which carry a key and nothing more; T is any event type with a key
// member.
template <typename T> T ReadKeyOnly(const Members& m) {
    T e;
    e.key = ReadKey(m);
    return e;
}

events::Tap ReadTap(const Members& m) {
    events::Tap e;
    e.key = ReadKey(m);
    e.for_ms = ForMs(m).value_or(kDefaultTapMs);
    return e;
}

events::Hold ReadHold(const Members& m) {
    events::Hold e;
    e.key = ReadKey(m);
    // Required here, unlike a tap's: a hold without "for_ms" fails in Get instead of getting a
    // default length.
    e.for_ms = m.Ms("for_ms", 1, kMaxDurationMs);
    return e;
}

events::KeyState ReadKeyState(const Members& m) {
    events::KeyState e;
    e.key = ReadKey(m);
    // Takes any 16-bit value as it is, without a check of what its bits say.
    e.state = static_cast<std::uint16_t>(m.Int("state", 0, 0xFFFF));
    return e;
}

// Shared by the events that turn something on or off. Leaving out "on" means on, so such an event
// with "do" and a time alone switches on; "for_ms" stays empty when absent.
template <typename T> T ReadSwitch(const Members& m) {
    T e;
    e.on = m.Bool("on", true);
    e.for_ms = ForMs(m);
    return e;
}

// For events without members of their own. The parameter is unused but gives the function the
// shape the table needs, and stray members have already been refused by Members before it is
// called.
template <typename T> T ReadNothing(const Members&) {
    return T{};
}

events::EnterCar ReadEnterCar(const Members& m) {
    return events::EnterCar{.taxi = m.Bool("taxi", false)};
}

// Only "kind" is required. The speed, the animation's length and the take-off delay are assigned
// when present and otherwise keep what a new Jump holds, so an absent member is not the same as a
// 0.
events::Jump ReadJump(const Members& m) {
    events::Jump e;
    std::string kind = m.String("kind");
    if (kind == "running") {
        e.kind = JumpKind::Running;
    } else if (kind == "standing") {
        e.kind = JumpKind::Standing;
    } else {
        m.Fail("kind", "a jump is \"running\" or \"standing\", not " + Quoted(kind));
    }
    e.left_foot = m.Bool("left_foot", false);
    if (m.Has("speed")) {
        e.speed = m.Float("speed", 0.0, 100.0);
    }
    if (m.Has("anim_ms")) {
        e.anim_ms = m.Number("anim_ms", 1.0, kMaxAnimMs);
    }
    if (m.Has("takeoff_delay_ms")) {
        e.takeoff_delay_ms = static_cast<std::uint32_t>(m.Ms("takeoff_delay_ms", 0, 10000));
    }
    return e;
}

events::Fall ReadFall(const Members& m) {
    return events::Fall{.height_m = m.Float("height_m", 0.1, 10000.0)};
}

events::Wanted ReadWanted(const Members& m) {
    return events::Wanted{.level = static_cast<std::int32_t>(m.Int("level", 0, 100))};
}

events::Armour ReadArmour(const Members& m) {
    return events::Armour{.value = static_cast<std::uint32_t>(m.Int("value", 0, 0xFFFFFFFFll))};
}

// The whole signed range is allowed, negative values included, as for "max_armour" in the world
// block.
events::MaxArmour ReadMaxArmour(const Members& m) {
    return events::MaxArmour{
        .value = static_cast<std::int32_t>(m.Int("value", std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()))};
}

// Sets the parts that are given and leaves the others empty, so a move can change the height or
// the heading alone.
events::Move ReadMove(const Members& m) {
    events::Move e;
    if (m.Has("x")) {
        e.x = m.Float("x");
    }
    if (m.Has("y")) {
        e.y = m.Float("y");
    }
    if (m.Has("z")) {
        e.z = m.Float("z");
    }
    if (m.Has("heading")) {
        e.heading = m.Float("heading", -3600.0, 3600.0);
    }
    // Tests whether the parts were given, not their values: {"x": 0} is a valid move, while an
    // event with none of the four is refused. The failure is put at the event itself, as no one
    // member is at fault.
    if (!e.x && !e.y && !e.z && !e.heading) {
        m.reader().Fail(m.pointer(), "a move needs at least one of x, y, z and heading");
    }
    return e;
}

events::Walk ReadWalk(const Members& m) {
    events::Walk e;
    e.x = m.Float("x");
    e.y = m.Float("y");
    e.for_ms = m.Ms("for_ms", 1, 600000);
    return e;
}

events::Go ReadGo(const Members& m) {
    events::Go e;
    e.heading = m.Float("heading", -3600.0, 3600.0);
    e.speed = m.Float("speed", 0.1, 100.0);
    return e;
}

events::RemoveMember ReadRemoveMember(const Members& m) {
    events::RemoveMember e;
    e.member = static_cast<std::uint32_t>(m.Int("member", 1, 7));
    e.kill = m.Bool("kill", false);
    return e;
}

// Goes through the known names instead of the file's members, so the settings are read in the
// order of SettingNames(). ReadSetting's result can be ignored because each name comes from that
// list.
events::Settings ReadSettings(const Members& m) {
    events::Settings e;
    for (const std::string& name : SettingNames()) {
        if (m.Has(name)) {
            ReadSetting(m, name, &e.change);
        }
    }
    // An event with nothing but its time and a note passes the check of members, so the empty
    // change has to be caught here.
    if (e.change.Names().empty()) {
        m.reader().Fail(m.pointer(),
                        "a settings event changes at least one of " + JoinNames(SettingNames()));
    }
    return e;
}

events::Player ReadPlayer(const Members& m) {
    events::Player e;
    if (m.Has("index")) {
        e.index = static_cast<std::int32_t>(m.Int("index", std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
    }
    if (m.Has("playing")) {
        e.playing = m.Bool("playing");
    }
    if (m.Has("has_char")) {
        e.has_char = m.Bool("has_char");
    }
    // Presence counts here too: "playing": false is a change like any other, and just an event
    // without the three is refused.
    if (!e.index && !e.playing && !e.has_char) {
        m.reader().Fail(m.pointer(), "a player event sets at least one of index, playing and "
                                     "has_char");
    }
    return e;
}

events::Draws ReadDraws(const Members& m) {
    const json& values = m.Get("values");
    // The kind is tested first, since empty() and size() also answer for values that are not
    // arrays. The upper limit bounds what one event can add.
    if (!values.is_array() || values.empty() || values.size() > kMaxDrawsPerEvent) {
        m.Fail("values", "\"values\" must be an array of 1 to " +
                             std::to_string(kMaxDrawsPerEvent) +
                             " numbers, the answers of the next draws in turn");
    }
    events::Draws e;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].is_number()) {
            // The pointer goes down to the element, so in a long list the message leads to the
            // number at fault. The numbers themselves have no range check and keep their order.
            m.reader().Fail(m.Ptr("values") + "/" + std::to_string(i),
                            "a draw's answer must be a number, not " + Describe(values[i]));
        }
        e.values.push_back(values[i].get<double>());
    }
    return e;
}

// One row of the table that drives the reading of events: the name matched against "do", the
// members allowed beside the common three, and the function that reads them. A plain function
// pointer is enough because the readers carry no state.
struct EventSpec {
    const char* kind;
    std::vector<std::string> members; // besides at_ms, do and note
    EventAction (*read)(const Members&);
};

// Each reader, as one that gives the variant.
template <auto Read> EventAction AsAction(const Members& m) {
    // The readers return different event types, so their pointers could not share one field of the
    // table. Each instance of this wrapper has the same signature, and its return converts the
    // event into the variant.
    return Read(m);
}

// A new event needs a row here. Its member list must name whatever its reader looks at: a member
// left out is refused as unknown before the reader runs, even if the reader would take it.
const std::vector<EventSpec>& EventSpecs() {
    static const std::vector<EventSpec> specs = {
        {events::Press::kDo, {"key"}, AsAction<ReadKeyOnly<events::Press>>},
        {events::Release::kDo, {"key"}, AsAction<ReadKeyOnly<events::Release>>},
        {events::Tap::kDo, {"key", "for_ms"}, AsAction<ReadTap>},
        {events::Hold::kDo, {"key", "for_ms"}, AsAction<ReadHold>},
        {events::KeyState::kDo, {"key", "state"}, AsAction<ReadKeyState>},
        {events::Aim::kDo, {"on", "for_ms"}, AsAction<ReadSwitch<events::Aim>>},
        {events::Control::kDo, {"on", "for_ms"}, AsAction<ReadSwitch<events::Control>>},
        {events::Fade::kDo, {"on", "for_ms"}, AsAction<ReadSwitch<events::Fade>>},
        {events::Water::kDo, {"on", "for_ms"}, AsAction<ReadSwitch<events::Water>>},
        {events::Die::kDo, {}, AsAction<ReadNothing<events::Die>>},
        {events::Arrest::kDo, {}, AsAction<ReadNothing<events::Arrest>>},
        {events::Respawn::kDo, {}, AsAction<ReadNothing<events::Respawn>>},
        {events::EnterCar::kDo, {"taxi"}, AsAction<ReadEnterCar>},
        {events::LeaveCar::kDo, {}, AsAction<ReadNothing<events::LeaveCar>>},
        {events::Jump::kDo,
         {"kind", "left_foot", "speed", "anim_ms", "takeoff_delay_ms"},
         AsAction<ReadJump>},
        {events::Fall::kDo, {"height_m"}, AsAction<ReadFall>},
        {events::Wanted::kDo, {"level"}, AsAction<ReadWanted>},
        {events::Armour::kDo, {"value"}, AsAction<ReadArmour>},
        {events::MaxArmour::kDo, {"value"}, AsAction<ReadMaxArmour>},
        {events::Move::kDo, {"x", "y", "z", "heading"}, AsAction<ReadMove>},
        {events::Walk::kDo, {"x", "y", "for_ms"}, AsAction<ReadWalk>},
        {events::Go::kDo, {"heading", "speed"}, AsAction<ReadGo>},
        {events::Stop::kDo, {}, AsAction<ReadNothing<events::Stop>>},
        {events::RemoveMember::kDo, {"member", "kill"}, AsAction<ReadRemoveMember>},
        {events::Settings::kDo, SettingNames(), AsAction<ReadSettings>},
        {events::Player::kDo, {"index", "playing", "has_char"}, AsAction<ReadPlayer>},
        {events::Draws::kDo, {"values"}, AsAction<ReadDraws>},
    };
    return specs;
}

std::string EventKinds() {
    std::vector<std::string> kinds;
    for (const EventSpec& s : EventSpecs()) {
        kinds.push_back(s.kind);
    }
    return JoinNames(kinds);
}

// One event of the file at pointer; time_fault says what is wrong with its
// time against the events before it ("" when nothing), which is checked
// before its values.
ScenarioEvent ReadEvent(const Reader& r, const json& e, const std::string& pointer,
                        const std::function<std::string(std::uint64_t)>& time_fault) {
    if (!e.is_object()) {
        r.Fail(pointer, "an event must be a JSON object such as {\"at_ms\": 12000, \"do\": "
                        "\"tap\", \"key\": \"NUMPAD9\"}, not " +
                            Describe(e));
    }
    // The kind has to be known before a Members can be made, since it decides which members are
    // allowed. That is why "do" is checked by hand here, and its presence before its type:
    // indexing a constant object by a key it lacks is undefined.
    if (!e.contains("do")) {
        r.Fail(pointer, "an event needs \"do\", what happens: one of " + EventKinds());
    }
    if (!e["do"].is_string()) {
        r.Fail(pointer + "/do",
               "\"do\" must be a string naming the event, not " + Describe(e["do"]));
    }
    std::string kind = e["do"].get<std::string>();
    // The result points into the static table, which is not changed after it is built, so it stays
    // valid for the call to read at the end.
    auto shape = std::find_if(EventSpecs().begin(), EventSpecs().end(),
                              [&](const EventSpec& shape) { return kind == shape.kind; });
    if (shape == EventSpecs().end()) {
        r.Fail(pointer + "/do", "unknown event " + Quoted(kind) + "; events are " + EventKinds());
    }
    // A copy, as the table's own list is shared by all events of the kind and must not grow by the
    // three common members at each read.
    std::vector<std::string> allowed = shape->members;
    allowed.insert(allowed.end(), {"at_ms", "do", "note"});
    Members m(r, e, pointer, "a " + Quoted(kind) + " event", allowed);
    ScenarioEvent event;
    if (m.Has("note")) {
        if (!m.Get("note").is_string()) {
            m.Fail("note", "\"note\" must be a string");
        }
        event.note = m.Get("note").get<std::string>();
    }
    event.at_ms = m.Ms("at_ms", 0, kMaxDurationMs);
    // An event out of order or too late is reported as such even when its other members are also
    // wrong, since the reader for its kind has not run yet.
    if (std::string late = time_fault(event.at_ms); !late.empty()) {
        m.Fail("at_ms", late);
    }
    // Kept with the event so that something said about it later can still name its place, when the
    // source text is gone.
    event.line = r.LineOf(pointer);
    event.does = shape->read(m);
    return event;
}

void ReadEvents(const Reader& r, const Members& top, Scenario* s) {
    const json& arr = top.Get("events");
    if (!arr.is_array()) {
        top.Fail("events",
                 "\"events\" must be an array of events [ {...}, ... ], not " + Describe(arr));
    }
    for (std::size_t i = 0; i < arr.size(); ++i) {
        std::string pointer = "/events/" + std::to_string(i);
        // ReadEvent finishes before push_back adds its result, so back() inside the lambda is
        // still the event before this one. The first event has none and passes null. The duration
        // must already be read, which ReadScenario sees to.
        s->events.push_back(ReadEvent(r, arr[i], pointer, [&](std::uint64_t at_ms) {
            return TimeFault(at_ms, i > 0 ? &s->events.back() : nullptr, i - 1, s->duration_ms);
        }));
    }
    // The events' contradictions, in the order the host would meet them.
    if (std::optional<EventFault> fault = CheckScenario(*s)) {
        std::string pointer = "/events/" + std::to_string(fault->event);
        if (fault->in_time) {
            pointer += "/at_ms";
        } else if (!fault->member.empty()) {
            pointer += "/" + fault->member;
        }
        r.Fail(pointer, fault->message);
    }
}

// Optional members that are absent leave the defaults of a new Scenario. The order matters at the
// end: the duration and the world are read before the events, which are checked against the
// scenario as it then stands.
Scenario ReadScenario(const Reader& r, const json& root, const std::string& file) {
    Members top(r, root, "", "a scenario",
                {"name", "description", "seed", "frame_ms", "duration_ms", "world", "events"});
    Scenario s;
    s.file = file;
    if (top.Has("name")) {
        s.name = top.String("name");
    }
    if (top.Has("description")) {
        s.description = top.String("description");
    }
    if (top.Has("seed")) {
        // The seed is read through the signed reader, so its highest value is 9223372036854775807
        // and not the full unsigned range.
        s.seed = static_cast<std::uint64_t>(
            top.Int("seed", 0, std::numeric_limits<std::int64_t>::max()));
    }
    if (top.Has("frame_ms")) {
        s.frame_ms = static_cast<std::uint32_t>(top.Ms("frame_ms", 1, kMaxFrameMs));
    }
    if (top.Has("duration_ms")) {
        s.duration_ms = top.Ms("duration_ms", 1, kMaxDurationMs);
    }
    if (top.Has("world")) {
        std::vector<std::string> allowed = SettingNames();
        allowed.insert(allowed.end(), InitialNames().begin(), InitialNames().end());
        Members world(r, top.Get("world"), "/world", "\"world\"", allowed);
        // Goes through the allowed names, settings first, then start values. ReadSetting takes the
        // name if it is a setting; if not, the name can only be one of InitialNames(), so
        // ReadInitial knows it.
        for (const std::string& name : allowed) {
            if (world.Has(name) && !ReadSetting(world, name, &s.world.settings)) {
                ReadInitial(world, name, &s.world);
            }
        }
    }
    if (top.Has("events")) {
        ReadEvents(r, top, &s);
    }
    return s;
}

// The file's name without its folders and last extension: "runs/night.old.json" gives "night.old".
// A leading dot does not count as the start of an extension, so ".json" stays whole and the result
// is not empty.
std::string StemOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

} // namespace

// The reader's edge for whole scenarios: syntax errors come back from Parse with their place,
// faults of content as a Failure caught below. Either way the caller gets a result with an error
// in it, not a Failure.
ScenarioRead ParseScenario(std::string_view text, const std::string& file) {
    ScenarioRead out;
    JsonSource source;
    std::string message;
    SourcePos at;
    if (!source.Parse(text, &message, &at)) {
        out.error = ScenarioError{file, at.line, at.column, message};
        return out;
    }
    try {
        Reader r(source, file);
        Scenario s = ReadScenario(r, source.root(), file);
        // Also covers a "name" that is given but empty. A text without a file gets the fixed name.
        if (s.name.empty()) {
            s.name = file.empty() ? "scenario" : StemOf(file);
        }
        // Assigned after everything has been read and checked, so a failure halfway leaves no
        // partial scenario beside the error.
        out.scenario = std::move(s);
    } catch (const Failure& f) {
        out.error = f.error;
    }
    return out;
}

// Reads one event on its own, with no scenario around it. Its time is checked for range but not
// against other events or a duration, and CheckScenario does not run. The caller must pass a
// string for the error, which is written on failure.
std::optional<ScenarioEvent> ParseEvent(std::string_view text, std::string* error) {
    JsonSource source;
    SourcePos at;
    if (!source.Parse(text, error, &at)) {
        return std::nullopt;
    }
    try {
        Reader r(source, "");
        ScenarioEvent event =
            ReadEvent(r, source.root(), "", [](std::uint64_t) { return std::string(); });
        // The line counted within this text would mean nothing to a reader, so it is cleared; 0 is
        // the value for no place, as in ScenarioError.
        event.line = 0;
        return event;
    } catch (const Failure& f) {
        *error = f.error.message;
        return std::nullopt;
    }
}

ScenarioRead ParseScenarioFileText(std::string_view bytes, const std::string& file) {
    // For bytes already in memory, applies the size limit before any parsing; a text of exactly
    // the limit passes. The error has no line, as it concerns the file as a whole.
    if (bytes.size() > kMaxScenarioBytes) {
        ScenarioRead out;
        out.error = ScenarioError{file, 0, 0, TooLargeText(kMaxScenarioBytes, "a scenario file")};
        return out;
    }
    return ParseScenario(bytes, file);
}

ScenarioRead ReadScenarioFile(const std::string& path) {
    // The limit goes to the file reader here, so the text can go straight to ParseScenario without
    // the check above. A file that cannot be read gives an error of the same shape as a faulty
    // one, with the path and no line.
    TextFileRead file = ReadTextFile(path, kMaxScenarioBytes, "a scenario file");
    if (!file.ok) {
        ScenarioRead out;
        out.error = ScenarioError{path, 0, 0, file.error};
        return out;
    }
    return ParseScenario(file.text, path);
}

} // namespace sim
