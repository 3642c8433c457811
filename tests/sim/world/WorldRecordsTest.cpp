// A long session must not grow the world without bound: characters the
// script is done with keep only what reports read once they are old, and
// with the records off (soak, chaos, fuzzing) they are dropped whole, while
// their handles still read as characters that are gone.

#include "support/HostFixture.h"

#include "host/ScriptNatives.h"

namespace korva_test {
namespace {

// A shooter a frame, as the shove makes them: created, given an animation
// speed and a weapon, a blast, deleted. Then, once, a call with the first
// shooter's handle and one with the handle in g_probe.
int g_rounds = 0;
Char g_first = 0;
Char g_probe = 0;

void ShooterAFrame() {
    for (int i = 0; i < g_rounds; ++i) {
        Char shooter = 0;
        CreateRandomChar(1.0f, 2.0f, 0.0f, &shooter);
        if (i == 0) {
            g_first = shooter;
        }
        SetCharAnimSpeed(shooter, "GUN@ROCKET", "FIRE", 2.0f);
        GiveWeaponToChar(shooter, 18, 8, 1);
        AddExplosion(1.0f, 2.0f, 0.0f, 7, 1.0f, 1, 0, 0.125f);
        DeleteChar(&shooter);
        MarkCharAsNoLongerNeeded(&shooter);
        Wait(0);
    }
    IsCharOnFire(g_first);
    if (g_probe != 0) {
        IsCharOnFire(g_probe);
    }
    for (;;) {
        Wait(0);
    }
}

constexpr int kRounds = 3 * static_cast<int>(sim::kKeptDoneRecords) + 100;

class WorldRecords : public ::testing::Test {
  protected:
    void Run(bool keep_records, Char probe) {
        g_rounds = kRounds;
        g_first = 0;
        g_probe = probe;
        host_ = std::make_unique<sim::Host>();
        host_->world().settings.keep_records = keep_records;
        host_->UseEntry(ShooterAFrame);
        host_->RunFrames(kRounds + 5);
    }
    sim::World& world() { return host_->world(); }
    std::unique_ptr<sim::Host> host_;
};

TEST_F(WorldRecords, OldCharactersDoneWithKeepOnlyWhatReportsRead) {
    Run(true, 0);
    ASSERT_TRUE(host_->ok()) << host_->fault();
    // Every record is still there, at its index.
    ASSERT_EQ(world().chars.size(), 1u + kRounds);
    for (std::size_t i = 0; i < world().chars.size(); ++i) {
        ASSERT_EQ(world().chars[i].handle, sim::kFirstCharHandle + i);
    }
    EXPECT_EQ(world().blasts.size(), static_cast<std::size_t>(kRounds));
    // The oldest let their animation speeds and weapons go; the newest keep
    // them for tests and reports to look at.
    const sim::Character& oldest = world().chars[1];
    EXPECT_TRUE(oldest.deleted_by_script);
    EXPECT_TRUE(oldest.anim_speeds.entries().empty());
    EXPECT_TRUE(oldest.weapons.empty());
    const sim::Character& newest = world().chars.back();
    ASSERT_NE(newest.anim_speeds.Find("GUN@ROCKET", "FIRE"), nullptr);
    EXPECT_EQ(newest.weapons.size(), 1u);
    // Tidying comes every kKeptDoneRecords new characters, so up to twice
    // that many of the newest are still whole.
    const sim::Character& slim =
        world().chars[world().chars.size() - 2 * sim::kKeptDoneRecords - 1];
    EXPECT_TRUE(slim.anim_speeds.entries().empty());
    EXPECT_GT(world().slimmed_records(), 0u);
    EXPECT_EQ(world().dropped_records(), 0u);
}

TEST_F(WorldRecords, WithoutRecordsTheWorldStaysSmallAndOldHandlesReadAsGone) {
    Run(false, 0);
    ASSERT_TRUE(host_->ok()) << host_->fault();
    EXPECT_LE(world().chars.size(), 1u + 2 * sim::kKeptDoneRecords);
    EXPECT_GT(world().dropped_records(), 0u);
    EXPECT_TRUE(world().blasts.empty());
    EXPECT_EQ(world().made.blasts, static_cast<std::uint64_t>(kRounds));
    // The first shooter's record is gone; its handle is a stale one, not an
    // unknown one, so the call is tolerated and counted.
    ASSERT_EQ(g_first, sim::kFirstCharHandle + 1);
    sim::Character* first = world().FindChar(g_first);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->exists);
    EXPECT_GE(world().stale_handle_calls, 1u);
    // Records left are in handle order and found by handle.
    for (const sim::Character& c : std::vector<sim::Character>(world().chars)) {
        EXPECT_EQ(world().FindChar(c.handle)->handle, c.handle);
    }
}

TEST_F(WorldRecords, AHandleNeverGivenOutStillFaultsAfterDrops) {
    Run(false, sim::kFirstCharHandle + 10 * kRounds);
    EXPECT_NE(host_->fault().find("unknown character handle"), std::string::npos) << host_->fault();
}

} // namespace
} // namespace korva_test
