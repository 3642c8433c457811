// WorkedExampleTest.cpp - the map's worked example plays as the map says.
//
// docs/architecture.md walks one key press from the scenario file to the
// report. The scenario it shows and the lines it says korva-sim prints are
// read out of the document itself, between its worked-example markers, so
// that the document and what the program does cannot drift apart.

#include "support/KorvaRun.h"

#include "session/Scenario.h"
#include "session/SessionRun.h"
#include "session/SessionText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korva_test {
namespace {

namespace fs = std::filesystem;

const fs::path kMap = fs::path(KORVA_SOURCE_DIR) / "docs" / "architecture.md";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fenced block between "<!-- worked-example: NAME -->" and the next
// "<!-- /worked-example -->", without its fences; empty, with a failure, when
// the markers are not there once each.
std::string Block(const std::string& doc, const std::string& name) {
    const std::string open = "<!-- worked-example: " + name + " -->\n";
    const std::string close = "<!-- /worked-example -->";
    std::size_t from = doc.find(open);
    if (from == std::string::npos || doc.find(open, from + 1) != std::string::npos) {
        ADD_FAILURE() << "docs/architecture.md holds \"" << open << "\" not once";
        return "";
    }
    from += open.size();
    std::size_t to = doc.find(close, from);
    if (to == std::string::npos) {
        ADD_FAILURE() << "no " << close << " after " << open;
        return "";
    }
    std::string block = doc.substr(from, to - from);
    // ```lang ... ```
    std::size_t body = block.find('\n');
    std::size_t fence = block.rfind("```");
    if (block.rfind("```", 0) != 0 || body == std::string::npos || fence <= body) {
        ADD_FAILURE() << "the " << name << " block is no fenced block";
        return "";
    }
    return block.substr(body + 1, fence - body - 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

TEST(WorkedExampleTest, TheMapsKeyPressPlaysToARingWithItsBlastsAndPrintsWhatTheMapSays) {
    const std::string doc = ReadFile(kMap);
    ASSERT_FALSE(doc.empty()) << kMap;
    const std::string text = Block(doc, "scenario");
    const std::vector<std::string> printed = Lines(Block(doc, "printed"));
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(printed.empty());

    sim::ScenarioRead read = sim::ParseScenario(text, "docs/architecture.md");
    ASSERT_TRUE(read.scenario) << read.error.Text();
    sim::RunOptions options = KorvaRunOptions();
    sim::RunResult run = sim::RunSession(*read.scenario, options);
    ASSERT_TRUE(run.ok) << run.fault;

    // One use of the ring, which did its work, and every blast of the
    // session is the ring's.
    ASSERT_EQ(sim::AsKorva(run.log)->uses().size(), 1u);
    const sim::AbilityUse& ring = sim::AsKorva(run.log)->uses().front();
    EXPECT_EQ(ring.ability, sim::Ability::ExplosionRing);
    EXPECT_FALSE(ring.Refused()) << sim::OutcomeWord(ring.outcome);
    EXPECT_GT(ring.spent, 0u);
    EXPECT_GT(ring.blasts, 0u);
    EXPECT_EQ(ring.blasts, run.world.blasts.size());
    const sim::BlastTally& tally = run.log.blasts();
    EXPECT_EQ(tally.total, run.world.blasts.size());
    EXPECT_EQ(sim::AsKorva(run.log)
                  ->totals()
                  .by_ability[static_cast<std::size_t>(sim::Ability::ExplosionRing)]
                  .blasts,
              tally.total);
    for (std::uint64_t i = 0; i < run.world.blasts.size(); ++i) {
        EXPECT_EQ(sim::AbilityOf(run.log.BlastOwner(i)), sim::Ability::ExplosionRing);
    }

    // What the map says korva-sim prints, line for line.
    const std::string out =
        sim::TimelineText(*read.scenario, run) + sim::SummaryText(*read.scenario, run);
    const std::vector<std::string> out_lines = Lines(out);
    for (const std::string& line : printed) {
        EXPECT_NE(std::find(out_lines.begin(), out_lines.end(), line), out_lines.end())
            << "the map shows a line korva-sim does not print:\n"
            << line << "\nkorva-sim printed:\n"
            << out;
    }
}

} // namespace
} // namespace korva_test
