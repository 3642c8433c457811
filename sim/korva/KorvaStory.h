// KorvaStory.h - a Korva session as the session log tells it: the uses of
// the plug-in's abilities, what each did, korva spent and regained, the
// squad, and the words, summary rows and report marks for them.
//
// Index
//   UseTotals    the uses of one ability (or of all), counted once
//   KorvaTotals  the summary's figures of the abilities and the meter
//   KorvaStory   the session log's story of this plug-in
//   AsKorva      the Korva story of a log, if it has one
//
// Which ability ran is told by its key, never by what it cost or set off:
// the plug-in's own rule (KorvaCalls.h) says which of its calls begins a
// use, keeps it running or ends it, at the top of a frame or within one.
// Everything the world made while a use held the script (korva spent,
// blasts, characters, blips let go, shots, texts, the wanted level) is that
// use's doing; what the scenario changed between frames is the scenario's
// own.
//
// After every claim one small recogniser per kind of thing turns what is
// new in the world into facts of the use it belongs to, and UseText.h words
// them: one line per use and frame.

#pragma once

#include "korva/AbilityCatalogue.h"
#include "korva/AbilityUse.h"
#include "session/SessionLog.h"
#include "session/SessionStory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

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

struct KorvaTotals {
    std::array<UseTotals, kAbilityCount> by_ability{}; // in key order
    UseTotals all_uses;                                // every ability's together
    // Each outcome that refused a use once, in the order it first did.
    std::vector<UseOutcome> refusals_seen;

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
    std::uint32_t boosted_anims = 0; // when the speed boost was first seen
};

class KorvaStory : public SessionStory {
  public:
    // Korva is shown as a meter line at most this often, and only when it
    // has changed since it was last shown.
    static constexpr std::uint64_t kMeterEveryMs = 5000;

    static std::unique_ptr<SessionStory> Make();

    const std::vector<AbilityUse>& uses() const { return uses_; }
    const KorvaTotals& totals() const { return totals_; }
    // When the dispatch last found a key down and began a use of its
    // ability (0: never): a press has reached the plug-in once it has.
    std::uint64_t use_begun_ms(int virtual_key) const {
        return virtual_key >= 0 && virtual_key < 256 ? use_begun_ms_[virtual_key] : 0;
    }

    // The log's hooks (SessionStory.h).
    void Begin(SessionLog& log) override;
    void OnCall(const ObservedCall& call, std::uint64_t now_ms) override;
    std::optional<Doer> Holder() const override;
    void BlastClaimed(const Blast& blast) override;
    void Claim(std::uint64_t now_ms) override;
    void WantedMoved(std::int32_t from, std::int32_t to) override;
    void WriteFrame(std::uint64_t now_ms, bool at_frame_top) override;
    void OwnPassives(std::uint64_t now_ms) override;
    void FrameEnd(std::uint64_t now_ms) override;
    void Finish(std::uint64_t now_ms) override;
    std::span<const std::string_view> Reads() const override;

    // Its words (KorvaStoryWords.cpp).
    const char* SessionName() const override { return "Korva session"; }
    std::vector<std::pair<std::string, std::string>>
    SummaryRows(const RunResult& run) const override;
    void SummaryMembers(const RunResult& run, nlohmann::ordered_json& summary) const override;
    ReportWords Words() const override;
    std::vector<std::pair<std::string, std::string>> Chips(const RunResult& run) const override;
    const char* DoerColour(Doer doer) const override;
    std::string DoerName(Doer doer) const override;
    std::vector<LegendItem> Legend() const override;
    std::vector<UseMark> UseMarks() const override;
    std::string UsesTableHtml() const override;
    const ChaosValues& ChaosBoundaries() const override;

  private:
    // Uses: begun by their key, ended by the next one or the frame loop.
    AbilityUse* Running();
    void Open(const AbilityInfo& info, std::uint64_t now_ms);
    void Close(bool at_frame_top);
    UseFrame& Note(); // this frame's facts of the running use

    // The recognisers, one per kind of thing the world made.
    void ClaimKorva(std::uint64_t now_ms);
    void ScenarioMovedKorva(std::uint32_t to);
    void ClaimCharacters();
    void ClaimBlips();
    void ClaimShots();
    void ClaimTexts();
    void ClaimAnims();

    // The frame's lines.
    void WriteUseFrame(UseFrame& f, std::uint64_t now_ms);
    void Meter(const World& w, std::uint64_t now_ms);
    int SquadSize(const World& w) const;

    SessionLog* log_ = nullptr; // between Begin and Finish
    const World& world() const { return log_->world(); }
    std::vector<AbilityUse> uses_;
    int running_ = -1; // index into uses_ of the use that holds the script
    KorvaTotals totals_;

    // This frame: the facts of each use in the order they arose.
    std::vector<UseFrame> frame_;

    // What was seen up to the last claim or frame.
    std::size_t texts_claimed_ = 0;
    std::uint64_t armour_seen_ = 0; // numbers in the world's logs
    std::size_t shots_seen_ = 0;
    std::size_t chars_seen_ = 0;
    std::uint32_t armour_ = 0;
    std::vector<bool> blip_live_;
    bool anims_reported_ = false;
    int roster_ = 0; // squad members since the last dismissal, as the plug-in counts them
    std::uint64_t last_meter_ms_ = 0;
    std::optional<std::uint32_t> last_shown_korva_;
    std::uint64_t use_begun_ms_[256] = {};
};

// The Korva story of a log begun with one; nullptr for another.
const KorvaStory* AsKorva(const SessionLog& log);
// Which ability a blast's owner (SessionLog::BlastOwner) is.
std::optional<Ability> AbilityOf(std::optional<Doer> owner);

} // namespace sim
