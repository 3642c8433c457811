#include "PlayView.h"

#include "korva/AbilityCatalogue.h"
#include "korva/KorvaStory.h"
#include "session/SessionText.h"
#include "world/KeyNames.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace sim {

namespace {

using json = nlohmann::json;

// How long the rocket's line stays on the map after the shot, in game time.
constexpr std::uint64_t kShotShowMs = 1500;

int AbilityIndex(Ability a) {
    return static_cast<int>(a);
}

} // namespace

std::string PlayViewJson(LiveSession& session, std::size_t blasts_from, std::size_t lines_from) {
    Host& host = session.host();
    const World& w = host.world();
    const SessionLog& log = session.log();
    // The page plays the linked-in plug-in, Korva, whose story tells its uses.
    const KorvaStory* korva = AsKorva(log);
    static const std::vector<AbilityUse> kNoUses;
    const std::vector<AbilityUse>& uses = korva ? korva->uses() : kNoUses;
    const Character& me = w.player_char();
    const std::uint64_t now = session.now_ms();
    json v;
    v["t_ms"] = now;
    v["frame_ms"] = host.clock().frame_ms();
    v["fault"] = host.fault();
    v["player"] = {
        {"x", me.pos.x},
        {"y", me.pos.y},
        {"z", me.pos.z},
        {"height", me.in_air ? me.pos.z - w.GroundZ(me.pos.x, me.pos.y) : 0.0f},
        {"heading", me.heading_deg},
        {"speed", me.speed},
        {"in_air", me.in_air},
        {"in_water", me.in_water},
        {"in_car", me.car != 0},
        {"taxi", std::any_of(w.cars.begin(), w.cars.end(),
                             [&](const CarState& c) { return c.handle == me.car && c.is_taxi; })},
        {"on_fire", me.on_fire},
        {"dead", w.player.dead},
        {"arrested", w.player.arrested},
        {"control", w.player.control},
        {"invincible", w.player.invincible},
        {"aiming", w.player.targetting},
        {"walking", w.steady_walk.has_value()},
        {"fading", w.screen_fading},
    };
    v["korva"] = me.armour;
    v["max_armour"] = w.player.max_armour;
    v["wanted"] = w.player.wanted_level;
    v["name"] = session.scenario().name;
    v["seed"] = session.scenario().seed;
    v["duration_ms"] = session.scenario().duration_ms;
    // The opened file's last event (its events are in time order): while it
    // is still to come, the page offers to take over.
    const auto& file_events = session.scenario().events;
    v["file_last_event_ms"] = file_events.empty() ? 0 : file_events.back().at_ms;
    v["inputs"] = session.inputs();
    v["saved_bytes_bound"] = session.saved_bytes_bound();

    json texts = json::array();
    for (const TextShown& t : w.texts) {
        if (t.t_ms + t.duration_ms > now) {
            texts.push_back({{"text", t.text}, {"until_ms", t.t_ms + t.duration_ms}});
        }
    }
    v["texts"] = texts;

    json squad = json::array();
    json others = json::array();
    for (const Character& c : w.chars) {
        if (c.is_player || !c.exists) {
            continue;
        }
        json one = {{"x", c.pos.x}, {"y", c.pos.y}, {"dead", c.dead}, {"on_fire", c.on_fire}};
        if (c.group != 0 && c.group == w.player.group) {
            one["blip"] = c.blip != 0;
            squad.push_back(one);
        } else {
            one["shooter"] = c.shoot_task;
            one["visible"] = c.visible;
            others.push_back(one);
        }
    }
    v["squad"] = squad;
    v["others"] = others;

    json shots = json::array();
    for (const Shot& s : w.shots) {
        if (s.t_ms + kShotShowMs > now) {
            shots.push_back(
                {{"t_ms", s.t_ms}, {"from", {s.from.x, s.from.y}}, {"to", {s.to.x, s.to.y}}});
        }
    }
    v["shots"] = shots;

    // The world keeps its newest blasts: a page that fell further behind
    // than that gets those, and blasts_total still counts them all.
    json blasts = json::array();
    for (std::uint64_t i = std::max<std::uint64_t>(blasts_from, w.blasts.first());
         i < w.blasts.size(); ++i) {
        const Blast& b = w.blasts[i];
        std::optional<Ability> owner = AbilityOf(log.BlastOwner(i));
        blasts.push_back({{"t_ms", b.t_ms},
                          {"x", b.pos.x},
                          {"y", b.pos.y},
                          {"kind", b.kind},
                          {"radius", b.radius},
                          {"ability", owner ? AbilityIndex(*owner) : -1}});
    }
    v["blasts_total"] = w.blasts.size();
    v["blasts"] = blasts;

    auto areas = [](const std::vector<WorldSettings::Area>& list) {
        json a = json::array();
        for (const WorldSettings::Area& r : list) {
            a.push_back({r.x0, r.y0, r.x1, r.y1, r.z});
        }
        return a;
    };
    v["ground_areas"] = areas(w.settings.ground_areas);
    v["water_areas"] = areas(w.settings.water_areas);

    // The ability that holds the script, and what it waits for.
    json holding = nullptr;
    for (const AbilityUse& u : uses) {
        if (u.open && !u.Refused()) {
            const AbilityInfo& info = InfoOf(u.ability);
            holding = {{"ability", AbilityIndex(u.ability)},
                       {"key_held", w.keys.IsDownKey(info.key)},
                       {"wake_ms", host.wake_ms()}};
        }
    }
    v["holding"] = holding;
    // When the script wakes next: past the next frame, it is in a long wait
    // (its greeting) and reads no keys.
    v["script_wakes_ms"] = host.wake_ms();
    // Each ability key: when the dispatch last began a use of it, and
    // whether that use still holds the script.
    json keys = json::object();
    for (const AbilityInfo& a : Abilities()) {
        keys[KeyName(a.key)] = {
            {"use_begun_ms", korva ? korva->use_begun_ms(a.key) : 0},
            {"running", holding.is_object() && holding["ability"] == AbilityIndex(a.ability)}};
    }
    v["ability_keys"] = keys;

    json lines = json::array();
    const auto& entries = log.entries();
    for (std::size_t i = lines_from; i < entries.size(); ++i) {
        lines.push_back(TimelineLine(entries[i]));
    }
    v["lines_total"] = entries.size();
    v["lines"] = lines;
    return v.dump();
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
