// KorvaStory.cpp - the session log's story of Korva (see KorvaStory.h for
// how it tells who did what); its words are KorvaStoryWords.cpp's.
//
// Index
//   UseTotals
//   Begin, OnCall          each call's step of the uses (which calls say
//                          who holds the script is the plug-in's rule,
//                          KorvaCalls.h)
//   Uses                   Open, Close, Note
//   The recognisers        korva, blasts, characters, blips, shots,
//                          animations, texts, the wanted level
//   The frame's lines      the uses' lines, the boosted animations, the meter

#include "korva/KorvaStory.h"

#include "engine/Invariant.h"
#include "korva/KorvaCalls.h"
#include "korva/UseText.h"
#include "natives/Host.h"
#include "world/HostMath.h"
#include "world/KeyNames.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

bool Runs(const AbilityUse& u) {
    return InfoOf(u.ability).runs_while_held;
}

} // namespace

std::unique_ptr<SessionStory> KorvaStory::Make() {
    return std::make_unique<KorvaStory>();
}

const KorvaStory* AsKorva(const SessionLog& log) {
    return dynamic_cast<const KorvaStory*>(&log.story());
}

std::optional<Ability> AbilityOf(std::optional<Doer> owner) {
    if (!owner || *owner >= kAbilityCount) {
        return std::nullopt;
    }
    return static_cast<Ability>(*owner);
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

void KorvaStory::Begin(SessionLog& log) {
    log_ = &log;
    const World& w = world();
    armour_ = w.player_char().armour;
    totals_.korva_start = armour_;
    chars_seen_ = w.chars.size();
    last_shown_korva_ = armour_;
}

// The calls the plug-in's rule of them reads (KorvaCalls.h), and Wait.
std::span<const std::string_view> KorvaStory::Reads() const {
    return kUseCalls;
}

void KorvaStory::OnCall(const ObservedCall& call, std::uint64_t now) {
    // Which ability holds the script is the plug-in's own rule (KorvaCalls.h).
    AbilityUse* u = Running();
    const UseStep step =
        StepOf(call, u ? std::optional<Ability>(u->ability) : std::nullopt, world().keys);
    if (step.runs_on) {
        u->end_ms = now; // a use ends with its last query of its own key
    }
    if (step.ends) {
        log_->Claim(now);
        Close(step.at_frame_top);
    }
    if (step.begins != nullptr) {
        log_->Claim(now);
        Open(*step.begins, now);
        use_begun_ms_[step.begins->key & 255] = now;
    }
}

//-----------------------------------------------------------------------------
// Uses
//-----------------------------------------------------------------------------

AbilityUse* KorvaStory::Running() {
    return running_ < 0 ? nullptr : &uses_[static_cast<std::size_t>(running_)];
}

std::optional<Doer> KorvaStory::Holder() const {
    if (running_ < 0) {
        return std::nullopt;
    }
    return static_cast<Doer>(uses_[static_cast<std::size_t>(running_)].ability);
}

void KorvaStory::Open(const AbilityInfo& info, std::uint64_t now_ms) {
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
void KorvaStory::Close(bool at_frame_top) {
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

UseFrame& KorvaStory::Note() {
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

void KorvaStory::Finish(std::uint64_t now) {
    if (AbilityUse* u = Running()) {
        u->end_ms = now; // still holding the script when the session ended
        Close(false);
    }
    WriteFrame(now, false);
    const World& w = world();
    totals_.korva_end = w.player_char().armour;
    totals_.max_armour_end = w.player.max_armour;
    totals_.squad_end = static_cast<std::uint32_t>(SquadSize(w));
    log_ = nullptr;
}

//-----------------------------------------------------------------------------
// The recognisers
//-----------------------------------------------------------------------------

// The log has claimed the blasts (BlastClaimed) and claims the wanted level
// after these.
void KorvaStory::Claim(std::uint64_t now_ms) {
    ClaimKorva(now_ms);
    ClaimCharacters();
    ClaimBlips();
    ClaimShots();
    ClaimAnims();
    ClaimTexts(); // after korva, the blasts and the animations: they tell running out from refusing
}

void KorvaStory::ScenarioMovedKorva(std::uint32_t to) {
    totals_.korva_moved_by_scenario += static_cast<std::int64_t>(to) - armour_;
    ++totals_.korva_scenario_moves;
    armour_ = to;
}

// The meter sets a value by emptying the armour and adding the new value, so
// the journal comes in pairs; a change that does not follow from the entry
// before was the scenario's.
void KorvaStory::ClaimKorva(std::uint64_t now_ms) {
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
            log_->Add(now_ms, "korva", LooseSpendText(armour_ - after, armour_, after));
        }
        armour_ = after;
    }
    if (world().player_char().armour != armour_) {
        ScenarioMovedKorva(world().player_char().armour);
    }
}

void KorvaStory::BlastClaimed(const Blast& b) {
    AbilityUse* u = Running();
    KORVA_INVARIANT(u != nullptr, "a blast is claimed for the use that holds the script");
    std::int32_t kind = b.kind;
    UseFrame& f = Note();
    ++f.blasts;
    ++f.kinds[kind];
    ++u->blasts;
    ++u->blast_kinds[kind];
}

// Members join with a blip; the rocket shove's shooter is invisible.
void KorvaStory::ClaimCharacters() {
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
void KorvaStory::ClaimBlips() {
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

void KorvaStory::ClaimShots() {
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

void KorvaStory::ClaimAnims() {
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
void KorvaStory::ClaimTexts() {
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

void KorvaStory::WantedMoved(std::int32_t from, std::int32_t to) {
    if (AbilityUse* u = Running()) {
        Note().wanted.emplace_back(from, to);
        u->wanted_after = to;
    }
}

//-----------------------------------------------------------------------------
// The frame's lines
//-----------------------------------------------------------------------------

// The uses that ended at the frame's top come before the frame's passives,
// the others after, each in the order it arose; the frame's facts are done
// with after the others.
void KorvaStory::WriteFrame(std::uint64_t now_ms, bool at_frame_top) {
    const World& w = world();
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
    if (!at_frame_top) {
        frame_.clear();
    }
}

void KorvaStory::WriteUseFrame(UseFrame& f, std::uint64_t now_ms) {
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
        log_->Add(now_ms, tag, std::move(text));
        if (f.spent > 0) {
            last_shown_korva_ = f.korva_to;
        }
    }
    if (f.closed) {
        std::string over = UseOverText(u);
        if (!over.empty()) {
            log_->Add(now_ms, tag, std::move(over));
            if (Runs(u)) {
                last_shown_korva_ = u.korva_after;
            }
        }
    }
}

// The passive boost: every animation it speeds up runs at its rate.
void KorvaStory::OwnPassives(std::uint64_t now_ms) {
    if (anims_reported_) {
        return;
    }
    std::uint32_t boosted = 0;
    for (const AnimSpeedTable::Entry& e : world().player_char().anim_speeds.entries()) {
        boosted += e.speed == kBoostedAnimSpeed;
    }
    if (boosted > 0) {
        anims_reported_ = true;
        totals_.boosted_anims = boosted;
        log_->Add(now_ms, "anims", AnimsBoostedText(boosted));
    }
}

void KorvaStory::FrameEnd(std::uint64_t now_ms) {
    const World& w = world();
    totals_.squad_most =
        std::max<std::uint32_t>(totals_.squad_most, static_cast<std::uint32_t>(SquadSize(w)));
    Meter(w, now_ms);
}

void KorvaStory::Meter(const World& w, std::uint64_t now_ms) {
    bool due = now_ms >= last_meter_ms_ + kMeterEveryMs;
    // An ability under way shows its own korva; the meter waits for its end.
    bool busy = running_ >= 0;
    if (!due || busy || (last_shown_korva_ && *last_shown_korva_ == armour_)) {
        return;
    }
    log_->Add(now_ms, "korva", MeterText(armour_, w.player.max_armour));
    last_meter_ms_ = now_ms;
    last_shown_korva_ = armour_;
}

int KorvaStory::SquadSize(const World& w) const {
    int n = 0;
    for (const Character& c : w.chars) {
        n += !c.is_player && c.exists && !c.dead && c.group != 0 && c.group == w.player.group &&
             c.blip != 0;
    }
    return n;
}

} // namespace sim
