// SessionStory.h - what a plug-in's own session is, told by a lens the
// session log is handed: who holds the script and what that doer did, and
// the words, summary rows and report marks for it.
//
// Index
//   Doer              a number the story gives to whatever holds the script
//   UseMark, LegendItem, ReportWords   what a report draws of a story
//   SessionStory      the lens: its hooks into the log, its words
//
// The session log (SessionLog.h) knows only what any plug-in leaves in the
// world: frames, calls, texts shown, blasts, the world's passive events
// (fire, invincibility, cars, jumps) and the series of the armour, its
// maximum, the wanted level and the player's way. What a plug-in means by
// its calls (which of them begin and end one of its uses, what its messages
// say, what it spends) is its story's. This base class is the story of a
// plug-in the host knows nothing about: it tells the session in the log's
// own terms (texts, blasts, calls) and nothing more. A plug-in the host
// does know tells its own, in a room above this one (korva/KorvaStory.h).
//
// The log calls the hooks in a fixed order each frame, so that the
// timeline's lines keep theirs: OnCall for every call; Claim whenever the
// log claims what the world made (after it has claimed the blasts, before
// the wanted level); after the frame, WriteFrame(at the frame's top), then
// the world's passives with OwnPassives between the cars and the jumps,
// the texts shown, WriteFrame(not at the top), the series, FrameEnd.

#pragma once

#include "engine/CallObserver.h"
#include "world/World.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

class SessionLog;
struct RunResult;
struct ChaosValues;

// Whatever holds the plug-in's script, as its story numbers it (an ability,
// say): the blasts it set off are credited to it.
using Doer = std::uint8_t;

// A use marked on a chart: a band for the time it held the script, a line
// at its start (dashed when it was refused), a label above.
struct UseMark {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::string colour;
    std::string label;
    std::string title;
    bool dashed = false;
};

struct LegendItem {
    std::string colour;
    std::string label;
};

// The words of a report page that depend on whose session it is.
struct ReportWords {
    const char* title = "Session report"; // the page's title, before the scenario's name
    const char* heading = "Session";      // its heading, before the scenario's name
    const char* armour_chart = "Armour over game time";
    const char* armour_chart_id = "armour";       // the chart's element id
    const char* armour_line = "armour";           // the legend's word for that line
    const char* member = "character with a blip"; // the map's characters with a blip
    const char* shot = "shot";                    // the map's shot lines
    const char* footer = "korva-sim";             // before the release, at the foot
};

class SessionStory {
  public:
    virtual ~SessionStory() = default;

    //-------------------------------------------------------------------------
    // The log's hooks (in the order above)
    //-------------------------------------------------------------------------

    // Before the first frame: the log is begun, and is the story's source of
    // the host, its world and clock, and where its lines go (SessionLog::Add).
    virtual void Begin(SessionLog& log) { log_ = &log; }
    // Every call of the plug-in as it closes, after the log has counted it.
    virtual void OnCall(const ObservedCall& call, std::uint64_t now_ms) {
        (void)call;
        (void)now_ms;
    }
    // What holds the script now, to credit a blast to; nullopt for nobody.
    // For the plain story the plug-in is one doer, whatever it runs.
    virtual std::optional<Doer> Holder() const { return Doer{0}; }
    // One new blast of the world, just credited to Holder().
    virtual void BlastClaimed(const Blast& blast);
    // Everything else new in the world since the last claim.
    virtual void Claim(std::uint64_t now_ms) { (void)now_ms; }
    // The wanted level moved while the plug-in ran (from, to).
    virtual void WantedMoved(std::int32_t from, std::int32_t to) {
        (void)from;
        (void)to;
    }
    // The story's lines for this frame: those that ended at its top, then
    // (after the passives and texts) the rest.
    virtual void WriteFrame(std::uint64_t now_ms, bool at_frame_top);
    // The plug-in's own passive effects, among the world's.
    virtual void OwnPassives(std::uint64_t now_ms) { (void)now_ms; }
    // After the frame's series.
    virtual void FrameEnd(std::uint64_t now_ms) { (void)now_ms; }
    // At the end of the run, before the log lets the host go: closes what is
    // still open and writes its lines.
    virtual void Finish(std::uint64_t now_ms) {
        (void)now_ms;
        log_ = nullptr;
    }
    // The natives whose calls it reads (CallObserver::Reads; the others take
    // the host's plain path), never empty: the log itself needs none, as the
    // host tells it when the script starts, so the plain story reads Wait
    // alone, the call each frame of the script begins with.
    virtual std::span<const std::string_view> Reads() const;

    //-------------------------------------------------------------------------
    // Its words
    //-------------------------------------------------------------------------

    // The timeline's heading, before the scenario's name.
    virtual const char* SessionName() const { return "Session"; }
    // The summary's rows between its heading and the time simulated, as
    // (label, text).
    virtual std::vector<std::pair<std::string, std::string>>
    SummaryRows(const RunResult& run) const;
    // The summary JSON's members between the fault and the wall time.
    virtual void SummaryMembers(const RunResult& run, nlohmann::ordered_json& summary) const;

    // The report: its words, its heading's figures (label, value), the
    // colour and name of a doer on the map, the legend's first items, the
    // uses marked on the charts, the table of uses under the pictures
    // (HTML, "" for none).
    virtual ReportWords Words() const { return ReportWords(); }
    virtual std::vector<std::pair<std::string, std::string>> Chips(const RunResult& run) const;
    virtual const char* DoerColour(Doer doer) const {
        (void)doer;
        return "#000000";
    }
    virtual std::string DoerName(Doer doer) const {
        (void)doer;
        return "the plug-in";
    }
    virtual std::vector<LegendItem> Legend() const { return {{"#000000", "blast"}}; }
    virtual std::vector<UseMark> UseMarks() const { return {}; }
    virtual std::string UsesTableHtml() const { return ""; }

    // The values a chaos host draws its answers at and around.
    virtual const ChaosValues& ChaosBoundaries() const;

  private:
    // The plain story's: the log, between Begin and Finish, and the blasts
    // of this frame by kind, for its line.
    SessionLog* log_ = nullptr;
    std::uint32_t frame_blasts_ = 0;
    std::map<std::int32_t, std::uint32_t> frame_kinds_;
};

// Makes a story for one session; nullptr stands for the plain one.
using StoryMaker = std::unique_ptr<SessionStory> (*)();
std::unique_ptr<SessionStory> MakeStory(StoryMaker maker);

} // namespace sim
