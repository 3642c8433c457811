// AnimSpeedTableTest.cpp - the speed table against a plain map by content,
// whatever the order the pairs are set in: the same order every round,
// orders that change from round to round, growth of the slots during a
// round, and equal texts at other addresses.

#include "world/AnimSpeedTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace korva_test {
namespace {

struct OrderCase {
    const char* name;
    std::size_t pairs;
    // The index set at step i of round r.
    std::size_t (*order)(std::size_t i, std::size_t r, std::size_t n);
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimSpeedTableOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AnimSpeedTableOrder, AgreesWithAMapByContent) {
    const OrderCase& c = GetParam();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.pairs; ++i) {
        names.push_back("ANIM_" + std::to_string(i));
    }
    // The same contents at other addresses.
    std::vector<std::string> copies = names;

    sim::AnimSpeedTable table;
    std::map<std::pair<std::string, std::string>, std::pair<float, std::uint64_t>> want;
    for (std::size_t r = 0; r < 5; ++r) {
        for (std::size_t i = 0; i < c.pairs; ++i) {
            std::size_t k = c.order(i, r, c.pairs);
            const std::string& text = (r == 3 && i % 3 == 0) ? copies[k] : names[k];
            float speed = static_cast<float>(r * 1000 + k);
            table.Set("PED", text.c_str(), speed);
            auto& w = want[{"PED", text}];
            w.first = speed;
            ++w.second;
        }
    }
    ASSERT_EQ(table.entries().size(), want.size());
    for (const sim::AnimSpeedTable::Entry& e : table.entries()) {
        auto it = want.find({e.group, e.name});
        ASSERT_NE(it, want.end()) << e.name;
        EXPECT_EQ(e.speed, it->second.first) << e.name;
        EXPECT_EQ(e.sets, it->second.second) << e.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, AnimSpeedTableOrder,
    ::testing::Values(
        OrderCase{"SameOrder", 40, [](std::size_t i, std::size_t, std::size_t) { return i; }},
        OrderCase{
            "Reversed", 40,
            [](std::size_t i, std::size_t r, std::size_t n) { return r % 2 ? n - 1 - i : i; }},
        OrderCase{"Rotated", 40,
                  [](std::size_t i, std::size_t r, std::size_t n) { return (i + r * 7) % n; }},
        OrderCase{"StrideWithRepeats", 40,
                  [](std::size_t i, std::size_t r, std::size_t n) { return (i * (r + 1)) % n; }},
        // Past the first slots' half: the table grows during the first round.
        OrderCase{"GrowingSameOrder", 700,
                  [](std::size_t i, std::size_t, std::size_t) { return i; }},
        OrderCase{"GrowingRotated", 700,
                  [](std::size_t i, std::size_t r, std::size_t n) { return (i + r * 11) % n; }}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

} // namespace
} // namespace korva_test

namespace korva_test {
namespace {

// A copy has slots of its own and a moved-from table starts again empty:
// a set on one never shows in another, and each still finds its pairs by
// address and by content.
TEST(AnimSpeedTableCopies, KeepTheirSlotsApart) {
    static const char run[] = "RUN_PLAYER";
    static const char walk[] = "WALK_PLAYER";
    sim::AnimSpeedTable a;
    a.Set("PED", run, 2.0f);
    sim::AnimSpeedTable copy = a;
    copy.Set("PED", run, 3.0f);
    copy.Set("PED", walk, 4.0f);
    EXPECT_EQ(a.Get("PED", "RUN_PLAYER"), 2.0f);
    EXPECT_EQ(a.Find("PED", "WALK_PLAYER"), nullptr);
    EXPECT_EQ(copy.Get("PED", "RUN_PLAYER"), 3.0f);
    EXPECT_EQ(copy.Find("PED", "RUN_PLAYER")->sets, 2u);

    sim::AnimSpeedTable moved = std::move(copy);
    moved.Set("PED", run, 5.0f);
    EXPECT_EQ(moved.Find("PED", "RUN_PLAYER")->sets, 3u);
    EXPECT_EQ(moved.Get("PED", "WALK_PLAYER"), 4.0f);
    copy.Set("PED", run, 6.0f); // NOLINT: a moved-from table is empty and usable
    EXPECT_EQ(copy.entries().size(), 1u);
    EXPECT_EQ(copy.Find("PED", "RUN_PLAYER")->sets, 1u);
    EXPECT_EQ(moved.Get("PED", "RUN_PLAYER"), 5.0f);

    a = moved;
    a.Set("PED", walk, 7.0f);
    EXPECT_EQ(moved.Get("PED", "WALK_PLAYER"), 4.0f);
    EXPECT_EQ(a.Get("PED", "WALK_PLAYER"), 7.0f);
    moved = sim::AnimSpeedTable{};
    EXPECT_TRUE(moved.entries().empty());
    EXPECT_EQ(a.Find("PED", "RUN_PLAYER")->sets, 3u);
}

} // namespace
} // namespace korva_test
