// SessionLog.h - what happened in a session, told from the plug-in's calls
// and from the world, frame by frame.
//
// Index
//   AbilityUse, UseFrame  (korva/AbilityUse.h) one press, and what it did
//                         in one frame
//   TimeValue, TimePos  the series the report draws
//   UseTotals           the uses of one ability (or of all), counted once
//   SessionTotals       the summary's figures
//   BlastTally          the blasts as the report needs them, bounded
//   SessionLog          the log: Begin, OnCall, AfterFrame, Finish
//
// Which ability ran is told by its key, never by what it cost or set off.
// The log watches the plug-in's calls (it is the host's call observer), and
// the plug-in's own rule (korva/KorvaCalls.h) says which of them begins a
// use, keeps it running or ends it, at the top of a frame or within one.
// Everything the world made while a use held the script (korva
// spent, blasts, characters, blips let go, shots, texts, the wanted level)
// is that use's doing; what the scenario changed between frames is the
// scenario's own.
//
// After every frame one small recogniser per kind of thing turns what is
// new in the world into facts of the use it belongs to, and the text room
// (SessionText.h) words them: one line per use and frame. The timeline
// print, the summary and the HTML report are all made from the log.

#pragma once

#include "engine/CallObserver.h"
#include "engine/Clock.h"
#include "korva/AbilityCatalogue.h"
#include "korva/AbilityUse.h"
#include "world/Timeline.h"
#include "world/World.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct LogEntry {
    std::uint64_t t_ms = 0;
    std::string tag; // "text", "fire", "car", "korva", "scenario", "jump", a key name ...
    std::string text;
};

struct TimeValue {
    std::uint64_t t_ms = 0;
    std::int64_t value = 0;
};

struct TimePos {
    std::uint64_t t_ms = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// The uses of an ability, each counted once, as it closes (when its variant
// and outcome are known): the summary, its JSON and the report read these.
struct UseTotals {
    std::uint64_t uses = 0; // every use the dispatch began, refused or not
    std::array<std::uint64_t, kUseOutcomeCount> by_outcome{};
    std::array<std::uint64_t, kUseVariantCount>
        done_by_variant{}; // of the uses that did their work
    std::uint64_t korva_spent = 0;
    std::uint64_t blasts = 0;

    std::uint64_t done() const { return by_outcome[static_cast<std::size_t>(UseOutcome::Done)]; }
    std::uint64_t refused() const { return uses - done(); }
    std::uint64_t done_as(UseVariant v) const {
        return done_by_variant[static_cast<std::size_t>(v)];
    }
    std::uint64_t refused_as(UseOutcome o) const { return by_outcome[static_cast<std::size_t>(o)]; }
    void Add(const AbilityUse& use);
};

struct SessionTotals {
    std::array<UseTotals, kAbilityCount> by_ability{}; // in key order
    UseTotals all_uses;                                // every ability's together
    // Each outcome that refused a use once, in the order it first did.
    std::vector<UseOutcome> refusals_seen;

    std::uint64_t frames = 0;
    std::uint64_t calls_made = 0; // the plug-in's native calls, as each was made
    std::uint64_t end_ms = 0;
    std::uint64_t korva_spent = 0;
    std::uint64_t korva_regained = 0;
    // What the scenario itself did to korva (its armour events), up and down
    // summed with their signs: start - spent + regained + this = end.
    std::int64_t korva_moved_by_scenario = 0;
    std::uint32_t korva_scenario_moves = 0;
    std::uint32_t korva_start = 0;
    std::uint32_t korva_end = 0;
    std::int32_t max_armour_end = 0;
    std::uint32_t squad_summoned = 0;
    std::uint32_t squad_dismissed = 0;
    std::uint32_t squad_most = 0;
    std::uint32_t squad_end = 0;
    std::int32_t wanted_most = 0;
    std::int32_t wanted_end = 0;
    std::uint32_t jumps = 0;
    std::uint32_t jumps_boosted = 0;
    std::uint32_t texts = 0;
    std::uint32_t boosted_anims = 0; // when the speed boost was first seen
    std::uint32_t cars_protected = 0;
    std::uint32_t fires = 0;
    std::uint32_t invincible_sets = 0;
};

// Every blast of a session counted exactly, and a sample of them for the
// map: a session that holds a ring down for ten minutes makes a million and a
// half, which no map could show and no report should hold. The sample is
// every blast while there are at most kMapBlasts, and a uniform sample of
// that many beyond (drawn by a fixed sequence of its own, so that one
// session always gives one report).
struct BlastTally {
    static constexpr std::size_t kMapBlasts = 2000;

    struct Drawn {
        std::uint64_t number = 0; // the blast's number in the world's log
        Blast blast;
        std::optional<Ability> owner;
    };

    std::uint64_t total = 0;
    std::uint64_t other = 0; // set off while no ability held the script (the abilities'
                             // own are in UseTotals)
    // Where the blasts with a finite place lie, all of them.
    bool any_place = false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    std::vector<Drawn> sample; // at most kMapBlasts; in no particular order

    void Add(std::uint64_t number, const Blast& b, std::optional<Ability> owner);

  private:
    std::uint64_t draw_state_ = 0x9E3779B97F4A7C15ull;
};

class Host;

// Begin before the first frame (the log becomes the host's call observer),
// AfterFrame after every frame, Finish at the end.
class SessionLog : public CallObserver {
  public:
    // Korva is shown as a meter line at most this often, and only when it
    // has changed since it was last shown.
    static constexpr std::uint64_t kMeterEveryMs = 5000;

