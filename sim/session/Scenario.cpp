#include "session/Scenario.h"

#include "natives/Host.h"
#include "session/JsonSource.h"
#include "session/TextFile.h"
#include "world/HostMath.h"
#include "world/KeyNames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace sim {

std::string ScenarioError::Text() const {
    std::string where = file.empty() ? "<scenario>" : file;
    if (line > 0) {
        where += ":" + std::to_string(line) + ":" + std::to_string(column);
    }
    return where + ": " + message;
}

namespace {

using json = nlohmann::json;

// Thrown inside the reader, caught at its edge: a scenario is refused at
// its first fault.
struct Failure {
    ScenarioError error;
};

class Reader {
  public:
    Reader(const JsonSource& source, std::string file) : source_(source), file_(std::move(file)) {}

    [[noreturn]] void Fail(const std::string& pointer, std::string message) const {
        SourcePos p = source_.At(pointer);
        throw Failure{ScenarioError{file_, p.line, p.column, std::move(message)}};
    }
    int LineOf(const std::string& pointer) const { return source_.At(pointer).line; }

  private:
    const JsonSource& source_;
    std::string file_;
};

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

std::string Quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        out += (out.empty() ? "" : ", ") + n;
    }
    return out;
}

// One JSON object being read: its members are checked against the ones its
// kind allows before any is read, so a misspelt member is reported as
// unknown rather than as a missing one.
class Members {
  public:
    Members(const Reader& r, const json& j, std::string pointer, std::string what,
            std::vector<std::string> allowed)
        : r_(r), j_(j), pointer_(std::move(pointer)), what_(std::move(what)) {
        if (!j.is_object()) {
            r_.Fail(pointer_, what_ + " must be a JSON object { ... }, not " + Describe(j));
        }
        for (const auto& [key, value] : j.items()) {
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
                std::sort(allowed.begin(), allowed.end());
                r_.Fail(Ptr(key), "unknown member " + Quoted(key) + " in " + what_ + "; it takes " +
                                      JoinNames(allowed));
            }
        }
    }

    const std::string& pointer() const { return pointer_; }
    const json& object() const { return j_; }
    bool Has(const std::string& name) const { return j_.contains(name); }
    std::string Ptr(const std::string& name) const {
        return pointer_ + "/" + JsonSource::Escape(name);
    }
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
        if (!v.is_number_integer()) {
            Fail(name, Quoted(name) + " must be a whole number" + std::string(unit) + ", not " +
                           Describe(v));
        }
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
        if (!(d >= lo && d <= hi)) {
            std::ostringstream m;
            m << Quoted(name) << " must lie between " << lo << " and " << hi << ", not " << d;
            Fail(name, m.str());
        }
        return d;
    }
    float Float(const std::string& name, double lo = -1e6, double hi = 1e6) const {
        return static_cast<float>(Number(name, lo, hi));
    }
    bool Bool(const std::string& name) const {
        const json& v = Get(name);
        if (!v.is_boolean()) {
            Fail(name, Quoted(name) + " must be true or false, not " + Describe(v));
        }
        return v.get<bool>();
    }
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
    static std::string Range(const std::string& name, std::int64_t lo, std::int64_t hi) {
        if (lo == 0 && hi >= static_cast<std::int64_t>(kMaxDurationMs)) {
            return Quoted(name) + " must be 0 or more (and at most " + std::to_string(hi) + ")";
        }
        return Quoted(name) + " must be between " + std::to_string(lo) + " and " +
               std::to_string(hi);
    }

    const Reader& r_;
    const json& j_;
    std::string pointer_;
    std::string what_;
};

//-----------------------------------------------------------------------------
// World settings: the "world" block and "settings" events
//-----------------------------------------------------------------------------

using Patch = std::function<void(World&)>;

