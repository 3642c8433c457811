// SessionLog.cpp - the session log (see SessionLog.h for what it tells and
// what it leaves to the plug-in's story).
//
// Index
//   BlastTally
//   Begin, OnCall          the run's start; each call, handed to the story
//   Frames                 FrameStart (the scenario's changes), AfterFrame,
//                          Finish
//   Claims                 the blasts, the story's recognisers, the wanted
//                          level
//   The frame's lines      the scenario's events, the passives, the texts,
//                          the series

#include "session/SessionLog.h"

#include "engine/Invariant.h"
#include "natives/Host.h"
#include "session/SessionText.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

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

void BlastTally::Add(std::uint64_t number, const Blast& b, std::optional<Doer> owner) {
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
// Begin, OnCall
//-----------------------------------------------------------------------------

void SessionLog::Begin(Host& host, std::unique_ptr<SessionStory> story) {
    host_ = &host;
    story_ = story ? std::move(story) : std::make_unique<SessionStory>();
    host.SetCallObserver(this);
    calls_before_ = host.calls_made();

    const World& w = world();
    max_ = w.player.max_armour;
    wanted_level_ = w.player.wanted_level;
    armour_.push_back(TimeValue{0, w.player_char().armour});
    max_armour_.push_back(TimeValue{0, max_});
    wanted_.push_back(TimeValue{0, wanted_level_});
    path_.push_back(TimePos{0, w.player_char().pos.x, w.player_char().pos.y});
    on_fire_ = w.player_char().on_fire;
    invincible_sets_ = w.player.invincible_sets;
    story_->Begin(*this);
}

std::span<const std::string_view> SessionLog::Reads() const {
    return story_->Reads();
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
    story_->OnCall(call, now);
}

const World& SessionLog::world() const {
    return host_->world();
}

//-----------------------------------------------------------------------------
// Frames
//-----------------------------------------------------------------------------

void SessionLog::FrameStart(std::uint64_t now_ms) {
    // What the scenario did to the armour shows in the world's journal of
    // it (the story reads that); the wanted level has none, so it is read
    // here.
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
    story_->WriteFrame(now, true);
    Passives(w, now);
    Texts(w);
    story_->WriteFrame(now, false);

    Series(w, now);
    story_->FrameEnd(now);
    frame_started_ = false;
}

void SessionLog::Finish() {
    KORVA_INVARIANT(host_ != nullptr, "Finish follows Begin");
    const World& w = world();
    const Clock& clock = host_->clock();
    const std::uint64_t now = clock.now_ms();
    Claim(now);
    story_->Finish(now);
    host_->SetCallObserver(nullptr);

    totals_.frames = clock.frames();
    totals_.calls_made = host_->calls_made() - calls_before_;
    totals_.end_ms = now;
    totals_.wanted_end = w.player.wanted_level;
    totals_.wanted_most = std::max(totals_.wanted_most, w.player.wanted_level);
    for (const TimeValue& v : wanted_) {
        totals_.wanted_most =
            std::max<std::int32_t>(totals_.wanted_most, static_cast<std::int32_t>(v.value));
    }
    host_ = nullptr;
}

//-----------------------------------------------------------------------------
// Claims
//-----------------------------------------------------------------------------

void SessionLog::Claim(std::uint64_t now_ms) {
    ClaimBlasts();
    story_->Claim(now_ms);
    ClaimWanted(now_ms);
}

std::optional<Doer> SessionLog::BlastOwner(std::uint64_t number) const {
    if (number < blast_owner_.first() || number >= blast_owner_.size()) {
        return std::nullopt;
    }
    return blast_owner_[number];
}

void SessionLog::ClaimBlasts() {
    const auto& blasts = world().blasts;
    // The world keeps its newest blasts only; the log claims after every
    // frame and every use's turn, far within them.
    KORVA_INVARIANT(blasts_seen_ >= blasts.first(), "the session log keeps up with the blasts");
    const std::optional<Doer> owner = story_->Holder();
    for (; blasts_seen_ < blasts.size(); ++blasts_seen_) {
        const Blast& b = blasts[blasts_seen_];
        blast_owner_.push_back(owner);
        blast_tally_.Add(blasts_seen_, b, owner);
        if (owner) {
            story_->BlastClaimed(b);
        }
    }
}

void SessionLog::ClaimWanted(std::uint64_t now_ms) {
    std::int32_t level = world().player.wanted_level;
    if (level == wanted_level_) {
        return;
    }
    story_->WantedMoved(wanted_level_, level);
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
    story_->OwnPassives(now_ms);
    for (; jumps_seen_ < me.jumps.size(); ++jumps_seen_) {
        const Jump& j = me.jumps[jumps_seen_];
        ++totals_.jumps;
        totals_.jumps_boosted += j.velocity_sets > 0;
        Add(now_ms, "jump", JumpText(j, w.settings));
    }
}

void SessionLog::Series(const World& w, std::uint64_t now_ms) {
    // After the frame's claims the armour is the world's.
    const std::int64_t armour = w.player_char().armour;
    if (armour_.empty() || armour_.back().value != armour) {
        AppendPoint(armour_, TimeValue{now_ms, armour});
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
}

} // namespace sim
