// SessionLog.cpp - the session log (see SessionLog.h for how it tells who
// did what).
//
// Index
//   Begin, OnCall          the run's start; each call's step of the uses
//                          (which calls say who holds the script is the
//                          plug-in's rule, korva/KorvaCalls.h)
//   Uses                   Open, Close, Note
//   Frames                 FrameStart (the scenario's changes), AfterFrame,
//                          Finish
//   The recognisers        one per kind of thing the world made: korva,
//                          blasts, characters, blips, shots, animations,
//                          texts, the wanted level
//   The frame's lines      the uses' lines, the passives, the series, the
//                          meter

#include "session/SessionLog.h"

#include "engine/Invariant.h"
#include "korva/KorvaCalls.h"
#include "natives/Host.h"
#include "session/SessionText.h"
#include "world/HostMath.h"
#include "world/KeyNames.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace sim {

namespace {

bool Runs(const AbilityUse& u) {
    return InfoOf(u.ability).runs_while_held;
}

// How far a point is from the one before, for a series that must give way.
double Moved(const TimeValue& from, const TimeValue& to) {
    return std::fabs(static_cast<double>(to.value - from.value));
}
double Moved(const TimePos& from, const TimePos& to) {
    return std::fabs(static_cast<double>(to.x) - from.x) +
           std::fabs(static_cast<double>(to.y) - from.y);
}

// Appends to a series of the report, halving it each time it is full: the
// first and the newest points stay, and of each pair between them the one
// that moved the further from the point kept before it.
template <typename P> void AppendPoint(std::vector<P>& series, P point) {
    if (series.size() >= SessionLog::kMaxSeriesPoints) {
        std::vector<P> kept;
        kept.reserve(series.size() / 2 + 2);
        kept.push_back(series.front());
        std::size_t i = 1;
        for (; i + 2 < series.size(); i += 2) {
            const P& a = series[i];
            const P& b = series[i + 1];
            kept.push_back(Moved(kept.back(), b) > Moved(kept.back(), a) ? b : a);
        }
        for (; i < series.size(); ++i) {
            kept.push_back(series[i]);
        }
        series = std::move(kept);
    }
    series.push_back(point);
}

} // namespace

//-----------------------------------------------------------------------------
// BlastTally
//-----------------------------------------------------------------------------

void BlastTally::Add(std::uint64_t number, const Blast& b, std::optional<Ability> owner) {
    ++total;
    other += !owner;
    if (std::isfinite(b.pos.x) && std::isfinite(b.pos.y)) {
        if (!any_place) {
            x0 = x1 = b.pos.x;
            y0 = y1 = b.pos.y;
            any_place = true;
        }
        x0 = std::min(x0, b.pos.x);
        x1 = std::max(x1, b.pos.x);
        y0 = std::min(y0, b.pos.y);
        y1 = std::max(y1, b.pos.y);
    }
    Drawn d{number, b, owner};
    if (sample.size() < kMapBlasts) {
        sample.push_back(d);
        return;
    }
    // Reservoir sampling: the total-th blast takes a place with the chance
    // kMapBlasts / total, drawn by a SplitMix64 sequence of the tally's own.
    draw_state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = draw_state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::uint64_t place = z % total;
    if (place < kMapBlasts) {
        sample[place] = d;
    }
}

//-----------------------------------------------------------------------------
// UseTotals
//-----------------------------------------------------------------------------

void UseTotals::Add(const AbilityUse& u) {
    ++uses;
    ++by_outcome[static_cast<std::size_t>(u.outcome)];
    if (!u.Refused()) {
        ++done_by_variant[static_cast<std::size_t>(u.variant)];
    }
    korva_spent += u.spent;
    blasts += u.blasts;
}

//-----------------------------------------------------------------------------
// Begin, OnCall
//-----------------------------------------------------------------------------

