// SessionLog.h - what happened in a session, read off the world frame by
// frame.
//
// The log keeps the natives free of bookkeeping: after every frame it looks
// at what the world holds (the texts shown, the blasts, the characters, the
// armour changes, the animations started, the keys) and at the scripted
// events that were due, and turns the differences into timeline entries and
// ability uses. The timeline print, the summary and the HTML report are all
// made from it.
//
// An ability use is recognised by what only that ability does: its
// animation, its price, its kind of blast, its message. A use is over once
// the frame loop is seen running again (it boosts the on-foot animations or
// ticks korva in every frame it runs, and it cannot run while an ability
// holds the script).

#pragma once

#include "engine/Clock.h"
#include "world/Timeline.h"
#include "world/World.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class Ability {
    ExplosionRing,
    GroundSlam,
    ShockTrail,
    StunPunchBlast,
    BodyguardSquad,
    HiddenRocketShove,
    WantedLevelReduction,
};
constexpr std::size_t kAbilityCount = 7;

struct AbilityInfo {
    Ability ability;
    const char* name;  // "ground slam"
    int key;           // virtual-key code
    const char* group; // the animation it plays ("" for the squad)
    const char* anim;
    std::uint32_t cost;       // plain variant; per pass for the ring, per blast for the trail
    std::uint32_t aimed_cost; // 0: no aimed variant
};

// In the order the dispatch tests the keys.
const std::array<AbilityInfo, kAbilityCount>& Abilities();
const AbilityInfo& InfoOf(Ability a);

struct LogEntry {
    std::uint64_t t_ms = 0;
    std::string tag; // "text", "fire", "car", "korva", "scenario", "jump", a key name ...
    std::string text;
};

struct AbilityUse {
    Ability ability = Ability::ExplosionRing;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::string variant;  // "plain", "aimed", "summon", "dismissal", "" when it has none
    std::string outcome;  // "" when it did its work; "not enough korva", "squad full", "not wanted"
    bool ran_out = false; // a ring or trail that stopped for want of korva
    bool fired = false;   // the rocket shove's shooter fired
    std::uint32_t spent = 0;
    std::uint32_t korva_before = 0;
    std::uint32_t korva_after = 0;
    std::uint32_t blasts = 0;
    std::uint32_t blast_frames = 0;
    std::uint32_t last_blasts_per_frame = 0;
    std::map<std::int32_t, std::uint32_t> blast_kinds;
    int squad_after = -1;
    int members_changed = 0; // joined (summon) or dismissed
    int wanted_before = -1;
    int wanted_after = -1;
    bool open = true;
    bool Refused() const { return !outcome.empty(); }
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

struct SessionTotals {
    std::uint64_t frames = 0;
    std::uint64_t end_ms = 0;
    std::uint64_t korva_spent = 0;
    std::uint64_t korva_regained = 0;
    std::uint64_t korva_set_by_scenario = 0; // changes made by the scenario itself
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

class SessionLog {
  public:
    // Korva is shown as a meter line at most this often, and only when it
    // has changed since it was last shown.
    static constexpr std::uint64_t kMeterEveryMs = 5000;

    // The state before the first frame.
    void Begin(const World& world);
    // After every frame of the host.
    void AfterFrame(const World& world, const Timeline& timeline, const Clock& clock);
    // At the end of the run: closes what is still open.
    void Finish(const World& world, const Clock& clock);

    const std::vector<LogEntry>& entries() const { return entries_; }
    const std::vector<AbilityUse>& uses() const { return uses_; }
    const std::vector<TimeValue>& korva() const { return korva_; }
    const std::vector<TimeValue>& max_armour() const { return max_armour_; }
    const std::vector<TimeValue>& wanted() const { return wanted_; }
    const std::vector<TimePos>& path() const { return path_; }
    const SessionTotals& totals() const { return totals_; }
    // Which ability set off each of the world's blasts, by index.
    const std::vector<std::optional<Ability>>& blast_owner() const { return blast_owner_; }

  private:
    void Add(std::uint64_t t_ms, std::string tag, std::string text);
    void AddUse(const AbilityUse& u, std::string text);
    AbilityUse* Open(Ability a);
    AbilityUse& Use(Ability a, std::uint64_t now_ms, const World& w);
    void Close(AbilityUse& u, std::uint64_t now_ms);
    void CloseAll(std::uint64_t now_ms, bool only_older);
    void ScenarioEvents(const Timeline& tl, std::uint64_t now_ms);
    void Korva(const World& w, std::uint64_t now_ms);
    void Texts(const World& w, std::uint64_t now_ms);
    void NewAnims(const World& w, std::uint64_t now_ms);
    void Blasts(const World& w, std::uint64_t now_ms);
    void Squad(const World& w, std::uint64_t now_ms);
    void Rocket(const World& w, std::uint64_t now_ms);
    void Wanted(const World& w, std::uint64_t now_ms);
    void Passives(const World& w, std::uint64_t now_ms);
    void Meter(const World& w, std::uint64_t now_ms, bool force);
    std::string KorvaText(std::uint32_t before, std::uint32_t after) const;
    int SquadSize(const World& w) const;

    std::vector<LogEntry> entries_;
    std::vector<AbilityUse> uses_;
    std::array<int, kAbilityCount> open_{}; // index + 1 into uses_, 0: none
    std::vector<TimeValue> korva_;
    std::vector<TimeValue> max_armour_;
    std::vector<TimeValue> wanted_;
    std::vector<TimePos> path_;
    std::vector<std::optional<Ability>> blast_owner_;
    SessionTotals totals_;

    // What was seen after the frame before.
    std::uint64_t last_ms_ = 0;
    std::size_t next_event_ = 0;
    std::size_t texts_seen_ = 0;
    std::size_t armour_seen_ = 0;
    std::size_t blasts_seen_ = 0;
    std::size_t shots_seen_ = 0;
    std::size_t chars_seen_ = 0;
    std::size_t jumps_seen_ = 0;
    std::uint32_t armour_ = 0;
    std::int32_t max_ = 0;
    std::int32_t wanted_level_ = 0;
    std::uint64_t boost_sets_ = 0;
    bool on_fire_ = false;
    std::uint32_t invincible_sets_ = 0;
    std::vector<bool> car_protected_;
    std::vector<bool> car_held_;
    std::vector<bool> blip_live_;
    std::uint16_t key_states_[256] = {};
    bool anims_reported_ = false;
    int roster_ = 0; // squad members since the last dismissal, as the plug-in counts them
    // Spends and grants of this frame, read from the armour journal.
    std::vector<std::uint32_t> frame_spends_;
    std::uint64_t last_meter_ms_ = 0;
    std::optional<std::uint32_t> last_shown_korva_;
};

} // namespace sim
