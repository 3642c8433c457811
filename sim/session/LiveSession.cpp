#include "session/LiveSession.h"

#include "session/ScenarioSteps.h"
#include "session/SessionText.h"

#include <algorithm>
#include <cassert>

namespace sim {

namespace {

using ojson = nlohmann::ordered_json;

std::uint64_t AtOf(const ojson& event) {
    const auto it = event.find("at_ms");
    return it != event.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

// The reader's message without the place, which is in a text the player
// never sees.
std::string MessageOf(const ScenarioError& e) {
    return e.message;
}

} // namespace

std::unique_ptr<LiveSession> LiveSession::Start(std::string_view text, const std::string& file,
                                                const std::string& module_path,
                                                ScenarioError* error) {
    ScenarioRead read = ParseScenario(text, file);
    if (!read.scenario) {
        *error = read.error;
        return nullptr;
    }
    std::unique_ptr<LiveSession> s(new LiveSession());
    s->file_ = file;
    s->scenario_ = std::move(*read.scenario);
    // The reader has accepted the text, so it is a JSON object whose events
    // (if any) are objects with a time.
    s->base_ = ojson::parse(text);
    if (auto it = s->base_.find("events"); it != s->base_.end()) {
        for (const ojson& e : *it) {
            s->base_events_.push_back(e);
        }
        s->base_.erase("events");
    }
    s->base_.erase("duration_ms");
    // The trace's header names the session; a saved file keeps that name
    // whatever it is called.
    s->base_["name"] = s->scenario_.name;

    HostOptions options;
    options.frame_ms = s->scenario_.frame_ms;
    options.seed = s->scenario_.seed;
    options.scenario_name = s->scenario_.name;
    options.trace_in_memory = true;
    s->host_ = std::make_unique<Host>(options);
    if (!s->host_->LoadModule(module_path)) {
        *error = ScenarioError{file, 0, 0, s->host_->fault()};
        return nullptr;
    }
    ApplyScenario(s->scenario_, *s->host_);
    s->log_.Begin(*s->host_);
    return s;
}

LiveSession::~LiveSession() {
    // The log watches the host's calls; the host outlives it here.
    if (host_) {
        host_->SetCallObserver(nullptr);
    }
}

bool LiveSession::StepFrame() {
    bool ran = host_->RunFrames(1);
    log_.AfterFrame(host_->world(), host_->timeline(), host_->clock());
    return ran;
}

std::vector<ojson> LiveSession::Events(std::uint64_t until_ms) const {
    std::vector<ojson> all;
    auto b = base_events_.begin();
    auto i = inputs_.begin();
    while (b != base_events_.end() || i != inputs_.end()) {
        bool take_base = i == inputs_.end() || (b != base_events_.end() && AtOf(*b) <= AtOf(*i));
        const ojson& e = take_base ? *b++ : *i++;
        if (AtOf(e) <= until_ms) {
            all.push_back(e);
        }
    }
    return all;
}

std::string LiveSession::Text(const std::vector<ojson>& events, std::uint64_t duration_ms,
                              std::vector<int>* line_of) const {
    // line: the number of the line being written.
    std::string out = "{\n";
    int line = 2;
    for (auto it = base_.begin(); it != base_.end(); ++it) {
        out += "  " + ojson(it.key()).dump() + ": " + it.value().dump() + ",\n";
        ++line;
    }
    out += "  \"duration_ms\": " + std::to_string(duration_ms) + ",\n";
    out += "  \"events\": [";
    line += 2;
    for (std::size_t k = 0; k < events.size(); ++k) {
        out += k == 0 ? "\n    " : ",\n    ";
        out += events[k].dump();
        if (line_of != nullptr) {
            line_of->push_back(line);
        }
        ++line;
    }
    out += events.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

std::string LiveSession::Input(std::string_view event_json) {
    ojson event = ojson::parse(event_json, nullptr, false);
    if (!event.is_object() || event.contains("at_ms")) {
        return "an input is a scenario event without \"at_ms\"";
    }
    const std::uint64_t at = now_ms() + host_->clock().frame_ms();
    ojson timed = ojson::object();
    timed["at_ms"] = at;
    for (auto it = event.begin(); it != event.end(); ++it) {
        timed[it.key()] = it.value();
    }

    // Checked with the whole session as the reader checks a file: the file's
    // events, later ones too, and every input before this one.
    std::vector<ojson> events = Events(kMaxDurationMs);
    auto place = std::upper_bound(events.begin(), events.end(), at,
                                  [](std::uint64_t t, const ojson& e) { return t < AtOf(e); });
    std::size_t index = static_cast<std::size_t>(place - events.begin());
    events.insert(place, timed);
    std::vector<int> line_of;
    ScenarioRead read = ParseScenario(Text(events, kMaxDurationMs, &line_of), file_);
    if (!read.scenario) {
        return MessageOf(read.error);
    }
    // Its steps as every run makes them, onto the host's timeline; the
    // reader keeps one event for each of the file's, in the file's order.
    const ScenarioEvent& e = read.scenario->events.at(index);
    assert(e.line == line_of[index]);
    ScheduleEvent(e, index, host_->timeline());
    inputs_.push_back(std::move(timed));
    return "";
}

std::string LiveSession::ScenarioText() const {
    return Text(Events(now_ms()), std::max<std::uint64_t>(now_ms(), 1), nullptr);
}

std::string LiveSession::ViewJson(std::size_t blasts_from, std::size_t lines_from) const {
    const World& w = host_->world();
    const Character& me = w.player_char();
    const std::uint64_t now = now_ms();
    using json = nlohmann::json;
    json v;
    v["t_ms"] = now;
    v["frame_ms"] = host_->clock().frame_ms();
    v["fault"] = host_->fault();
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
        if (s.t_ms + 1500 > now) {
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
        std::optional<Ability> owner = log_.BlastOwner(i);
        std::string by = owner ? InfoOf(*owner).name : "";
        blasts.push_back({{"t_ms", b.t_ms},
                          {"x", b.pos.x},
                          {"y", b.pos.y},
                          {"kind", b.kind},
                          {"radius", b.radius},
                          {"by", by}});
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
    for (const AbilityUse& u : log_.uses()) {
        if (u.open && !u.Refused()) {
            const AbilityInfo& info = InfoOf(u.ability);
            holding = {{"name", info.name},
                       {"key", info.key},
                       {"key_held", w.keys.IsDownKey(info.key)},
                       {"wake_ms", host_->wake_ms()}};
        }
    }
    v["holding"] = holding;

    json lines = json::array();
    const auto& entries = log_.entries();
    for (std::size_t i = lines_from; i < entries.size(); ++i) {
        lines.push_back(TimelineLine(entries[i]));
    }
    v["lines_total"] = entries.size();
    v["lines"] = lines;
    return v.dump();
}

} // namespace sim