void SessionLog::Begin(Host& host) {
    host_ = &host;
    host.SetCallObserver(this);
    calls_before_ = host.calls_made();

    const World& w = world();
    armour_ = w.player_char().armour;
    max_ = w.player.max_armour;
    wanted_level_ = w.player.wanted_level;
    totals_.korva_start = armour_;
    korva_.push_back(TimeValue{0, armour_});
    max_armour_.push_back(TimeValue{0, max_});
    wanted_.push_back(TimeValue{0, wanted_level_});
    path_.push_back(TimePos{0, w.player_char().pos.x, w.player_char().pos.y});
    chars_seen_ = w.chars.size();
    on_fire_ = w.player_char().on_fire;
    invincible_sets_ = w.player.invincible_sets;
    last_shown_korva_ = armour_;
}

std::span<const std::string_view> SessionLog::Reads() const {
    return kUseCalls;
}

void SessionLog::BeforeScriptStarts(std::uint64_t t_ms) {
    if (host_ == nullptr || frame_started_) {
        return;
    }
    frame_started_ = true;
    FrameStart(t_ms);
}

void SessionLog::OnCall(const ObservedCall& call) {
    if (host_ == nullptr) {
        return;
    }
    const std::uint64_t now = host_->clock().now_ms();
    if (!frame_started_) {
        // The first call of a frame is a Wait closing as the script resumes:
        // whatever changed since the last frame, the plug-in did not do.
        frame_started_ = true;
        FrameStart(now);
    }
    // Which ability holds the script is the plug-in's own rule (KorvaCalls.h).
    AbilityUse* u = Running();
    const UseStep step =
        StepOf(call, u ? std::optional<Ability>(u->ability) : std::nullopt, world().keys);
    if (step.runs_on) {
        u->end_ms = now; // a use ends with its last query of its own key
    }
    if (step.ends) {
        Claim(now);
        Close(step.at_frame_top);
    }
    if (step.begins != nullptr) {
        Claim(now);
        Open(*step.begins, now);
        use_begun_ms_[step.begins->key & 255] = now;
    }
}

//-----------------------------------------------------------------------------
// Uses
//-----------------------------------------------------------------------------

const World& SessionLog::world() const {
    return host_->world();
}

AbilityUse* SessionLog::Running() {
    return running_ < 0 ? nullptr : &uses_[static_cast<std::size_t>(running_)];
}

void SessionLog::Open(const AbilityInfo& info, std::uint64_t now_ms) {
    KORVA_INVARIANT(running_ < 0, "abilities run one at a time");
    AbilityUse u;
    u.ability = info.ability;
    u.start_ms = now_ms;
    u.end_ms = now_ms;
    u.korva_before = armour_;
    u.korva_after = armour_;
    u.wanted_before = world().player.wanted_level;
    if (info.aimed_cost != 0) {
        // The variant is chosen on entry, from whether the player aims.
        u.variant = world().player.targetting ? UseVariant::Aimed : UseVariant::Plain;
    }
    uses_.push_back(u);
    running_ = static_cast<int>(uses_.size() - 1);
    Note().opened = true;
}

// The use ended with its last query of its own key (end_ms); the log sees
// that only now, when something else asks.
void SessionLog::Close(bool at_frame_top) {
    AbilityUse* u = Running();
    KORVA_INVARIANT(u != nullptr, "only a running use is closed");
    u->open = false;
    // Counted once, now that its variant and outcome are known.
    totals_.by_ability[static_cast<std::size_t>(u->ability)].Add(*u);
    totals_.all_uses.Add(*u);
    std::vector<UseOutcome>& seen = totals_.refusals_seen;
    if (u->Refused() && std::find(seen.begin(), seen.end(), u->outcome) == seen.end()) {
        seen.push_back(u->outcome);
    }
    UseFrame& f = Note();
    f.closed = true;
    f.at_frame_top = at_frame_top;
    running_ = -1;
}

UseFrame& SessionLog::Note() {
    KORVA_INVARIANT(running_ >= 0, "a frame notes only a running use");
    auto use = static_cast<std::size_t>(running_);
    for (UseFrame& f : frame_) {
        if (f.use == use) {
            return f;
        }
    }
    UseFrame f;
    f.use = use;
    frame_.push_back(f);
    return frame_.back();
}

//-----------------------------------------------------------------------------
// Frames
//-----------------------------------------------------------------------------

