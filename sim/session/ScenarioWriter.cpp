// ScenarioWriter.cpp - a scenario as the text of a scenario file.
//
// Index
//   Values: strings, numbers in their fewest digits
//   Objects written one member after another
//   Settings and the "world" block
//   Events, one for each "do"
//   The whole file

#include "session/ScenarioWriter.h"

#include "engine/FloatText.h"
#include "world/KeyNames.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

//-----------------------------------------------------------------------------
// Values
//-----------------------------------------------------------------------------

std::string Str(const std::string& s) {
    // Text that is not UTF-8 (a recorder's, not a file's) is written with
    // the replacement character rather than refused.
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Takes a signed 64-bit value so that narrower integers widen on the way in; a caller with a wider
// unsigned one casts it or uses std::to_string itself.
std::string Int(std::int64_t v) {
    return std::to_string(v);
}

// JSON has no infinities; a value that is not finite cannot come from a
// file and is written as null, which the reader refuses by name.
std::string Num(double v) {
    if (!std::isfinite(v)) {
        return "null";
    }
    // The JSON library's own shortest text that reads back to the value;
    // "3000.0" is written as the file would give it, "3000".
    std::string text = nlohmann::json(v).dump();
    // Both characters are compared, so "10" and "0.5" stay whole while "0.0" becomes "0". A text
    // in exponent form doesn't end in ".0" and is kept as it is.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) {
        text.resize(text.size() - 2);
    }
    return text;
}

// The reader takes a number as a double and rounds it to float: the
// shortest text of the float itself reads back to it unless it falls within
// a double's rounding of the halfway point between two floats, which nine
// digits never does.
std::string Num(float v) {
    // This must come before the comparison below: a NaN differs from itself, so it would take the
    // nine-digit branch and be written as text that is not JSON.
    if (!std::isfinite(v)) {
        return "null";
    }
    char buf[kFloatTextBytes];
    std::string text(buf, FloatText(v, buf));
    // Parsing to double and then casting repeats the reader's two roundings. Parsing straight to
    // float would round once, and would miss the very case this check is for.
    if (static_cast<float>(std::strtod(text.c_str(), nullptr)) != v) {
        char nine[32];
        std::snprintf(nine, sizeof nine, "%.9g", static_cast<double>(v));
        text = nine;
    }
    return text;
}

//-----------------------------------------------------------------------------
// Objects
//-----------------------------------------------------------------------------

// An object on one line, "{ "a": 1, "b": 2 }", or one member a line at an
// indent.
class Object {
  public:
    // The indent is that of the closing brace; Block puts the members two spaces deeper, and Line
    // ignores it.
    explicit Object(std::string indent = "") : indent_(std::move(indent)) {}

    // The name is quoted and escaped here, but the value must already be JSON text from Str, Num,
    // Int or the like. Members keep the order of the calls, and a name added twice appears twice.
    void Add(const std::string& name, std::string value) {
        members_.push_back(Str(name) + ": " + std::move(value));
    }
    bool empty() const { return members_.empty(); }

    std::string Line() const {
        if (members_.empty()) {
            return "{}";
        }
        std::string out = "{ ";
        for (std::size_t i = 0; i < members_.size(); ++i) {
            out += (i > 0 ? ", " : "") + members_[i];
        }
        return out + " }";
    }
    std::string Block() const {
        if (members_.empty()) {
            return "{}";
        }
        std::string out = "{\n";
        for (std::size_t i = 0; i < members_.size(); ++i) {
            // Only the member's first line is indented here. A value of several lines has to carry
            // the indent of its later lines itself, as the "world" block and the events do. JSON
            // allows no comma after the last member, hence the test.
            out += indent_ + "  " + members_[i] + (i + 1 < members_.size() ? ",\n" : "\n");
        }
        return out + indent_ + "}";
    }

  private:
    std::string indent_;
    std::vector<std::string> members_;
};

//-----------------------------------------------------------------------------
// Settings and the "world" block
//-----------------------------------------------------------------------------

std::string Areas(const std::vector<WorldSettings::Area>& areas) {
    std::string out = "[";
    for (std::size_t i = 0; i < areas.size(); ++i) {
        Object box;
        box.Add("x0", Num(areas[i].x0));
        box.Add("y0", Num(areas[i].y0));
        box.Add("x1", Num(areas[i].x1));
        box.Add("y1", Num(areas[i].y1));
        box.Add("z", Num(areas[i].z));
        // The inner spaces depend on there being an area: none gives "[]", two give "[ {...},
        // {...} ]".
        out += (i > 0 ? ", " : " ") + box.Line();
    }
    return out + (areas.empty() ? "]" : " ]");
}

// The map is walked in key order, so the same settings always give the same text. An empty map is
// still written, as "{}". The branch is chosen at compile time: whole milliseconds go through Int,
// fractional ones through Num.
template <typename Ms> std::string NamedMs(const std::map<std::string, Ms>& named) {
    Object o;
    for (const auto& [name, ms] : named) {
        if constexpr (std::is_integral_v<Ms>) {
            o.Add(name, Int(ms));
        } else {
            o.Add(name, Num(ms));
        }
    }
    return o.Line();
}

