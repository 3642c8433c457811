// Walks: a motion of the world. A straight line at an even pace, facing the
// way, arriving on the target at the walk's end whatever the frame length;
// steps every 10 ms of game time, which fall among the frame's scripted
// events by their times; a new walk takes over from one under way.

#include "world/Timeline.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace korva_test {
namespace {

constexpr std::uint64_t kDueMs = 1000;

// A world and its timeline, run frame by frame as the host runs them.
struct Frames {
    explicit Frames(std::uint32_t frame_ms) : frame_ms(frame_ms) {}

    void RunUntil(std::uint64_t until_ms) {
        while (now_ms + frame_ms <= until_ms) {
            now_ms += frame_ms;
            timeline.ApplyDue(world, now_ms);
            world.Step(now_ms, frame_ms);
        }
    }
    // A walk set out on as a scenario's walk is: its start and its arrival
    // on the timeline.
    void WalkAt(std::uint64_t at_ms, float x, float y, std::uint64_t for_ms) {
        timeline.At(at_ms, "walk", [=](sim::World& w, std::uint64_t now) {
            w.StartWalk(x, y, for_ms, at_ms, now);
        });
        timeline.At(at_ms + for_ms, "",
                    [](sim::World& w, std::uint64_t now) { w.ArriveIfDue(now); });
    }
    const sim::Character& me() const { return world.player_char(); }