void SessionLog::FrameStart(std::uint64_t now_ms) {
    // Korva the scenario set shows as a difference in the armour journal
    // (ClaimKorva); the wanted level has no journal, so it is read here.
    if (world().player.wanted_level != wanted_level_) {
        wanted_level_ = world().player.wanted_level;
        wanted_.push_back(TimeValue{now_ms, wanted_level_});
        totals_.wanted_most = std::max(totals_.wanted_most, wanted_level_);
    }
}

void SessionLog::AfterFrame() {
    KORVA_INVARIANT(host_ != nullptr, "a frame comes between Begin and Finish");
    const World& w = world();
    const Clock& clock = host_->clock();
    const std::uint64_t now = clock.now_ms();
    totals_.frames = clock.frames();
    totals_.calls_made = host_->calls_made() - calls_before_;
    totals_.end_ms = now;
    if (!frame_started_) {
        FrameStart(now); // the script slept through this frame
    }
    Claim(now);

    ScenarioEvents(host_->timeline(), now);
    WriteUseFrames(w, now, true);
    Passives(w, now);
    Texts(w);
    WriteUseFrames(w, now, false);
    frame_.clear();

    Series(w, now);
    Meter(w, now);
    frame_started_ = false;
}

void SessionLog::Finish() {
    KORVA_INVARIANT(host_ != nullptr, "Finish follows Begin");
    const World& w = world();
    const Clock& clock = host_->clock();
    const std::uint64_t now = clock.now_ms();
    Claim(now);
    if (AbilityUse* u = Running()) {
        u->end_ms = now; // still holding the script when the session ended
        Close(false);
    }
    WriteUseFrames(w, now, false);
    frame_.clear();
    host_->SetCallObserver(nullptr);

    totals_.frames = clock.frames();
    totals_.calls_made = host_->calls_made() - calls_before_;
    totals_.end_ms = now;
    totals_.korva_end = w.player_char().armour;
    totals_.max_armour_end = w.player.max_armour;
    totals_.squad_end = static_cast<std::uint32_t>(SquadSize(w));
    totals_.wanted_end = w.player.wanted_level;
    totals_.wanted_most = std::max(totals_.wanted_most, w.player.wanted_level);
    for (const TimeValue& v : wanted_) {
        totals_.wanted_most =
            std::max<std::int32_t>(totals_.wanted_most, static_cast<std::int32_t>(v.value));
    }
    host_ = nullptr;
}

//-----------------------------------------------------------------------------
// The recognisers
//-----------------------------------------------------------------------------

void SessionLog::Claim(std::uint64_t now_ms) {
    ClaimKorva(now_ms);
    ClaimBlasts();
    ClaimCharacters();
    ClaimBlips();
    ClaimShots();
    ClaimAnims();
    ClaimTexts(); // after korva and the animations: they tell running out from refusing
    ClaimWanted(now_ms);
}

void SessionLog::ScenarioMovedKorva(std::uint32_t to) {
    totals_.korva_moved_by_scenario += static_cast<std::int64_t>(to) - armour_;
    ++totals_.korva_scenario_moves;
    armour_ = to;
}

// The meter sets a value by emptying the armour and adding the new value, so
// the journal comes in pairs; a change that does not follow from the entry
// before was the scenario's.
void SessionLog::ClaimKorva(std::uint64_t now_ms) {
    const auto& journal = world().armour_changes;
    KORVA_INVARIANT(armour_seen_ >= journal.first(),
                    "the session log keeps up with the armour changes");
    while (armour_seen_ < journal.size()) {
        const ArmourChange& first = journal[armour_seen_];
        if (first.before != armour_) {
            ScenarioMovedKorva(first.before);
        }
        std::uint32_t after = first.after;
        if (first.delta < 0 && armour_seen_ + 1 < journal.size() &&
            journal[armour_seen_ + 1].delta >= 0) {
            after = journal[armour_seen_ + 1].after;
            armour_seen_ += 2;
        } else {
            armour_seen_ += 1;
        }
        if (after >= armour_) {
            totals_.korva_regained += after - armour_;
        } else if (AbilityUse* u = Running()) {
            std::uint32_t cost = armour_ - after;
            totals_.korva_spent += cost;
            UseFrame& f = Note();
            if (u->spent == 0) {
                u->korva_before = armour_;
            }
            if (f.spent == 0) {
                f.korva_from = armour_;
            }
            f.spent += cost;
            f.korva_to = after;
            u->spent += cost;
            u->korva_after = after;
        } else {
            totals_.korva_spent += armour_ - after;
            Add(now_ms, "korva", LooseSpendText(armour_ - after, armour_, after));
        }
        armour_ = after;
    }
    if (world().player_char().armour != armour_) {
        ScenarioMovedKorva(world().player_char().armour);
    }
}