const std::vector<std::string>& SettingNames() {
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

const std::vector<std::string>& InitialNames() {
    static const std::vector<std::string> names = {"armour",   "max_armour", "wanted_level",
                                                   "position", "heading",    "aiming"};
    return names;
}

constexpr double kMaxAnimMs = 600000.0;
constexpr std::uint64_t kMaxDelayMs = 600000;

std::vector<WorldSettings::Area> ReadAreas(const Members& m, const std::string& name) {
    const json& arr = m.Get(name);
    if (!arr.is_array()) {
        m.Fail(name, Quoted(name) + " must be an array of boxes {x0, y0, x1, y1, z}, not " +
                         Describe(arr));
    }
    std::vector<WorldSettings::Area> areas;
    for (std::size_t i = 0; i < arr.size(); ++i) {
        Members a(m.reader(), arr[i], m.Ptr(name) + "/" + std::to_string(i), "a box of " + name,
                  {"x0", "y0", "x1", "y1", "z"});
        WorldSettings::Area area{a.Float("x0"), a.Float("y0"), a.Float("x1"), a.Float("y1"),
                                 a.Float("z")};
        if (area.x0 > area.x1 || area.y0 > area.y1) {
            m.reader().Fail(a.pointer(), "a box needs x0 <= x1 and y0 <= y1");
        }
        areas.push_back(area);
    }
    return areas;
}

std::map<std::string, double> ReadNamedMs(const Members& m, const std::string& name,
                                          bool anim_names) {
    const json& obj = m.Get(name);
    if (!obj.is_object()) {
        m.Fail(name,
               Quoted(name) + " must be an object of names and milliseconds, not " + Describe(obj));
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : obj.items()) {
        keys.push_back(key);
    }
    Members inner(m.reader(), obj, m.Ptr(name), Quoted(name), keys);
    std::map<std::string, double> out;
    for (const std::string& key : keys) {
        if (anim_names &&
            (key.find('/') == std::string::npos || key.front() == '/' || key.back() == '/')) {
            inner.Fail(key, "an animation is named \"GROUP/NAME\", as in \"PED/HANDSUP\", not " +
                                Quoted(key));
        }
        out[key] = anim_names ? inner.Number(key, 1.0, kMaxAnimMs)
                              : static_cast<double>(inner.Ms(key, 0, kMaxDelayMs));
    }
    return out;
}

Patch ReadSetting(const Members& m, const std::string& name) {
    if (name == "fire_burn_ms") {
        auto v = static_cast<std::uint32_t>(m.Ms(name, 0, kMaxDelayMs));
        return [v](World& w) { w.settings.fire_burn_ms = v; };
    }
    if (name == "anim_load_delay_ms") {
        auto v = static_cast<std::uint32_t>(m.Ms(name, 0, kMaxDelayMs));
        return [v](World& w) { w.settings.anim_load_delay_ms = v; };
    }
    if (name == "anim_load_delay_by_group") {
        auto groups = ReadNamedMs(m, name, false);
        return [groups](World& w) {
            for (const auto& [group, ms] : groups) {
                w.settings.anim_load_delay_by_group[group] = static_cast<std::uint32_t>(ms);
            }
        };
    }
    if (name == "anim_duration_ms") {
        auto anims = ReadNamedMs(m, name, true);
        return [anims](World& w) {
            for (const auto& [anim, ms] : anims) {
                w.settings.anim_duration[anim] = ms;
            }
        };
    }
    if (name == "anim_default_duration_ms") {
        double v = m.Number(name, 1.0, kMaxAnimMs);
        return [v](World& w) { w.settings.anim_default_duration_ms = v; };
    }
    if (name == "shooter_delay_ms") {
        if (m.Get(name).is_null()) {
            return [](World& w) { w.settings.shooter_delay_ms.reset(); };
        }
        auto v = static_cast<std::uint32_t>(m.Ms(name, 0, kMaxDelayMs));
        return [v](World& w) { w.settings.shooter_delay_ms = v; };
    }
    if (name == "shooting_ms") {
        auto v = static_cast<std::uint32_t>(m.Ms(name, 0, kMaxDelayMs));
        return [v](World& w) { w.settings.shooting_ms = v; };
    }
    if (name == "ground_z") {
        float v = m.Float(name);
        return [v](World& w) { w.settings.ground_z = v; };
    }
    if (name == "ground_areas" || name == "water_areas") {
        auto areas = ReadAreas(m, name);
        bool water = name == "water_areas";
        return [areas, water](World& w) {
            (water ? w.settings.water_areas : w.settings.ground_areas) = areas;
        };
    }
    if (name == "gravity") {
        float v = m.Float(name, 0.01, 1000.0);
        return [v](World& w) { w.settings.gravity = v; };
    }
    if (name == "running_speed" || name == "running_jump_vz" || name == "standing_jump_vz") {
        float v = m.Float(name, 0.0, 1000.0);
        return [v, name](World& w) {
            if (name == "running_speed") {
                w.settings.running_speed = v;
            } else if (name == "running_jump_vz") {
                w.settings.running_jump_vz = v;
            } else {
                w.settings.standing_jump_vz = v;
            }
        };
    }
    if (name == "running_jump_anim_ms" || name == "standing_jump_anim_ms") {
        double v = m.Number(name, 1.0, kMaxAnimMs);
        bool running = name == "running_jump_anim_ms";
        return [v, running](World& w) {
            (running ? w.settings.running_jump_anim_ms : w.settings.standing_jump_anim_ms) = v;
        };
    }
    return nullptr;
}

Patch ReadInitial(const Members& m, const std::string& name) {
    if (name == "armour") {
        auto v = static_cast<std::uint32_t>(m.Int(name, 0, 0xFFFFFFFFll));
        return [v](World& w) { w.player_char().armour = v; };
    }
    if (name == "max_armour") {
        auto v = static_cast<std::int32_t>(m.Int(name, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
        return [v](World& w) { w.player.max_armour = v; };
    }
    if (name == "wanted_level") {
        auto v = static_cast<std::int32_t>(m.Int(name, 0, 100));
        return [v](World& w) { w.player.wanted_level = v; };
    }
    if (name == "position") {
        const json& p = m.Get(name);
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() ||
            !p[2].is_number()) {
            m.Fail(name, "\"position\" must be an array of three numbers [x, y, z]");
        }
        Vec3 v{p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
        return [v](World& w) { w.player_char().pos = v; };
    }
    if (name == "heading") {
        float v = m.Float(name, -3600.0, 3600.0);
        return [v](World& w) { w.player_char().heading_deg = v; };
    }
    if (name == "aiming") {
        bool v = m.Bool(name);
        return [v](World& w) { w.player.targetting = v; };
    }
    return nullptr;
}

//-----------------------------------------------------------------------------
// Events
//-----------------------------------------------------------------------------

// What the events so far have made of the player and the keys, to refuse
// events that contradict them.
struct CheckState {
    struct Held {
        int line = 0;
        std::uint64_t since_ms = 0;
        std::optional<std::uint64_t> until_ms; // a hold's own end
    };
    std::map<int, Held> held;
    std::map<int, int> let_go_line;
    bool dead = false;
    bool arrested = false;
    int down_line = 0;
    bool in_car = false;
    int car_line = 0;
};

using Check = std::function<std::string(CheckState&)>;

struct Pending {
    std::uint64_t at_ms = 0;
    std::uint64_t seq = 0;
    int line = 0;
    std::string pointer;
    std::string kind;
    std::string what;
    Timeline::Action action;
    Check check;
};

class Builder {
  public:
    Builder(std::vector<Pending>* out, const Members& m, std::uint64_t at_ms, std::string kind)
        : out_(out), m_(m), at_ms_(at_ms), kind_(std::move(kind)),
          line_(m.reader().LineOf(m.pointer())) {}

    const Members& m() const { return m_; }
    std::uint64_t at_ms() const { return at_ms_; }
    int line() const { return line_; }

    void Add(std::uint64_t at_ms, std::string what, Timeline::Action action, Check check = {}) {
        Pending p;
        p.at_ms = at_ms;
        p.seq = out_->size();
        p.line = line_;
        p.pointer = m_.pointer();
        p.kind = kind_;
        p.what = std::move(what);
        p.action = std::move(action);
        p.check = std::move(check);
        out_->push_back(std::move(p));
    }
    void Add(std::string what, Timeline::Action action, Check check = {}) {
        Add(at_ms_, std::move(what), std::move(action), std::move(check));
    }

  private:
    std::vector<Pending>* out_;
    const Members& m_;
    std::uint64_t at_ms_;
    std::string kind_;
    int line_;
};

std::string MsText(std::uint64_t ms) {
    return std::to_string(ms) + " ms";
}

int ReadKey(const Members& m) {
    std::string name = m.String("key");
    auto code = KeyCodeFromName(name);
    if (!code) {
        m.Fail("key", "unknown key name " + Quoted(name) + "; keys are " + KnownKeyNamesSummary());
    }
    return *code;
}

Check PressCheck(int vk, int line, std::uint64_t at_ms, std::optional<std::uint64_t> until_ms) {
    return [=](CheckState& s) -> std::string {
        auto it = s.held.find(vk);
        if (it != s.held.end()) {
            std::string by = "line " + std::to_string(it->second.line) + " holds it from " +
                             MsText(it->second.since_ms);
            if (it->second.until_ms) {
                by += " to " + MsText(*it->second.until_ms);
            }
            return KeyName(vk) + " is pressed at " + MsText(at_ms) + " while it is still held (" +
                   by + "): holds of one key cannot overlap";
        }
        s.held[vk] = CheckState::Held{line, at_ms, until_ms};
        return "";
    };
}

Check ReleaseCheck(int vk, int line, std::uint64_t at_ms) {
    return [=](CheckState& s) -> std::string {
        auto it = s.held.find(vk);
        if (it == s.held.end()) {
            auto before = s.let_go_line.find(vk);
            std::string why = before == s.let_go_line.end()
                                  ? "it was never pressed"
                                  : "line " + std::to_string(before->second) + " let it go";
            return "release of " + KeyName(vk) + " at " + MsText(at_ms) + ", which is not held (" +
                   why + ")";
        }
        s.held.erase(it);
        s.let_go_line[vk] = line;
        return "";
    };
}

void BuildPress(Builder& b) {
    int vk = ReadKey(b.m());
    b.Add(
        KeyName(vk) + " down", [vk](World& w, std::uint64_t) { w.keys.Press(vk); },
        PressCheck(vk, b.line(), b.at_ms(), std::nullopt));
}

void BuildRelease(Builder& b) {
    int vk = ReadKey(b.m());
    b.Add(
        KeyName(vk) + " up", [vk](World& w, std::uint64_t) { w.keys.Release(vk); },
        ReleaseCheck(vk, b.line(), b.at_ms()));
}

// A tap is a short hold; both let go by themselves.
void BuildHold(Builder& b, std::optional<std::uint64_t> default_ms) {
    int vk = ReadKey(b.m());
    std::uint64_t for_ms =
        (default_ms && !b.m().Has("for_ms")) ? *default_ms : b.m().Ms("for_ms", 1, kMaxDurationMs);
    std::uint64_t until = b.at_ms() + for_ms;
    b.Add(
        KeyName(vk) + " down (held " + MsText(for_ms) + ")",
        [vk](World& w, std::uint64_t) { w.keys.Press(vk); },
        PressCheck(vk, b.line(), b.at_ms(), until));
    b.Add(
        until, KeyName(vk) + " up", [vk](World& w, std::uint64_t) { w.keys.Release(vk); },
        ReleaseCheck(vk, b.line(), until));
}

void BuildKeyState(Builder& b) {
    int vk = ReadKey(b.m());
    auto raw = static_cast<std::uint16_t>(b.m().Int("state", 0, 0xFFFF));
    bool down = (raw & 0xFF00) == 0xFF00;
    int line = b.line();
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", raw);
    b.Add(
        KeyName(vk) + " state 0x" + hex,
        [vk, raw](World& w, std::uint64_t) { w.keys.SetRaw(vk, raw); },
        [vk, down, line, at = b.at_ms()](CheckState& s) -> std::string {
            if (down) {
                s.held[vk] = CheckState::Held{line, at, std::nullopt};
            } else if (s.held.erase(vk) > 0) {
                s.let_go_line[vk] = line;
            }
            return "";
        });
}

// An on/off change of the player or the screen, undone after for_ms when
// that is given.
void BuildToggle(Builder& b, const char* on_text, const char* off_text,
                 std::function<void(World&, bool)> set) {
    bool on = b.m().Bool("on", true);
    b.Add(on ? on_text : off_text, [set, on](World& w, std::uint64_t) { set(w, on); });
    if (b.m().Has("for_ms")) {
        std::uint64_t until = b.at_ms() + b.m().Ms("for_ms", 1, kMaxDurationMs);
        b.Add(until, on ? off_text : on_text, [set, on](World& w, std::uint64_t) { set(w, !on); });
    }
}

void BuildDie(Builder& b) {
    int line = b.line();
    b.Add(
        "the player dies", [](World& w, std::uint64_t) { w.KillPlayer(); },
        [line](CheckState& s) -> std::string {
            if (s.dead) {
                return "the player dies while dead already (since line " +
                       std::to_string(s.down_line) + "); a respawn comes between deaths";
            }
            s.dead = true;
            s.down_line = line;
            return "";
        });
}

void BuildArrest(Builder& b) {
    int line = b.line();
    b.Add(
        "the player is being arrested", [](World& w, std::uint64_t) { w.player.arrested = true; },
        [line](CheckState& s) -> std::string {
            if (s.dead || s.arrested) {
                return std::string("an arrest of a player who is ") +
                       (s.dead ? "dead" : "being arrested already") + " (since line " +
                       std::to_string(s.down_line) + ")";
            }
            s.arrested = true;
            s.down_line = line;
            return "";
        });
}

void BuildRespawn(Builder& b) {
    b.Add(
        "the player respawns", [](World& w, std::uint64_t) { w.RespawnPlayer(); },
        [](CheckState& s) -> std::string {
            if (!s.dead && !s.arrested) {
                return "a respawn of a player who is neither dead nor being arrested";
            }
            s.dead = false;
            s.arrested = false;
            s.in_car = false; // the game puts the player back on foot
            return "";
        });
}

void BuildEnterCar(Builder& b) {
    bool taxi = b.m().Bool("taxi", false);
    int line = b.line();
    b.Add(
        taxi ? "the player takes a taxi" : "the player gets into a car",
        [taxi](World& w, std::uint64_t) { w.EnterCar(taxi); },
        [line](CheckState& s) -> std::string {
            if (s.in_car) {
                return "the player gets into a car while in one (since line " +
                       std::to_string(s.car_line) + "); leave_car comes first";
            }
            s.in_car = true;
            s.car_line = line;
            return "";
        });
}

void BuildLeaveCar(Builder& b) {
    b.Add(
        "the player leaves the car", [](World& w, std::uint64_t) { w.LeaveCar(); },
        [](CheckState& s) -> std::string {
            if (!s.in_car) {
                return "the player leaves a car without being in one";
            }
            s.in_car = false;
            return "";
        });
}

void BuildWater(Builder& b) {
    bool on = b.m().Bool("on", true);
    auto set = [](World& w, bool in) {
        if (in) {
            w.EnterWater();
        } else {
            w.LeaveWater();
        }
    };
    const char* in_text = "the player goes into the water";
    const char* out_text = "the player climbs out of the water";
    b.Add(
        on ? in_text : out_text, [set, on](World& w, std::uint64_t) { set(w, on); },
        [on](CheckState& s) -> std::string {
            if (on) {
                s.in_car = false; // into the water leaves any car behind
            }
            return "";
        });
    if (b.m().Has("for_ms")) {
        std::uint64_t until = b.at_ms() + b.m().Ms("for_ms", 1, kMaxDurationMs);
        b.Add(until, on ? out_text : in_text, [set, on](World& w, std::uint64_t) { set(w, !on); });
    }
}

void BuildJump(Builder& b) {
    const Members& m = b.m();
    std::string kind = m.String("kind");
    JumpStart start;
    if (kind == "running") {
        start.kind = JumpKind::Running;
    } else if (kind == "standing") {
        start.kind = JumpKind::Standing;
    } else {
        m.Fail("kind", "a jump is \"running\" or \"standing\", not " + Quoted(kind));
    }
    start.left_foot = m.Bool("left_foot", false);
    if (m.Has("speed")) {
        start.speed = m.Float("speed", 0.0, 100.0);
    }
    if (m.Has("anim_ms")) {
        start.anim_ms = m.Number("anim_ms", 1.0, kMaxAnimMs);
    }
    if (m.Has("takeoff_delay_ms")) {
        start.takeoff_delay_ms = static_cast<std::uint32_t>(m.Ms("takeoff_delay_ms", 0, 10000));
    }
    b.Add(
        kind + " jump", [start](World& w, std::uint64_t now_ms) { w.StartJump(start, now_ms); },
        [](CheckState& s) -> std::string {
            if (s.in_car) {
                return "a jump from inside a car; leave_car comes first";
            }
            return "";
        });
}

void BuildFall(Builder& b) {
    float height = b.m().Float("height_m", 0.1, 10000.0);
    std::ostringstream what;
    what << "the player falls from " << height << " m";
    b.Add(what.str(), [height](World& w, std::uint64_t) {
        Character& me = w.player_char();
        me.car = 0;
        me.in_water = false;
        me.pos.z = w.GroundZ(me.pos.x, me.pos.y) + height;
        me.velocity = Vec3{};
        me.in_air = true;
    });
}

void BuildWanted(Builder& b) {
    auto level = static_cast<std::int32_t>(b.m().Int("level", 0, 100));
    b.Add("the wanted level becomes " + std::to_string(level),
          [level](World& w, std::uint64_t) { w.player.wanted_level = level; });
}

void BuildArmour(Builder& b) {
    auto v = static_cast<std::uint32_t>(b.m().Int("value", 0, 0xFFFFFFFFll));
    b.Add("the armour is set to " + std::to_string(v),
          [v](World& w, std::uint64_t) { w.player_char().armour = v; });
}

void BuildMaxArmour(Builder& b) {
    auto v = static_cast<std::int32_t>(b.m().Int("value", std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
    b.Add("the maximum armour is set to " + std::to_string(v),
          [v](World& w, std::uint64_t) { w.player.max_armour = v; });
}

void BuildMove(Builder& b) {
    const Members& m = b.m();
    std::optional<float> x, y, z, heading;
    if (m.Has("x")) {
        x = m.Float("x");
    }
    if (m.Has("y")) {
        y = m.Float("y");
    }
    if (m.Has("z")) {
        z = m.Float("z");
    }
    if (m.Has("heading")) {
        heading = m.Float("heading", -3600.0, 3600.0);
    }
    if (!x && !y && !z && !heading) {
        b.m().reader().Fail(m.pointer(), "a move needs at least one of x, y, z and heading");
    }
    std::ostringstream what;
    what << "the player is moved";
    if (x || y) {
        what << " to (" << x.value_or(0) << ", " << y.value_or(0) << ")";
    }
    if (heading) {
        what << " facing " << *heading << " degrees";
    }
    b.Add(what.str(), [=](World& w, std::uint64_t) {
        Character& me = w.player_char();
        me.pos.x = x.value_or(me.pos.x);
        me.pos.y = y.value_or(me.pos.y);
        me.pos.z = z.value_or(me.pos.z);
        me.heading_deg = heading.value_or(me.heading_deg);
    });
}

// A walk moves the character in a straight line at an even pace, facing the
// way it goes, in steps of kWalkStepMs; each step places it by the time of
// the frame it lands in, so the pace does not depend on the frame length.
constexpr std::uint64_t kWalkStepMs = 10;

void BuildWalk(Builder& b) {
    const Members& m = b.m();
    float tx = m.Float("x");
    float ty = m.Float("y");
    std::uint64_t for_ms = m.Ms("for_ms", 1, 600000);
    struct Walk {
        bool begun = false;
        std::uint64_t begin_ms = 0;
        Vec3 from;
    };
    auto walk = std::make_shared<Walk>();
    auto step = [walk, tx, ty, for_ms](World& w, std::uint64_t now_ms, bool last) {
        Character& me = w.player_char();
        if (!walk->begun) {
            walk->begun = true;
            walk->begin_ms = now_ms;
            walk->from = me.pos;
            double dx = tx - me.pos.x;
            double dy = ty - me.pos.y;
            if (dx != 0.0 || dy != 0.0) {
                // Heading 0 faces +y and headings grow anticlockwise.
                me.heading_deg = static_cast<float>(Atan2Degrees(-dx, dy));
            }
            me.speed = static_cast<float>(Length2(dx, dy) / (for_ms / 1000.0));
        }
        // The last step arrives: a walk begun in a frame after its time still
        // ends at its own end.
        double f =
            last ? 1.0 : std::min(1.0, static_cast<double>(now_ms - walk->begin_ms) / for_ms);
        me.pos.x = static_cast<float>(walk->from.x + (tx - walk->from.x) * f);
        me.pos.y = static_cast<float>(walk->from.y + (ty - walk->from.y) * f);
        if (!me.in_air) {
            me.pos.z = w.GroundZ(me.pos.x, me.pos.y);
        }
        if (f >= 1.0) {
            me.speed = 0.0f;
        }
    };
    std::ostringstream what;
    what << "the player walks to (" << tx << ", " << ty << ") in " << for_ms << " ms";
    auto going = [step](World& w, std::uint64_t now_ms) { step(w, now_ms, false); };
    b.Add(what.str(), going);
    for (std::uint64_t t = kWalkStepMs; t < for_ms; t += kWalkStepMs) {
        b.Add(b.at_ms() + t, "", going);
    }
    b.Add(b.at_ms() + for_ms, "",
          [step](World& w, std::uint64_t now_ms) { step(w, now_ms, true); });
}

// A steady walk, as the play page's movement keys make one: on at a heading
// and a pace until the next go or a stop.
void BuildGo(Builder& b) {
    float heading = b.m().Float("heading", -3600.0, 3600.0);
    float speed = b.m().Float("speed", 0.1, 100.0);
    std::ostringstream what;
    what << "the player walks on facing " << heading << " degrees at " << speed << " m/s";
    b.Add(what.str(), [heading, speed](World& w, std::uint64_t) { w.Go(heading, speed); });
}

void BuildStop(Builder& b) {
    b.Add("the player stops", [](World& w, std::uint64_t) { w.Stop(); });
}

void BuildRemoveMember(Builder& b) {
    auto n = static_cast<std::size_t>(b.m().Int("member", 1, 7));
    bool kill = b.m().Bool("kill", false);
    b.Add(std::string("the game ") + (kill ? "kills" : "removes") + " squad member " +
              std::to_string(n),
          [n, kill](World& w, std::uint64_t now_ms) {
              // The squad as the game sees it: the living characters in the
              // player's group, oldest first.
              std::size_t seen = 0;
              for (const Character& c : w.chars) {
                  if (!c.is_player && c.exists && !c.dead && c.group != 0 &&
                      c.group == w.player.group && ++seen == n) {
                      w.RemoveCharByGame(c.handle, kill, now_ms);
                      return;
                  }
              }
          });
}

void BuildSettings(Builder& b) {
    std::vector<Patch> patches;
    std::string names;
    for (const std::string& name : SettingNames()) {
        if (b.m().Has(name)) {
            patches.push_back(ReadSetting(b.m(), name));
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    if (patches.empty()) {
        b.m().reader().Fail(b.m().pointer(), "a settings event changes at least one of " +
                                                 JoinNames(SettingNames()));
    }
    b.Add("settings change: " + names, [patches](World& w, std::uint64_t) {
        for (const Patch& p : patches) {
            p(w);
        }
    });
}

void BuildPlayer(Builder& b) {
    const Members& m = b.m();
    std::optional<std::int32_t> index;
    std::optional<bool> playing, has_char;
    std::string what = "the player:";
    if (m.Has("index")) {
        index = static_cast<std::int32_t>(m.Int("index", std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max()));
        what += " index " + std::to_string(*index);
    }
    if (m.Has("playing")) {
        playing = m.Bool("playing");
        what += *playing ? " playing" : " not playing";
    }
    if (m.Has("has_char")) {
        has_char = m.Bool("has_char");
        what += *has_char ? " with a character" : " without a character";
    }
    if (!index && !playing && !has_char) {
        m.reader().Fail(m.pointer(), "a player event sets at least one of index, playing and "
                                     "has_char");
    }
    b.Add(what, [=](World& w, std::uint64_t) {
        w.player.index = index.value_or(w.player.index);
        w.player.playing = playing.value_or(w.player.playing);
        w.player.has_char = has_char.value_or(w.player.has_char);
    });
}

struct EventSpec {
    const char* kind;
    std::vector<std::string> members; // besides at_ms, do and note
    std::function<void(Builder&)> build;
};

const std::vector<EventSpec>& EventSpecs() {
    auto toggle = [](const char* on_text, const char* off_text, auto set) {
        return [=](Builder& b) { BuildToggle(b, on_text, off_text, set); };
    };
    static const std::vector<EventSpec> specs = {
        {"press", {"key"}, BuildPress},
        {"release", {"key"}, BuildRelease},
        {"tap", {"key", "for_ms"}, [](Builder& b) { BuildHold(b, 100); }},
        {"hold", {"key", "for_ms"}, [](Builder& b) { BuildHold(b, std::nullopt); }},
        {"key_state", {"key", "state"}, BuildKeyState},
        {"aim",
         {"on", "for_ms"},
         toggle("the player aims at something", "the player stops aiming",
                [](World& w, bool on) { w.player.targetting = on; })},
        {"control",
         {"on", "for_ms"},
         toggle("the player regains control", "the player loses control",
                [](World& w, bool on) { w.player.control = on; })},
        {"fade",
         {"on", "for_ms"},
         toggle("the screen starts fading", "the screen stops fading",
                [](World& w, bool on) { w.screen_fading = on; })},
        {"water", {"on", "for_ms"}, BuildWater},
        {"die", {}, BuildDie},
        {"arrest", {}, BuildArrest},
        {"respawn", {}, BuildRespawn},
        {"enter_car", {"taxi"}, BuildEnterCar},
        {"leave_car", {}, BuildLeaveCar},
        {"jump", {"kind", "left_foot", "speed", "anim_ms", "takeoff_delay_ms"}, BuildJump},
        {"fall", {"height_m"}, BuildFall},
        {"wanted", {"level"}, BuildWanted},
        {"armour", {"value"}, BuildArmour},
        {"max_armour", {"value"}, BuildMaxArmour},
        {"move", {"x", "y", "z", "heading"}, BuildMove},
        {"walk", {"x", "y", "for_ms"}, BuildWalk},
        {"go", {"heading", "speed"}, BuildGo},
        {"stop", {}, BuildStop},
        {"remove_member", {"member", "kill"}, BuildRemoveMember},
        {"settings", SettingNames(), BuildSettings},
        {"player", {"index", "playing", "has_char"}, BuildPlayer},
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

void ReadEvents(const Reader& r, const Members& top, std::uint64_t duration_ms,
                std::vector<ScenarioEvent>* events) {
    const json& arr = top.Get("events");
    if (!arr.is_array()) {
        top.Fail("events",
                 "\"events\" must be an array of events [ {...}, ... ], not " + Describe(arr));
    }
    std::vector<Pending> pending;
    std::uint64_t last_at = 0;
    int last_line = 0;
    for (std::size_t i = 0; i < arr.size(); ++i) {
        std::string pointer = "/events/" + std::to_string(i);
        const json& e = arr[i];
        if (!e.is_object()) {
            r.Fail(pointer, "an event must be a JSON object such as {\"at_ms\": 12000, \"do\": "
                            "\"tap\", \"key\": \"NUMPAD9\"}, not " +
                                Describe(e));
        }
        if (!e.contains("do")) {
            r.Fail(pointer, "an event needs \"do\", what happens: one of " + EventKinds());
        }
        if (!e["do"].is_string()) {
            r.Fail(pointer + "/do",
                   "\"do\" must be a string naming the event, not " + Describe(e["do"]));
        }
        std::string kind = e["do"].get<std::string>();
        auto shape = std::find_if(EventSpecs().begin(), EventSpecs().end(),
                                  [&](const EventSpec& s) { return kind == s.kind; });
        if (shape == EventSpecs().end()) {
            r.Fail(pointer + "/do",
                   "unknown event " + Quoted(kind) + "; events are " + EventKinds());
        }
        std::vector<std::string> allowed = shape->members;
        allowed.insert(allowed.end(), {"at_ms", "do", "note"});
        Members m(r, e, pointer, "a " + Quoted(kind) + " event", allowed);
        if (m.Has("note") && !m.Get("note").is_string()) {
            m.Fail("note", "\"note\" must be a string");
        }
        std::uint64_t at = m.Ms("at_ms", 0, kMaxDurationMs);
        if (at < last_at) {
            m.Fail("at_ms", "events must come in time order: this one at " + MsText(at) +
                                " follows one at " + MsText(last_at) + " (line " +
                                std::to_string(last_line) + ")");
        }
        if (at > duration_ms) {
            m.Fail("at_ms", "this event at " + MsText(at) + " comes after the session's end (" +
                                "duration_ms " + std::to_string(duration_ms) + ")");
        }
        last_at = at;
        last_line = r.LineOf(pointer);
        Builder b(&pending, m, at, kind);
        shape->build(b);
    }

    // The host applies events in time order, and in the order they were
    // made at one time; the checks see them in that same order.
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        return a.at_ms != b.at_ms ? a.at_ms < b.at_ms : a.seq < b.seq;
    });
    CheckState state;
    for (Pending& p : pending) {
        if (p.check) {
            std::string problem = p.check(state);
            if (!problem.empty()) {
                r.Fail(p.pointer, problem);
            }
        }
        events->push_back(ScenarioEvent{p.at_ms, p.line, p.kind, p.what, std::move(p.action)});
    }
}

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
        for (const std::string& name : allowed) {
            if (world.Has(name)) {
                Patch p = ReadSetting(world, name);
                s.setup.push_back(p ? p : ReadInitial(world, name));
            }
        }
    }
    if (top.Has("events")) {
        ReadEvents(r, top, s.duration_ms, &s.events);
    }
    return s;
}

std::string StemOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

} // namespace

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
        if (s.name.empty()) {
            s.name = file.empty() ? "scenario" : StemOf(file);
        }
        out.scenario = std::move(s);
    } catch (const Failure& f) {
        out.error = f.error;
    }
    return out;
}

ScenarioRead ReadScenarioFile(const std::string& path) {
    TextFileRead file = ReadTextFile(path, kMaxScenarioBytes, "a scenario file");
    if (!file.ok) {
        ScenarioRead out;
        out.error = ScenarioError{path, 0, 0, file.error};
        return out;
    }
    return ParseScenario(file.text, path);
}

void ApplyScenario(const Scenario& scenario, Host& host) {
    for (const Patch& p : scenario.setup) {
        p(host.world());
    }
    for (const ScenarioEvent& e : scenario.events) {
        host.timeline().At(e.at_ms, e.what, e.action);
    }
}

} // namespace sim
