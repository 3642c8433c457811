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