std::optional<Ability> SessionLog::BlastOwner(std::uint64_t number) const {
    if (number < blast_owner_.first() || number >= blast_owner_.size()) {
        return std::nullopt;
    }
    return blast_owner_[number];
}

void SessionLog::ClaimBlasts() {
    const auto& blasts = world().blasts;
    // The world keeps its newest blasts only; the log claims after every
    // frame and every ability's turn, far within them.
    KORVA_INVARIANT(blasts_seen_ >= blasts.first(), "the session log keeps up with the blasts");
    AbilityUse* u = Running();
    for (; blasts_seen_ < blasts.size(); ++blasts_seen_) {
        const Blast& b = blasts[blasts_seen_];
        std::optional<Ability> owner = u ? std::optional<Ability>(u->ability) : std::nullopt;
        blast_owner_.push_back(owner);
        blast_tally_.Add(blasts_seen_, b, owner);
        if (u == nullptr) {
            continue;
        }
        std::int32_t kind = b.kind;
        UseFrame& f = Note();
        ++f.blasts;
        ++f.kinds[kind];
        ++u->blasts;
        ++u->blast_kinds[kind];
    }
}

// Members join with a blip; the rocket shove's shooter is invisible.
void SessionLog::ClaimCharacters() {
    const auto& chars = world().chars;
    AbilityUse* u = Running();
    for (; chars_seen_ < chars.size(); ++chars_seen_) {
        const Character& c = chars[chars_seen_];
        if (u == nullptr || c.is_player) {
            continue;
        }
        if (c.blip != 0) {
            UseFrame& f = Note();
            f.joined.push_back(c.weapons.empty()
                                   ? std::nullopt
                                   : std::optional<std::int32_t>(c.weapons.back().weapon));
            u->variant = UseVariant::Summon;
            ++u->members_changed;
            ++totals_.squad_summoned;
            ++roster_;
        } else if (!c.visible) {
            Note().shooter = true;
        }
    }
}

// The squad is let go by removing its blips.
void SessionLog::ClaimBlips() {
    const auto& blips = world().blips;
    blip_live_.resize(blips.size(), true);
    int let_go = 0;
    for (std::size_t i = 0; i < blips.size(); ++i) {
        let_go += blip_live_[i] && !blips[i].exists;
        blip_live_[i] = blips[i].exists;
    }
    AbilityUse* u = Running();
    if (let_go == 0 || u == nullptr) {
        return;
    }
    Note().dismissed += let_go;
    u->variant = UseVariant::Dismissal;
    u->members_changed += let_go;
    totals_.squad_dismissed += static_cast<std::uint32_t>(let_go);
    roster_ = 0;
}

void SessionLog::ClaimShots() {
    const auto& shots = world().shots;
    AbilityUse* u = Running();
    for (; shots_seen_ < shots.size(); ++shots_seen_) {
        if (u == nullptr) {
            continue;
        }
        const Shot& s = shots[shots_seen_];
        u->fired = true;
        // Headings count anticlockwise from north (+y), as the world's do.
        double heading = Atan2Degrees(-(static_cast<double>(s.to.x) - s.from.x),
                                      static_cast<double>(s.to.y) - s.from.y);
        heading = std::fmod(std::round(heading) + 360.0, 360.0) + 0.0; // 0 to 359, never -0
        Note().rocket_headings_deg.push_back(heading);
    }
}

