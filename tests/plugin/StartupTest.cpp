/*
 * Checks that the plug-in's trace opens with a wait, the welcome text and a second wait, and that
 * the text reaches the simulated world.
 */
#include "support/HostFixture.h"

namespace korva_test {
namespace {

TEST_F(HostTest, MainWaitsShowsTheWelcomeAndWaitsAgain) {
    RunUntil(kFirstFrameMs);
    auto calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].line, R"({"seq":0,"t":0,"fn":"Wait","args":[5000]})");
    // The 5000 ms wait ends at the next 33 ms frame, 152 * 33 = 5016.
    EXPECT_EQ(
        calls[1].line,
        R"({"seq":1,"t":5016,"fn":"PrintStringWithLiteralStringNow","args":["STRING","Welcome to KORVAFUL MODE MOD by Dornel.",4000,0]})");
    EXPECT_EQ(calls[2].line, R"({"seq":2,"t":5016,"fn":"Wait","args":[5000]})");
    ASSERT_EQ(world().texts.size(), 1u);
    EXPECT_EQ(world().texts[0].duration_ms, 4000u);
}

} // namespace
} // namespace korva_test
