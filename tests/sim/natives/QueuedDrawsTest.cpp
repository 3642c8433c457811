// Answers queued for the next random draws: taken in the order the script
// asks, integer and float alike, each checked against the draw that takes
// it; one that does not fit is a fault naming the draw.

#include "support/HostFixture.h"

#include "host/ScriptNatives.h"

#include <memory>
#include <string>
#include <vector>

namespace korva_test {
namespace {

// The draws the script makes, in order: an integer one when is_float is
// off, with its bounds; what each gave.
struct Draw {
    bool is_float;
    float min;
    float max;
};
std::vector<Draw> g_draws;
std::vector<double> g_got;

void DrawAll() {
    for (const Draw& d : g_draws) {
        if (d.is_float) {
            float v = 0.0f;
            GenerateRandomFloatInRange(d.min, d.max, &v);
            g_got.push_back(v);
        } else {
            int32_t v = 0;
            GenerateRandomIntInRange(static_cast<int32_t>(d.min), static_cast<int32_t>(d.max), &v);
            g_got.push_back(v);
        }
    }
    for (;;) {
        Wait(0);
    }
}

class QueuedDrawsTest : public ::testing::Test {
  protected:
    // Plays the draws with the answers queued from line 12; the host's
    // fault, if any.
    std::string Play(std::vector<Draw> draws, std::vector<double> answers) {
        g_draws = std::move(draws);
        g_got.clear();
        host_.reset(); // one live host at a time
        host_ = std::make_unique<sim::Host>();
        host_->UseEntry(DrawAll);
        host_->world().QueueDraws(answers, 12);
        host_->RunFrames(2);
        return host_->fault();
    }
    std::unique_ptr<sim::Host> host_;
};

TEST_F(QueuedDrawsTest, TheNextDrawsTakeTheAnswersInTurnWhateverTheirKind) {
    // A summon's two offsets and its weapon drawn twice, then the random
    // source again.
    ASSERT_EQ(
        Play({{true, -10, 10}, {true, -10, 10}, {false, 7, 19}, {false, 7, 19}, {false, 1, 6}},
             {3.0, -4, 8, 12}),
        "");
    ASSERT_EQ(g_got.size(), 5u);
    EXPECT_EQ(std::vector<double>(g_got.begin(), g_got.begin() + 4),
              (std::vector<double>{3.0, -4.0, 8.0, 12.0}));
    EXPECT_GE(g_got[4], 1.0);
    EXPECT_LE(g_got[4], 5.0);
    EXPECT_TRUE(host_->world().draws.queue.empty());
}

TEST_F(QueuedDrawsTest, TheBoundsOfEachDrawAreItsOwn) {
    // An integer draw's upper bound is never drawn; a float's can be; an
    // empty integer range draws its minimum; a float range may run down.
    ASSERT_EQ(
        Play({{false, 7, 19}, {false, 7, 19}, {true, 2.5f, 5.0f}, {false, 4, 4}, {true, 1, -1}},
             {7, 18, 5.0, 4, -1}),
        "");
    EXPECT_EQ(g_got, (std::vector<double>{7, 18, 5.0, 4, -1}));
}

TEST_F(QueuedDrawsTest, AnAnswerThatDoesNotFitItsDrawIsAFaultNamingIt) {
    struct Case {
        Draw draw;
        double answer;
        const char* says;
    };
    const Case cases[] = {
        {{false, 7, 19},
         19,
         "GenerateRandomIntInRange(7, 19): scripted draw 2 (line 12) answers 19, outside the "
         "draw's 7 to 18"},
        {{false, 7, 19},
         8.5,
         "GenerateRandomIntInRange(7, 19): scripted draw 2 (line 12) answers 8.5, which is no "
         "whole number"},
        {{false, 4, 4},
         5,
         "GenerateRandomIntInRange(4, 4): scripted draw 2 (line 12) answers 5, outside the "
         "draw's 4 alone"},
        {{true, -1, 1},
         1.5,
         "GenerateRandomFloatInRange(-1, 1): scripted draw 2 (line 12) answers 1.5, outside the "
         "draw's -1 to 1"},
    };
    for (const Case& c : cases) {
        // The first answer fits the first draw; the second is the wrong one.
        EXPECT_EQ(Play({{false, 1, 6}, c.draw}, {3, c.answer}), c.says);
        EXPECT_EQ(g_got, std::vector<double>{3});
    }
}

} // namespace
} // namespace korva_test