// Shared by the "world" block and the Settings event, so a setting added here is written in both.
// Each test asks whether the member is set, not what it holds: a ground_z of 0 is written as 0,
// and only an unset one is left out.
void AddSettings(const SettingsChange& c, Object& o) {
    if (c.fire_burn_ms) {
        o.Add("fire_burn_ms", Int(*c.fire_burn_ms));
    }
    if (c.anim_load_delay_ms) {
        o.Add("anim_load_delay_ms", Int(*c.anim_load_delay_ms));
    }
    if (c.anim_load_delay_by_group) {
        o.Add("anim_load_delay_by_group", NamedMs(*c.anim_load_delay_by_group));
    }
    if (c.anim_duration_ms) {
        o.Add("anim_duration_ms", NamedMs(*c.anim_duration_ms));
    }
    if (c.anim_default_duration_ms) {
        o.Add("anim_default_duration_ms", Num(*c.anim_default_duration_ms));
    }
    if (c.shooter_delay_ms) {
        // An optional within an optional has three outcomes: outer unset leaves the member out,
        // inner unset writes null, and a value such as 250 is written as 250.
        o.Add("shooter_delay_ms", *c.shooter_delay_ms ? Int(**c.shooter_delay_ms) : "null");
    }
    if (c.shooting_ms) {
        o.Add("shooting_ms", Int(*c.shooting_ms));
    }
    if (c.ground_z) {
        o.Add("ground_z", Num(*c.ground_z));
    }
    if (c.ground_areas) {
        // A list that is set but empty is written as "[]", which differs from leaving the member
        // out.
        o.Add("ground_areas", Areas(*c.ground_areas));
    }
    if (c.water_areas) {
        o.Add("water_areas", Areas(*c.water_areas));
    }
    if (c.gravity) {
        o.Add("gravity", Num(*c.gravity));
    }
    if (c.running_speed) {
        o.Add("running_speed", Num(*c.running_speed));
    }
    if (c.running_jump_vz) {
        o.Add("running_jump_vz", Num(*c.running_jump_vz));
    }
    if (c.standing_jump_vz) {
        o.Add("standing_jump_vz", Num(*c.standing_jump_vz));
    }
    if (c.running_jump_anim_ms) {
        o.Add("running_jump_anim_ms", Num(*c.running_jump_anim_ms));
    }
    if (c.standing_jump_anim_ms) {
        o.Add("standing_jump_anim_ms", Num(*c.standing_jump_anim_ms));
    }
}

Object WorldBlock(const WorldStart& w) {
    // Two spaces is the depth at which "world" stands in the file, so its members land at four and
    // its closing brace at two.
    Object o("  ");
    if (w.armour) {
        o.Add("armour", Int(*w.armour));
    }
    if (w.max_armour) {
        o.Add("max_armour", Int(*w.max_armour));
    }
    if (w.wanted_level) {
        o.Add("wanted_level", Int(*w.wanted_level));
    }
    if (w.position) {
        o.Add("position", "[" + Num(w.position->x) + ", " + Num(w.position->y) + ", " +
                              Num(w.position->z) + "]");
    }
    if (w.heading) {
        o.Add("heading", Num(*w.heading));
    }
    if (w.aiming) {
        o.Add("aiming", *w.aiming ? "true" : "false");
    }
    // The settings go in beside the members above, not in an object of their own, so a setting
    // must not share a name with one of those.
    AddSettings(w.settings, o);
    return o;
}

//-----------------------------------------------------------------------------
// Events
//-----------------------------------------------------------------------------

std::string Bool(bool b) {
    return b ? "true" : "false";
}

void Key(int vk, Object& o) {
    o.Add("key", Str(KeyName(vk)));
}

