// OtherModuleTest.cpp - a plug-in that is not Korva is told in its own
// terms: its texts, blasts and calls, and none of Korva's words.

#include "korva/AbilityCatalogue.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace korva_test {
namespace {

// Korva's words: its name (the tool's own names, korva-sim and the summary's
// format, are not), its abilities' names and its messages.
void ExpectNoKorvaWords(const std::string& what, const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::size_t at = lower.find("korva"); at != std::string::npos;
         at = lower.find("korva", at + 1)) {
        EXPECT_EQ(lower.compare(at, 6, "korva-"), 0)
            << what << " says korva: ..." << text.substr(at > 40 ? at - 40 : 0, 80);
    }
    for (const sim::AbilityInfo& a : sim::Abilities()) {
        EXPECT_EQ(lower.find(a.name), std::string::npos) << what << " names " << a.name;
    }
    EXPECT_EQ(text.find(sim::kShortOfKorvaText), std::string::npos) << what;
}

TEST(OtherModuleTest, ItsSessionIsToldInItsOwnTermsWithNoneOfKorvas) {
    TempDir dir;
    ToolRun r = RunTool("run --quiet --duration 6000 --module '" KORVA_OTHER_MODULE_PATH
                        "' --report r.html --summary-json s.json " KORVA_SOURCE_DIR
                        "/scenarios/default.json",
                        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = ReadFile(dir.path() / "r.html");
    const std::string json = ReadFile(dir.path() / "s.json");
    EXPECT_NE(r.out.find("Session \""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("text      \"Hello from another plug-in.\" for 2.0 s"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  texts shown     1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  blasts          3\n"), std::string::npos) << r.out;
    EXPECT_NE(json.find("\"texts\": 1,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"blasts\": 3,"), std::string::npos) << json;
    EXPECT_NE(html.find("<title>Session report: "), std::string::npos);
    ExpectNoKorvaWords("the timeline and summary", r.out);
    ExpectNoKorvaWords("the summary's JSON", json);
    ExpectNoKorvaWords("the report", html);
}

TEST(OtherModuleTest, TheBuiltInModuleIsToldAsKorvaByItsFileName) {
    // The same plug-in under another name is a plug-in the host knows
    // nothing of; under the built-in one's name it is Korva.
    TempDir dir;
    for (const char* name : {"korva.so", "KORVA.SO", "renamed.so"}) {
        SCOPED_TRACE(name);
        ToolRun copy =
            RunCommandLine(std::string("cp '" KORVA_MODULE_PATH "' ") + name, dir.path());
        ASSERT_EQ(copy.status, 0) << copy.err;
        ToolRun r = RunTool(std::string("run --quiet --duration 1000 --module ") + name + " " +
                                KORVA_SOURCE_DIR "/scenarios/default.json",
                            dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const bool korva = std::string(name) != "renamed.so";
        EXPECT_EQ(r.out.rfind("Korva session \"", 0) == 0, korva) << r.out;
        EXPECT_EQ(r.out.find("abilities used") != std::string::npos, korva) << r.out;
    }
}

} // namespace
} // namespace korva_test
