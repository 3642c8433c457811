#include "PlayView.h"

#include "korva/AbilityCatalogue.h"
#include "korva/KorvaStory.h"
#include "session/SessionText.h"
#include "world/KeyNames.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace sim {

namespace {

using json = nlohmann::json;

// How long the rocket's line stays on the map after the shot, in game time.
constexpr std::uint64_t kShotShowMs = 1500;

int AbilityIndex(Ability a) {
    return static_cast<int>(a);
}

// The view is written straight as text, a frame at a time: building it as
// a json document first cost the page a third of a millisecond a frame in
// the wasm build, mostly in allocations. Numbers and strings are written
// as json writes them (a float as its double's shortest form), so that the
// page reads the very values it read before.
class ViewWriter {
  public:
    ViewWriter& Key(std::string_view name) {
        Comma();
        text_ += '"';
        text_ += name;
        text_ += "\":";
        fresh_ = true;
        return *this;
    }
    void Int(std::int64_t value) {
        Comma();
        text_ += std::to_string(value);
    }
    void Unsigned(std::uint64_t value) {
        Comma();
        text_ += std::to_string(value);
    }
    void Float(double value) {
        Comma();
        text_ += json(value).dump();
    }
    void Bool(bool value) {
        Comma();
        text_ += value ? "true" : "false";
    }
    void String(const std::string& value) {
        Comma();
        text_ += json(value).dump();
    }
    void Null() {
        Comma();
        text_ += "null";
    }
    void Open(char bracket) {
        Comma();
        text_ += bracket;
        fresh_ = true;
    }
    void Close(char bracket) {
        text_ += bracket;
        fresh_ = false;
    }
    std::string Take() { return std::move(text_); }