void SessionLog::ClaimAnims() {
    AbilityUse* u = Running();
    if (u == nullptr || u->anim_started) {
        return;
    }
    const AbilityInfo& info = InfoOf(u->ability);
    if (*info.anim == '\0') {
        return;
    }
    for (const PlayingAnim& a : world().player_char().anims) {
        if (a.from_task && a.started_ms >= u->start_ms && a.group == info.group &&
            a.name == info.anim) {
            u->anim_started = true;
            Note().own_anim = true;
            return;
        }
    }
}

// The messages that end a press: korva short on entry (a refusal) or while a
// ring or trail runs (it ran out); the squad full; not wanted.
void SessionLog::ClaimTexts() {
    const auto& texts = world().texts;
    AbilityUse* u = Running();
    for (; texts_claimed_ < texts.size(); ++texts_claimed_) {
        if (u == nullptr) {
            continue;
        }
        const std::string& text = texts[texts_claimed_].text;
        const AbilityInfo& info = InfoOf(u->ability);
        if (text == kShortOfKorvaText) {
            UseFrame& f = Note();
            if (info.runs_while_held && u->Acted()) {
                u->ran_out = true;
                f.ran_out = true;
                continue;
            }
            u->outcome = UseOutcome::ShortOfKorva;
            f.refused = true;
            f.korva_had = armour_;
            f.korva_short_of = u->variant == UseVariant::Aimed ? info.aimed_cost : info.cost;
        } else if (info.refusal_text != nullptr && text == info.refusal_text) {
            u->outcome = info.refusal;
            if (u->ability == Ability::BodyguardSquad) {
                u->variant = UseVariant::Summon; // a tap that would have summoned
            }
            Note().refused = true;
        }
    }
}

void SessionLog::ClaimWanted(std::uint64_t now_ms) {
    std::int32_t level = world().player.wanted_level;
    if (level == wanted_level_) {
        return;
    }
    if (AbilityUse* u = Running()) {
        Note().wanted.emplace_back(wanted_level_, level);
        u->wanted_after = level;
    }
    wanted_level_ = level;
    wanted_.push_back(TimeValue{now_ms, wanted_level_});
    totals_.wanted_most = std::max(totals_.wanted_most, wanted_level_);
}

//-----------------------------------------------------------------------------
// The frame's lines
//-----------------------------------------------------------------------------

void SessionLog::Add(std::uint64_t t_ms, std::string tag, std::string text) {
    entries_.push_back(LogEntry{t_ms, std::move(tag), std::move(text)});
}

void SessionLog::ScenarioEvents(const Timeline& tl, std::uint64_t now_ms) {
    const auto& events = tl.events();
    while (next_event_ < events.size() && events[next_event_].at_ms <= now_ms) {
        const Timeline::Event& e = events[next_event_++];
        if (!e.what.empty()) {
            Add(e.at_ms == 0 ? 0 : now_ms, "scenario", e.what);
        }
    }
}

// The uses that ended at the frame's top come before the frame's passives,
// the others after, each in the order it arose.
void SessionLog::WriteUseFrames(const World& w, std::uint64_t now_ms, bool at_frame_top) {
    for (UseFrame& f : frame_) {
        if (f.at_frame_top != at_frame_top) {
            continue;
        }
        if (!f.joined.empty() || f.dismissed > 0) {
            f.roster = roster_;
            f.alive = SquadSize(w);
            uses_[f.use].squad_after = roster_;
        }
        WriteUseFrame(f, now_ms);
    }
}

void SessionLog::WriteUseFrame(UseFrame& f, std::uint64_t now_ms) {
    AbilityUse& u = uses_[f.use];
    const std::string tag = KeyName(InfoOf(u.ability).key);
    if (f.blasts > 0) {
        ++u.blast_frames;
        f.blasts_frame_before = u.last_blasts_per_frame;
    }
    std::string text = UseFrameText(u, f);
    if (f.blasts > 0) {
        u.last_blasts_per_frame = f.blasts;
    }
    if (!text.empty()) {
        Add(now_ms, tag, std::move(text));
        if (f.spent > 0) {
            last_shown_korva_ = f.korva_to;
        }
    }
    if (f.closed) {
        std::string over = UseOverText(u);
        if (!over.empty()) {
            Add(now_ms, tag, std::move(over));
            if (Runs(u)) {
                last_shown_korva_ = u.korva_after;
            }
        }
    }
}