    std::uint32_t frame_ms;
    std::uint64_t now_ms = 0;
    sim::World world;
    sim::Timeline timeline;
};

class WalkFrameTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(WalkFrameTest, GoesStraightAtAnEvenPaceAndArrivesOnItsTargetAtItsEnd) {
    Frames f(GetParam());
    f.world.player_char().pos = sim::Vec3{1.0f, 2.0f, 0.0f};
    f.WalkAt(kDueMs, 4.0f, 6.0f, 2000); // 5 m in 2 s
    f.RunUntil(kDueMs - 1);
    ASSERT_FALSE(f.me().walk.has_value());
    std::uint64_t set_out_ms = 0;
    float done_before = 0.0f;
    for (;;) {
        f.RunUntil(f.now_ms + f.frame_ms);
        if (!f.me().walk) {
            break;
        }
        if (set_out_ms == 0) {
            set_out_ms = f.now_ms;
        }
        // On the line from (1, 2) to (4, 6), never back, and no further than
        // the time allows.
        float dx = f.me().pos.x - 1.0f;
        float dy = f.me().pos.y - 2.0f;
        EXPECT_NEAR(dx * 4.0f - dy * 3.0f, 0.0f, 1e-4f) << f.now_ms;
        float done = std::sqrt(dx * dx + dy * dy) / 5.0f;
        EXPECT_GE(done, done_before) << f.now_ms;
        EXPECT_LE(done, static_cast<float>(f.now_ms - set_out_ms) / 2000.0f + 1e-5f) << f.now_ms;
        done_before = done;
        EXPECT_FLOAT_EQ(f.me().speed, 2.5f);
    }
    // The first frame at or after the end; on the target to the bit.
    EXPECT_EQ(f.now_ms, (kDueMs + 2000 + f.frame_ms - 1) / f.frame_ms * f.frame_ms);
    EXPECT_EQ(f.me().pos.x, 4.0f);
    EXPECT_EQ(f.me().pos.y, 6.0f);
    EXPECT_EQ(f.me().speed, 0.0f);
    // Heading 0 faces +y, and headings grow anticlockwise.
    EXPECT_NEAR(f.me().heading_deg, -std::atan2(3.0, 4.0) * 180.0 / 3.14159265358979323846, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(FrameMs, WalkFrameTest, ::testing::Values(1u, 4u, 7u, 10u, 33u, 50u, 333u),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(WalkTest, PutsTheWalkerOnTheSameSpotAtTheSameTimeWhateverTheFrameLength) {
    std::vector<sim::Vec3> at_1500;
    std::vector<sim::Vec3> at_2000;
    for (std::uint32_t frame_ms : {10u, 20u, 50u, 100u}) {
        Frames f(frame_ms);
        f.WalkAt(kDueMs, -3.0f, 7.0f, 1700);
        f.RunUntil(1500);
        at_1500.push_back(f.me().pos);
        f.RunUntil(2000);
        at_2000.push_back(f.me().pos);
    }
    for (std::size_t i = 1; i < at_1500.size(); ++i) {
        EXPECT_TRUE(at_1500[i] == at_1500[0]) << i;
        EXPECT_TRUE(at_2000[i] == at_2000[0]) << i;
    }
    EXPECT_NEAR(at_2000[0].y, 7.0f * 1000 / 1700, 1e-4f);
}

TEST(WalkTest, FacesTheWayAndGoesAtItsPace) {
    struct Case {
        float x, y;
        float heading_deg;
        float speed;
    };
    for (Case c :
         {Case{0, 10, 0.0f, 5.0f}, Case{-6, 8, 36.869896f, 5.0f}, Case{3, 3, -45.0f, 2.1213202f},
          Case{1, -1, -135.0f, 0.70710677f}, Case{-2, 0, 90.0f, 1.0f}}) {
        sim::World w;
        w.StartWalk(c.x, c.y, 2000, 0, 0);
        EXPECT_FLOAT_EQ(w.player_char().heading_deg, c.heading_deg) << c.x << " " << c.y;
        EXPECT_FLOAT_EQ(w.player_char().speed, c.speed) << c.x << " " << c.y;
    }
    // On the spot: the heading stays.
    sim::World w;
    w.player_char().heading_deg = 30.0f;
    w.StartWalk(0, 0, 500, 0, 0);
    EXPECT_EQ(w.player_char().heading_deg, 30.0f);
}

// In frames shorter than a step the walker moves only in the frames that
// reach the next step, as it would with one scripted placement every 10 ms.
TEST(WalkTest, StepsEveryTenMillisecondsOfGameTime) {
    Frames f(4);
    f.WalkAt(kDueMs, 0.0f, 10.0f, 1000);
    f.RunUntil(kDueMs);
    std::vector<std::uint64_t> moved;
    float y = f.me().pos.y;
    while (f.now_ms < kDueMs + 40) {
        f.RunUntil(f.now_ms + 4);
        if (f.me().pos.y != y) {
            moved.push_back(f.now_ms);
            y = f.me().pos.y;
        }
    }
    // Set out at 1000 (at 0 m); steps at 1010, 1020, 1030, 1040.
    EXPECT_EQ(moved, (std::vector<std::uint64_t>{1012, 1020, 1032, 1040}));
}

// Frames of 33 ms: the frame of 1551 ms holds the steps of 1520 ... 1550.
TEST(WalkTest, AnEventMidWalkFindsTheWalkerWhereTheStepsBeforeItPutIt) {
    Frames f(33);
    f.WalkAt(kDueMs, 0.0f, 20.0f, 2000);
    sim::Vec3 early, late;
    f.timeline.At(1519, "before the frame's steps",
                  [&](sim::World& w, std::uint64_t) { early = w.player_char().pos; });
    f.timeline.At(1525, "after one of them",
                  [&](sim::World& w, std::uint64_t) { late = w.player_char().pos; });
    f.RunUntil(1518);
    sim::Vec3 by_1518 = f.me().pos;
    f.RunUntil(1551);
    EXPECT_TRUE(early == by_1518);
    EXPECT_TRUE(late == f.me().pos);
    EXPECT_GT(late.y, early.y);
}

TEST(WalkTest, ANewWalkTakesOverFromOneUnderWay) {
    Frames f(33);
    f.WalkAt(kDueMs, 10.0f, 0.0f, 1000);
    f.WalkAt(1500, 0.0f, 10.0f, 1000);
    f.RunUntil(1600);
    sim::Vec3 turned = f.me().pos;
    EXPECT_GT(turned.x, 4.0f);
    f.RunUntil(2100); // past the first walk's end: it no longer counts
    ASSERT_TRUE(f.me().walk.has_value());
    EXPECT_LT(f.me().pos.x, turned.x);
    EXPECT_GT(f.me().speed, 0.0f);
    f.RunUntil(2600);
    EXPECT_EQ(f.me().pos.x, 0.0f);
    EXPECT_EQ(f.me().pos.y, 10.0f);
    EXPECT_EQ(f.me().speed, 0.0f);
}

TEST(WalkTest, AWalkThatFollowsAnotherSetsOutFromItsTarget) {
    Frames f(33);
    f.world.settings.ground_areas = {{4.0f, 4.0f, 6.0f, 6.0f, 1.5f}};
    f.WalkAt(kDueMs, 5.0f, 5.0f, 1000);
    f.WalkAt(2000, 5.0f, 9.0f, 1000);
    f.RunUntil(2000);
    f.RunUntil(2013); // the first arrives, the second sets out
    ASSERT_TRUE(f.me().walk.has_value());
    EXPECT_TRUE(f.me().walk->from == (sim::Vec3{5.0f, 5.0f, 1.5f}));
    EXPECT_FLOAT_EQ(f.me().heading_deg, 0.0f);
    f.RunUntil(3100);
    EXPECT_EQ(f.me().pos.z, 0.0f); // off the raised box, down on the ground
}

} // namespace
} // namespace korva_test
