// SessionStory.cpp - the story of a plug-in the host knows nothing of: its
// report's figures and the values a chaos host draws its answers from. Its
// summary rows and members are with the summary's words (SessionText.cpp,
// SummaryJson.cpp).

#include "session/SessionStory.h"

#include "engine/NumberText.h"
#include "natives/ChaosAnswers.h"
#include "session/SessionLog.h"
#include "session/SessionRun.h"

#include <array>
#include <cstdint>
#include <limits>

namespace sim {

namespace {

// With no plug-in's own thresholds to draw at, a chaos host draws at the
// edges of each kind of value: nothing, one, a small whole, and where
// signed and unsigned readings part.
constexpr std::array<std::uint32_t, 3> kPlainPrices = {0u, 1u, 100u};
constexpr std::array<std::uint32_t, 6> kPlainFarArmour = {
    0u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu,
};
constexpr std::array<std::int32_t, 5> kPlainFarMax = {
    0, 1, -1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
};
// Held (with and without the toggle bit), up, toggle bit only, top bit only.
constexpr std::array<std::uint16_t, 5> kPlainKeyStates = {0xFF80, 0xFF81, 0x0000, 0x0001, 0x8000};
constexpr std::array<std::uint32_t, 7> kPlainTimers = {
    0u, 1u, 999u, 1000u, 1001u, 0x7FFFFFFFu, 0xFFFFFFFFu,
};
constexpr std::array<std::uint32_t, 5> kPlainHandles = {
    0u, 1u, 0x1001u, 0x7FFFFFFFu, 0xFFFFFFFFu,
};

} // namespace

constexpr std::array<std::string_view, 1> kPlainReads = {"Wait"};

std::span<const std::string_view> SessionStory::Reads() const {
    return kPlainReads;
}

std::unique_ptr<SessionStory> MakeStory(StoryMaker maker) {
    return maker ? maker() : std::make_unique<SessionStory>();
}

void SessionStory::BlastClaimed(const Blast& blast) {
    ++frame_blasts_;
    ++frame_kinds_[blast.kind];
}

// A line for each frame the plug-in set off blasts in: "2 blasts: kind 2,
// kind 5 x1".
void SessionStory::WriteFrame(std::uint64_t now_ms, bool at_frame_top) {
    if (at_frame_top || frame_blasts_ == 0 || log_ == nullptr) {
        return;
    }
    std::string text = Plural(frame_blasts_, "blast", "blasts") + ":";
    std::string sep = " ";
    for (const auto& [kind, n] : frame_kinds_) {
        text += sep + "kind " + std::to_string(kind) + (n > 1 ? " x" + std::to_string(n) : "");
        sep = ", ";
    }
    log_->Add(now_ms, "blast", std::move(text));
    frame_blasts_ = 0;
    frame_kinds_.clear();
}

std::vector<std::pair<std::string, std::string>> SessionStory::Chips(const RunResult& run) const {
    const SessionTotals& t = run.log.totals();
    return {{"texts shown", std::to_string(t.texts)},
            {"blasts", std::to_string(run.world.made.blasts)},
            {"calls", std::to_string(run.calls)},
            {"wanted level at most", std::to_string(t.wanted_most)},
            {"jumps boosted", std::to_string(t.jumps_boosted) + " of " + std::to_string(t.jumps)},
            {"game time", Fixed(t.end_ms / 1000.0, 1) + " s"}};
}

const ChaosValues& SessionStory::ChaosBoundaries() const {
    static const ChaosValues values{
        kPlainPrices, kPlainFarArmour, kPlainFarMax, kPlainKeyStates, kPlainTimers, kPlainHandles,
    };
    return values;
}

} // namespace sim