void SessionLog::Texts(const World& w) {
    for (; texts_shown_ < w.texts.size(); ++texts_shown_) {
        const TextShown& t = w.texts[texts_shown_];
        Add(t.t_ms, "text", TextShownText(t));
        ++totals_.texts;
    }
}

void SessionLog::Passives(const World& w, std::uint64_t now_ms) {
    const Character& me = w.player_char();
    if (me.on_fire != on_fire_) {
        on_fire_ = me.on_fire;
        if (on_fire_) {
            ++totals_.fires;
        }
        Add(now_ms, "fire", FireText(on_fire_));
    }
    if (w.player.invincible_sets != invincible_sets_) {
        invincible_sets_ = w.player.invincible_sets;
        ++totals_.invincible_sets;
        Add(now_ms, "player", InvincibleText(w.player.invincible));
    }
    car_protected_.resize(w.cars.size(), false);
    car_held_.resize(w.cars.size(), false);
    for (std::size_t i = 0; i < w.cars.size(); ++i) {
        const CarState& car = w.cars[i];
        bool proof = !car.can_burst_tyres && !car.can_be_damaged && !car.can_be_visibly_damaged;
        if (proof && !car_protected_[i]) {
            ++totals_.cars_protected;
            Add(now_ms, "car", CarProtectedText(car.is_taxi));
        }
        if (car_held_[i] && !car.script_holds) {
            Add(now_ms, "car", CarHandedBackText(car.is_taxi));
        }
        car_protected_[i] = proof;
        car_held_[i] = car.script_holds;
    }
    if (!anims_reported_) {
        std::uint32_t boosted = 0;
        for (const AnimSpeedTable::Entry& e : me.anim_speeds.entries()) {
            boosted += e.speed == kBoostedAnimSpeed;
        }
        if (boosted > 0) {
            anims_reported_ = true;
            totals_.boosted_anims = boosted;
            Add(now_ms, "anims", AnimsBoostedText(boosted));
        }
    }
    for (; jumps_seen_ < me.jumps.size(); ++jumps_seen_) {
        const Jump& j = me.jumps[jumps_seen_];
        ++totals_.jumps;
        totals_.jumps_boosted += j.velocity_sets > 0;
        Add(now_ms, "jump", JumpText(j, w.settings));
    }
}

void SessionLog::Series(const World& w, std::uint64_t now_ms) {
    if (korva_.empty() || korva_.back().value != armour_) {
        AppendPoint(korva_, TimeValue{now_ms, armour_});
    }
    if (w.player.max_armour != max_) {
        max_ = w.player.max_armour;
        max_armour_.push_back(TimeValue{now_ms, max_});
    }
    const Vec3& p = w.player_char().pos;
    const TimePos& last = path_.back();
    if (std::fabs(p.x - last.x) > 0.05f || std::fabs(p.y - last.y) > 0.05f) {
        AppendPoint(path_, TimePos{now_ms, p.x, p.y});
    }
    totals_.squad_most =
        std::max<std::uint32_t>(totals_.squad_most, static_cast<std::uint32_t>(SquadSize(w)));
}

void SessionLog::Meter(const World& w, std::uint64_t now_ms) {
    bool due = now_ms >= last_meter_ms_ + kMeterEveryMs;
    // An ability under way shows its own korva; the meter waits for its end.
    bool busy = running_ >= 0;
    if (!due || busy || (last_shown_korva_ && *last_shown_korva_ == armour_)) {
        return;
    }
    Add(now_ms, "korva", MeterText(armour_, w.player.max_armour));
    last_meter_ms_ = now_ms;
    last_shown_korva_ = armour_;
}

int SessionLog::SquadSize(const World& w) const {
    int n = 0;
    for (const Character& c : w.chars) {
        n += !c.is_player && c.exists && !c.dead && c.group != 0 && c.group == w.player.group &&
             c.blip != 0;
    }
    return n;
}

} // namespace sim