  private:
    // A comma before every value but the first of its object or array, and
    // none after a key.
    void Comma() {
        if (!fresh_) {
            text_ += ',';
        }
        fresh_ = false;
    }
    std::string text_;
    bool fresh_ = true;
};

// The player's character and state.
void WritePlayer(ViewWriter& out, const World& w) {
    const Character& me = w.player_char();
    out.Key("player").Open('{');
    out.Key("x").Float(me.pos.x);
    out.Key("y").Float(me.pos.y);
    out.Key("z").Float(me.pos.z);
    out.Key("height").Float(me.in_air ? me.pos.z - w.GroundZ(me.pos.x, me.pos.y) : 0.0f);
    out.Key("heading").Float(me.heading_deg);
    out.Key("speed").Float(me.speed);
    out.Key("in_air").Bool(me.in_air);
    out.Key("in_water").Bool(me.in_water);
    out.Key("in_car").Bool(me.car != 0);
    out.Key("taxi").Bool(std::any_of(w.cars.begin(), w.cars.end(), [&](const CarState& c) {
        return c.handle == me.car && c.is_taxi;
    }));
    out.Key("on_fire").Bool(me.on_fire);
    out.Key("dead").Bool(w.player.dead);
    out.Key("arrested").Bool(w.player.arrested);
    out.Key("control").Bool(w.player.control);
    out.Key("invincible").Bool(w.player.invincible);
    out.Key("aiming").Bool(w.player.targetting);
    out.Key("walking").Bool(w.steady_walk.has_value());
    out.Key("fading").Bool(w.screen_fading);
    out.Close('}');
}

// The session's numbers: time, korva, the wanted level, the scenario's
// name and length, the inputs and the saved file's bound.
void WriteSession(ViewWriter& out, LiveSession& session) {
    Host& host = session.host();
    const World& w = host.world();
    const Scenario& scenario = session.scenario();
    out.Key("t_ms").Unsigned(session.now_ms());
    out.Key("frame_ms").Unsigned(host.clock().frame_ms());
    out.Key("fault").String(host.fault());
    out.Key("korva").Int(w.player_char().armour);
    out.Key("max_armour").Int(w.player.max_armour);
    out.Key("wanted").Int(w.player.wanted_level);
    out.Key("name").String(scenario.name);
    out.Key("seed").Unsigned(scenario.seed);
    out.Key("duration_ms").Unsigned(scenario.duration_ms);
    // The opened file's last event (its events are in time order): while it
    // is still to come, the page offers to take over.
    out.Key("file_last_event_ms")
        .Unsigned(scenario.events.empty() ? 0 : scenario.events.back().at_ms);
    out.Key("inputs").Unsigned(session.inputs());
    out.Key("saved_bytes_bound").Unsigned(session.saved_bytes_bound());
    // When the script wakes next: past the next frame, it is in a long wait
    // (its greeting) and reads no keys.
    out.Key("script_wakes_ms").Unsigned(host.wake_ms());
}

// The texts on screen now, and the rocket's lines still shown.
void WriteTextsAndShots(ViewWriter& out, const World& w, std::uint64_t now) {
    out.Key("texts").Open('[');
    for (const TextShown& t : w.texts) {
        if (t.t_ms + t.duration_ms > now) {
            out.Open('{');
            out.Key("text").String(t.text);
            out.Key("until_ms").Unsigned(t.t_ms + t.duration_ms);
            out.Close('}');
        }
    }
    out.Close(']');
    out.Key("shots").Open('[');
    for (const Shot& s : w.shots) {
        if (s.t_ms + kShotShowMs > now) {
            out.Open('{');
            out.Key("t_ms").Unsigned(s.t_ms);
            out.Key("from").Open('[');
            out.Float(s.from.x);
            out.Float(s.from.y);
            out.Close(']');
            out.Key("to").Open('[');
            out.Float(s.to.x);
            out.Float(s.to.y);
            out.Close(']');
            out.Close('}');
        }
    }
    out.Close(']');
}

// The characters the script made: the player's squad, and the others
// (the shooter among them).
void WriteCharacters(ViewWriter& out, const World& w) {
    for (const bool squad : {true, false}) {
        out.Key(squad ? "squad" : "others").Open('[');
        for (const Character& c : w.chars) {
            if (c.is_player || !c.exists || (c.group != 0 && c.group == w.player.group) != squad) {
                continue;
            }
            out.Open('{');
            out.Key("x").Float(c.pos.x);
            out.Key("y").Float(c.pos.y);
            out.Key("dead").Bool(c.dead);
            out.Key("on_fire").Bool(c.on_fire);
            if (squad) {
                out.Key("blip").Bool(c.blip != 0);
            } else {
                out.Key("shooter").Bool(c.shoot_task);
                out.Key("visible").Bool(c.visible);
            }
            out.Close('}');
        }
        out.Close(']');
    }
}

// The blasts from blasts_from on, each with the ability that set it off.
// The world keeps its newest blasts: a page that fell further behind than
// that gets those, and blasts_total still counts them all.
void WriteBlasts(ViewWriter& out, const World& w, const SessionLog& log, std::size_t blasts_from) {
    out.Key("blasts_total").Unsigned(w.blasts.size());
    out.Key("blasts").Open('[');
    for (std::uint64_t i = std::max<std::uint64_t>(blasts_from, w.blasts.first());
         i < w.blasts.size(); ++i) {
        const Blast& b = w.blasts[i];
        std::optional<Ability> owner = AbilityOf(log.BlastOwner(i));
        out.Open('{');
        out.Key("t_ms").Unsigned(b.t_ms);
        out.Key("x").Float(b.pos.x);
        out.Key("y").Float(b.pos.y);
        out.Key("kind").Int(b.kind);
        out.Key("radius").Float(b.radius);
        out.Key("ability").Int(owner ? AbilityIndex(*owner) : -1);
        out.Close('}');
    }
    out.Close(']');
}

// The raised ground and the water: [x0, y0, x1, y1, z] each.
void WriteAreas(ViewWriter& out, const char* name, const std::vector<WorldSettings::Area>& list) {
    out.Key(name).Open('[');
    for (const WorldSettings::Area& r : list) {
        out.Open('[');
        for (const float f : {r.x0, r.y0, r.x1, r.y1, r.z}) {
            out.Float(f);
        }
        out.Close(']');
    }
    out.Close(']');
}

// The ability that holds the script, and what it waits for; and each
// ability key: when the dispatch last began a use of it, and whether that
// use still holds the script.
void WriteAbilities(ViewWriter& out, Host& host, const SessionLog& log) {
    // The page plays the linked-in plug-in, Korva, whose story tells its uses.
    const KorvaStory* korva = AsKorva(log);
    static const std::vector<AbilityUse> kNoUses;
    const std::vector<AbilityUse>& uses = korva ? korva->uses() : kNoUses;
    // Uses run one at a time, so only the newest can be open: the view need
    // not walk a long session's uses every frame.
    const AbilityUse* holding = nullptr;
    if (!uses.empty() && uses.back().open && !uses.back().Refused()) {
        holding = &uses.back();
    }
    out.Key("holding");
    if (holding) {
        out.Open('{');
        out.Key("ability").Int(AbilityIndex(holding->ability));
        out.Key("key_held").Bool(host.world().keys.IsDownKey(InfoOf(holding->ability).key));
        out.Key("wake_ms").Unsigned(host.wake_ms());
        out.Close('}');
    } else {
        out.Null();
    }
    out.Key("ability_keys").Open('{');
    for (const AbilityInfo& a : Abilities()) {
        out.Key(KeyName(a.key)).Open('{');
        out.Key("use_begun_ms").Unsigned(korva ? korva->use_begun_ms(a.key) : 0);
        out.Key("running").Bool(holding && holding->ability == a.ability);
        out.Close('}');
    }
    out.Close('}');
}

// The timeline's lines from lines_from on, as korva-sim run prints them.
void WriteLines(ViewWriter& out, const SessionLog& log, std::size_t lines_from) {
    const auto& entries = log.entries();
    out.Key("lines_total").Unsigned(entries.size());
    out.Key("lines").Open('[');
    for (std::size_t i = lines_from; i < entries.size(); ++i) {
        out.String(TimelineLine(entries[i]));
    }
    out.Close(']');
}

} // namespace

std::string PlayViewJson(LiveSession& session, std::size_t blasts_from, std::size_t lines_from) {
    const World& w = session.host().world();
    ViewWriter out;
    out.Open('{');
    WriteSession(out, session);
    WritePlayer(out, w);
    WriteTextsAndShots(out, w, session.now_ms());
    WriteCharacters(out, w);
    WriteBlasts(out, w, session.log(), blasts_from);
    WriteAreas(out, "ground_areas", w.settings.ground_areas);
    WriteAreas(out, "water_areas", w.settings.water_areas);
    WriteAbilities(out, session.host(), session.log());
    WriteLines(out, session.log(), lines_from);
    out.Close('}');
    return out.Take();
}

std::string PlayCatalogueJson() {
    json abilities = json::array();
    for (const AbilityInfo& a : Abilities()) {
        abilities.push_back({{"name", a.name},
                             {"key", KeyName(a.key)},
                             {"cost", a.cost},
                             {"aimed_cost", a.aimed_cost},
                             {"while_held", a.runs_while_held},
                             {"colour", a.colour}});
    }
    json c;
    c["abilities"] = abilities;
    // The squad's members are drawn in their ability's colour.
    c["squad_ability"] = AbilityIndex(Ability::BodyguardSquad);
    c["max_scenario_bytes"] = kMaxScenarioBytes;
    c["max_frame_ms"] = kMaxFrameMs;
    return c.dump();
}

} // namespace sim