    // The state before the first frame. From here until Finish the log
    // watches the host's calls and reads its world, clock and timeline (the
    // host is its one source of them) while the plug-in runs.
    void Begin(Host& host);
    // The calls it reads (Reads: the ones that say who holds the script,
    // and Wait), as each closes; and the script's start.
    void OnCall(const ObservedCall& call) override;
    std::span<const std::string_view> Reads() const override;
    void BeforeScriptStarts(std::uint64_t t_ms) override;
    // After every frame of the host.
    void AfterFrame();
    // At the end of the run: closes what is still open, and lets the host go.
    void Finish();

    const std::vector<LogEntry>& entries() const { return entries_; }
    const std::vector<AbilityUse>& uses() const { return uses_; }
    // The series are as the session went until they reach kMaxSeriesPoints;
    // past that, each time they do, every other point gives way (the one of
    // each pair that moved the less), so a chart of any length keeps its
    // shape in a bounded number of points.
    static constexpr std::size_t kMaxSeriesPoints = 8192;
    const std::vector<TimeValue>& korva() const { return korva_; }
    const std::vector<TimeValue>& max_armour() const { return max_armour_; }
    const std::vector<TimeValue>& wanted() const { return wanted_; }
    const std::vector<TimePos>& path() const { return path_; }
    const SessionTotals& totals() const { return totals_; }
    // Which ability set off the world's blast of that number, while the
    // world keeps it (World::blasts); nullopt for one no ability set off,
    // one not claimed yet or one forgotten.
    std::optional<Ability> BlastOwner(std::uint64_t number) const;
    const BlastTally& blasts() const { return blast_tally_; }
    // When the dispatch last found a key down and began a use of its
    // ability (0: never): a press has reached the plug-in once it has.
    std::uint64_t use_begun_ms(int virtual_key) const {
        return virtual_key >= 0 && virtual_key < 256 ? use_begun_ms_[virtual_key] : 0;
    }

  private:
    // Uses: begun by their key, ended by the next one or the frame loop.
    AbilityUse* Running();
    void Open(const AbilityInfo& info, std::uint64_t now_ms);
    void Close(bool at_frame_top);
    UseFrame& Note(); // this frame's facts of the running use

    // What the scenario changed between frames, before the plug-in runs.
    void FrameStart(std::uint64_t now_ms);
    // Everything new in the world since the last claim is the running use's
    // (or the frame loop's, when none runs): one recogniser per kind.
    void Claim(std::uint64_t now_ms);
    void ClaimKorva(std::uint64_t now_ms);
    void ScenarioMovedKorva(std::uint32_t to);
    void ClaimBlasts();
    void ClaimCharacters();
    void ClaimBlips();
    void ClaimShots();
    void ClaimTexts();
    void ClaimAnims();
    void ClaimWanted(std::uint64_t now_ms);

    // The frame's lines.
    void Add(std::uint64_t t_ms, std::string tag, std::string text);
    void ScenarioEvents(const Timeline& tl, std::uint64_t now_ms);
    void WriteUseFrames(const World& w, std::uint64_t now_ms, bool at_frame_top);
    void WriteUseFrame(UseFrame& f, std::uint64_t now_ms);
    void Texts(const World& w);
    void Passives(const World& w, std::uint64_t now_ms);
    void Series(const World& w, std::uint64_t now_ms);
    void Meter(const World& w, std::uint64_t now_ms);
    int SquadSize(const World& w) const;

    // While the session runs: the host, and its world.
    Host* host_ = nullptr;
    const World& world() const;
    std::vector<LogEntry> entries_;
    std::vector<AbilityUse> uses_;
    int running_ = -1; // index into uses_ of the use that holds the script
    std::vector<TimeValue> korva_;
    std::vector<TimeValue> max_armour_;
    std::vector<TimeValue> wanted_;
    std::vector<TimePos> path_;
    RecentLog<std::optional<Ability>, kRecentBlasts> blast_owner_; // beside World::blasts
    BlastTally blast_tally_;
    SessionTotals totals_;

    // This frame: whether the script has run yet, and the facts of
    // each use in the order they arose.
    bool frame_started_ = false;
    std::vector<UseFrame> frame_;

    // What was seen up to the last claim or frame.
    std::size_t next_event_ = 0;
    std::size_t texts_shown_ = 0;
    std::size_t texts_claimed_ = 0;
    std::uint64_t armour_seen_ = 0; // numbers in the world's logs
    std::uint64_t blasts_seen_ = 0;
    std::size_t shots_seen_ = 0;
    std::size_t chars_seen_ = 0;
    std::size_t jumps_seen_ = 0;
    std::uint32_t armour_ = 0;
    std::int32_t max_ = 0;
    std::int32_t wanted_level_ = 0;
    bool on_fire_ = false;
    std::uint32_t invincible_sets_ = 0;
    std::vector<bool> car_protected_;
    std::vector<bool> car_held_;
    std::vector<bool> blip_live_;
    bool anims_reported_ = false;
    int roster_ = 0; // squad members since the last dismissal, as the plug-in counts them
    std::uint64_t last_meter_ms_ = 0;
    std::optional<std::uint32_t> last_shown_korva_;
    std::uint64_t use_begun_ms_[256] = {};
    std::uint64_t calls_before_ = 0; // the host's count of calls at Begin
};

} // namespace sim
