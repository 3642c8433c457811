// SessionLog.h - what happened in a session, told from the plug-in's calls
// and from the world, frame by frame.
//
// Index
//   LogEntry            one line of the timeline
//   TimeValue, TimePos  the series the report draws
//   SessionTotals       the summary's figures that any session has
//   BlastTally          the blasts as the report needs them, bounded
//   SessionLog          the log: Begin, OnCall, AfterFrame, Finish
//
// The log knows what any plug-in leaves in the world: the frames and its
// calls, the texts it shows, the blasts it sets off, the world's passive
// events (fire, invincibility, cars made proof and handed back, jumps), the
// scenario's own changes, and the series of the armour, its maximum, the
// wanted level and the player's way. What the plug-in meant by its calls
// (which of them begin and end one of its uses, and what each did) is told
// by the story the log is begun with (SessionStory.h); the log calls its
// hooks in a fixed order, so that every line keeps its place.
//
// The timeline print, the summary and the HTML report are all made from the
// log and its story.

#pragma once

#include "engine/CallObserver.h"
#include "engine/Clock.h"
#include "session/SessionStory.h"
#include "world/RecentLog.h"
#include "world/Timeline.h"
#include "world/World.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct LogEntry {
    std::uint64_t t_ms = 0;
    std::string tag; // "text", "fire", "car", "scenario", "jump", or the story's own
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

struct SessionTotals {
    std::uint64_t frames = 0;
    std::uint64_t calls_made = 0; // the plug-in's native calls, as each was made
    std::uint64_t end_ms = 0;
    std::int32_t wanted_most = 0;
    std::int32_t wanted_end = 0;
    std::uint32_t jumps = 0;
    std::uint32_t jumps_boosted = 0;
    std::uint32_t texts = 0;
    std::uint32_t cars_protected = 0;
    std::uint32_t fires = 0;
    std::uint32_t invincible_sets = 0;
};

// Every blast of a session counted exactly, and a sample of them for the
// map: a session that sets off blasts every frame for ten minutes makes a
// million and a half, which no map could show and no report should hold.
// The sample is every blast while there are at most kMapBlasts, and a
// uniform sample of that many beyond (drawn by a fixed sequence of its own,
// so that one session always gives one report).
struct BlastTally {
    static constexpr std::size_t kMapBlasts = 2000;

    struct Drawn {
        std::uint64_t number = 0; // the blast's number in the world's log
        Blast blast;
        std::optional<Doer> owner;
    };

    std::uint64_t total = 0;
    std::uint64_t other = 0; // set off while nothing the story knows held the script
    // Where the blasts with a finite place lie, all of them.
    bool any_place = false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    std::vector<Drawn> sample; // at most kMapBlasts; in no particular order

    void Add(std::uint64_t number, const Blast& b, std::optional<Doer> owner);

  private:
    std::uint64_t draw_state_ = 0x9E3779B97F4A7C15ull;
};

class Host;

// Begin before the first frame (the log becomes the host's call observer),
// AfterFrame after every frame, Finish at the end.
class SessionLog : public CallObserver {
  public:
    // The state before the first frame. From here until Finish the log
    // watches the host's calls and reads its world, clock and timeline (the
    // host is its one source of them) while the plug-in runs; the story
    // (nullptr: the plain one) tells what the plug-in's calls meant.
    void Begin(Host& host, std::unique_ptr<SessionStory> story = nullptr);
    // The calls its story reads (SessionStory::Reads), as each closes; and
    // the script's start.
    void OnCall(const ObservedCall& call) override;
    std::span<const std::string_view> Reads() const override;
    void BeforeScriptStarts(std::uint64_t t_ms) override;
    // After every frame of the host.
    void AfterFrame();
    // At the end of the run: closes what is still open, and lets the host go.
    void Finish();

    const std::vector<LogEntry>& entries() const { return entries_; }
    // The series are as the session went until they reach kMaxSeriesPoints;
    // past that, each time they do, every other point gives way (the one of
    // each pair that moved the less), so a chart of any length keeps its
    // shape in a bounded number of points.
    static constexpr std::size_t kMaxSeriesPoints = 8192;
    const std::vector<TimeValue>& armour() const { return armour_; }
    const std::vector<TimeValue>& max_armour() const { return max_armour_; }
    const std::vector<TimeValue>& wanted() const { return wanted_; }
    const std::vector<TimePos>& path() const { return path_; }
    const SessionTotals& totals() const { return totals_; }
    // What held the script when the world's blast of that number was set
    // off, while the world keeps it (World::blasts); nullopt for one nobody
    // set off, one not claimed yet or one forgotten.
    std::optional<Doer> BlastOwner(std::uint64_t number) const;
    const BlastTally& blasts() const { return blast_tally_; }
    const SessionStory& story() const { return *story_; }

    // For the story, while the session runs: the host, its world and clock,
    // a line of the timeline, and a claim of everything new in the world
    // (the blasts, the story's own recognisers, the wanted level).
    const Host& host() const { return *host_; }
    const World& world() const;
    void Add(std::uint64_t t_ms, std::string tag, std::string text);
    void Claim(std::uint64_t now_ms);

  private:
    // What the scenario changed between frames, before the plug-in runs.
    void FrameStart(std::uint64_t now_ms);
    void ClaimBlasts();
    void ClaimWanted(std::uint64_t now_ms);

    // The frame's lines.
    void ScenarioEvents(const Timeline& tl, std::uint64_t now_ms);
    void Texts(const World& w);
    void Passives(const World& w, std::uint64_t now_ms);
    void Series(const World& w, std::uint64_t now_ms);

    // While the session runs: the host, and its world.
    Host* host_ = nullptr;
    std::unique_ptr<SessionStory> story_;
    std::vector<LogEntry> entries_;
    std::vector<TimeValue> armour_;
    std::vector<TimeValue> max_armour_;
    std::vector<TimeValue> wanted_;
    std::vector<TimePos> path_;
    RecentLog<std::optional<Doer>, kRecentBlasts> blast_owner_; // beside World::blasts
    BlastTally blast_tally_;
    SessionTotals totals_;

    // This frame: whether the script has run yet.
    bool frame_started_ = false;

    // What was seen up to the last claim or frame.
    std::size_t next_event_ = 0;
    std::size_t texts_shown_ = 0;
    std::uint64_t blasts_seen_ = 0;
    std::size_t jumps_seen_ = 0;
    std::int32_t max_ = 0;
    std::int32_t wanted_level_ = 0;
    bool on_fire_ = false;
    std::uint32_t invincible_sets_ = 0;
    std::vector<bool> car_protected_;
    std::vector<bool> car_held_;
    std::uint64_t calls_before_ = 0; // the host's count of calls at Begin
};

} // namespace sim