// WriteEventLine picks among these overloads by the event's type, so even an event without members
// needs one, or the visit doesn't compile. Each adds only what is its own; the time, the kind and
// the note are added there.
void Members(const events::Press& e, Object& o) {
    Key(e.key, o);
}
void Members(const events::Release& e, Object& o) {
    Key(e.key, o);
}
void Members(const events::Tap& e, Object& o) {
    Key(e.key, o);
    // A tap of the default length leaves for_ms out and relies on the reader to supply the same
    // default. Hold, below, writes its length whatever it is.
    if (e.for_ms != kDefaultTapMs) {
        o.Add("for_ms", Int(static_cast<std::int64_t>(e.for_ms)));
    }
}
void Members(const events::Hold& e, Object& o) {
    Key(e.key, o);
    o.Add("for_ms", Int(static_cast<std::int64_t>(e.for_ms)));
}
void Members(const events::KeyState& e, Object& o) {
    Key(e.key, o);
    o.Add("state", Int(e.state));
}
void Members(const events::Switch& e, Object& o) {
    // On is the default, so only off is written.
    if (!e.on) {
        o.Add("on", "false");
    }
    if (e.for_ms) {
        o.Add("for_ms", Int(static_cast<std::int64_t>(*e.for_ms)));
    }
}
void Members(const events::Die&, Object&) {}
void Members(const events::Arrest&, Object&) {}
void Members(const events::Respawn&, Object&) {}
void Members(const events::EnterCar& e, Object& o) {
    if (e.taxi) {
        o.Add("taxi", "true");
    }
}
void Members(const events::LeaveCar&, Object&) {}
void Members(const events::Jump& e, Object& o) {
    // Whatever is not Running is written as "standing"; a further kind of jump would need its own
    // case here.
    o.Add("kind", Str(e.kind == JumpKind::Running ? "running" : "standing"));
    if (e.left_foot) {
        o.Add("left_foot", "true");
    }
    if (e.speed) {
        o.Add("speed", Num(*e.speed));
    }
    if (e.anim_ms) {
        o.Add("anim_ms", Num(*e.anim_ms));
    }
    if (e.takeoff_delay_ms) {
        o.Add("takeoff_delay_ms", Int(*e.takeoff_delay_ms));
    }
}
void Members(const events::Fall& e, Object& o) {
    o.Add("height_m", Num(e.height_m));
}
void Members(const events::Wanted& e, Object& o) {
    o.Add("level", Int(e.level));
}
void Members(const events::Armour& e, Object& o) {
    o.Add("value", Int(e.value));
}
void Members(const events::MaxArmour& e, Object& o) {
    o.Add("value", Int(e.value));
}
void Members(const events::Move& e, Object& o) {
    // An unset coordinate is left out, while one set to 0 is written. A move with only z set to
    // 12.5 gives just "z": 12.5.
    if (e.x) {
        o.Add("x", Num(*e.x));
    }
    if (e.y) {
        o.Add("y", Num(*e.y));
    }
    if (e.z) {
        o.Add("z", Num(*e.z));
    }
    if (e.heading) {
        o.Add("heading", Num(*e.heading));
    }
}
void Members(const events::Walk& e, Object& o) {
    o.Add("x", Num(e.x));
    o.Add("y", Num(e.y));
    o.Add("for_ms", Int(static_cast<std::int64_t>(e.for_ms)));
}
void Members(const events::Go& e, Object& o) {
    o.Add("heading", Num(e.heading));
    o.Add("speed", Num(e.speed));
}
void Members(const events::Stop&, Object&) {}
void Members(const events::RemoveMember& e, Object& o) {
    o.Add("member", Int(e.member));
    if (e.kill) {
        o.Add("kill", "true");
    }
}
void Members(const events::Settings& e, Object& o) {
    AddSettings(e.change, o);
}
void Members(const events::Draws& e, Object& o) {
    // The values keep their order and share the event's one line; with no values the list is "[]".
    std::string values = "[";
    for (std::size_t i = 0; i < e.values.size(); ++i) {
        values += (i > 0 ? ", " : "") + Num(e.values[i]);
    }
    o.Add("values", values + "]");
}
void Members(const events::Player& e, Object& o) {
    if (e.index) {
        o.Add("index", Int(*e.index));
    }
    // Here false is written too, since unset and false are different things, unlike the on of a
    // Switch.
    if (e.playing) {
        o.Add("playing", Bool(*e.playing));
    }
    if (e.has_char) {
        o.Add("has_char", Bool(*e.has_char));
    }
}

} // namespace

// For a Fall at 2000 ms from 12.5 m the line holds "at_ms": 2000, then "do" with the kind, then
// "height_m": 12.5, and last the note if there is one.
std::string WriteEventLine(const ScenarioEvent& e) {
    Object o;
    o.Add("at_ms", Int(static_cast<std::int64_t>(e.at_ms)));
    o.Add("do", Str(EventKind(e.does)));
    std::visit([&o](const auto& what) { Members(what, o); }, e.does);
    if (!e.note.empty()) {
        // Str escapes a line break within the note, so the event stays on one line.
        o.Add("note", Str(e.note));
    }
    return o.Line();
}

//-----------------------------------------------------------------------------
// The whole file
//-----------------------------------------------------------------------------

std::string WriteScenario(const Scenario& s) {
    Object top;
    top.Add("name", Str(s.name));
    if (!s.description.empty()) {
        top.Add("description", Str(s.description));
    }
    // std::to_string takes the seed in its own type. Through Int, an unsigned seed above the
    // signed 64-bit maximum would come out negative.
    top.Add("seed", std::to_string(s.seed));
    top.Add("frame_ms", Int(s.frame_ms));
    top.Add("duration_ms", std::to_string(s.duration_ms));
    Object world = WorldBlock(s.world);
    // With nothing set in it the block is left out altogether, not written as "{}".
    if (!world.empty()) {
        top.Add("world", world.Block());
    }
    std::string events = "[";
    for (std::size_t i = 0; i < s.events.size(); ++i) {
        // The comma, line break and four spaces are the six bytes of kEventLineExtraBytes, so the
        // two must change together. The first event has no comma and takes five.
        events += std::string(i > 0 ? "," : "") + "\n    " + WriteEventLine(s.events[i]);
    }
    // After the last event the bracket goes on a line of its own, level with "events"; without
    // events the list closes at once as "[]".
    top.Add("events", events + (s.events.empty() ? "]" : "\n  ]"));
    return top.Block() + "\n";
}

} // namespace sim
