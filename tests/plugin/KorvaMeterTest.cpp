// The korva meter's operations, each called straight from a script in the
// stand-in host: the module is loaded as usual, and instead of its main the
// host runs a small script that sets the player globals and calls
// HasKorva, SpendKorva or GrantKorva of that same loaded module. The trace
// and the world say what each call did.

#include "support/HostFixture.h"

#include "host/ScriptNatives.h"

#include <dlfcn.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace korva_test {
namespace {

constexpr std::uint32_t kPlayerChar = sim::kFirstCharHandle;
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The meter's procedures and the player globals of the loaded module.
struct Meter {
    bool (*has)(std::uint32_t) = nullptr;
    void (*spend)(std::uint32_t) = nullptr;
    void (*grant)(std::int32_t) = nullptr;
    std::int32_t* player_index = nullptr;
    std::uint32_t* player_char = nullptr;
};

Meter g_meter;
std::function<void()> g_body;

// The script: the frame loop would have set the globals; then the body, then
// frames for ever.
void MeterScript() {
    *g_meter.player_index = 0;
    *g_meter.player_char = kPlayerChar;
    g_body();
    for (;;) {
        Wait(0);
    }
}

class KorvaMeterTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        // The module the host has just loaded; this handle only borrows it.
        void* module = dlopen(KORVA_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr) << dlerror();
        g_meter.has = reinterpret_cast<bool (*)(std::uint32_t)>(dlsym(module, "_Z8HasKorvaj"));
        g_meter.spend = reinterpret_cast<void (*)(std::uint32_t)>(dlsym(module, "_Z10SpendKorvaj"));
        g_meter.grant = reinterpret_cast<void (*)(std::int32_t)>(dlsym(module, "_Z10GrantKorvai"));
        g_meter.player_index = static_cast<std::int32_t*>(dlsym(module, "PlayerIndex"));
        g_meter.player_char = static_cast<std::uint32_t*>(dlsym(module, "PlayerChar"));
        dlclose(module);
        ASSERT_NE(g_meter.has, nullptr);
        ASSERT_NE(g_meter.spend, nullptr);
        ASSERT_NE(g_meter.grant, nullptr);
        ASSERT_NE(g_meter.player_index, nullptr);
        ASSERT_NE(g_meter.player_char, nullptr);
        host().UseEntry(&MeterScript);
    }

    void TearDown() override { g_body = nullptr; }

    // Runs body in the script with the given armour and maximum; the calls
    // it made (everything before the script's first Wait).
    std::vector<Call> Run(std::uint32_t armour, std::int32_t max, std::function<void()> body) {
        world().player_char().armour = armour;
        world().player.max_armour = max;
        g_body = std::move(body);
        RunUntil(1);
        std::vector<Call> calls;
        for (Call& c : Calls()) {
            if (c.fn == "Wait") {
                break;
            }
            calls.push_back(std::move(c));
        }
        return calls;
    }

    static std::vector<std::string> Lines(const std::vector<Call>& calls) {
        std::vector<std::string> out;
        for (const Call& c : calls) {
            out.push_back(c.line.substr(c.line.find(",\"fn\":") + 1));
        }
        return out;
    }
};

std::string ReadArmour(std::uint32_t armour) {
    return R"("fn":"GetCharArmour","args":[4097],"out":[)" + std::to_string(armour) + "]}";
}
std::string ReadMax(std::int32_t max) {
    return R"("fn":"GetPlayerMaxArmour","args":[0],"out":[)" + std::to_string(max) + "]}";
}
std::string Add(std::int32_t delta) {
    return R"("fn":"AddArmourToChar","args":[4097,)" + std::to_string(delta) + "]}";
}
const std::string kShort =
    R"("fn":"PrintStringWithLiteralStringNow","args":["STRING","You do not have enough korva!",1000,0]})";

//-----------------------------------------------------------------------------
// HasKorva
//-----------------------------------------------------------------------------

struct HasCase {
    const char* name;
    std::uint32_t armour;
    std::uint32_t cost;
    bool has;
};

class HasKorvaTest : public KorvaMeterTest, public ::testing::WithParamInterface<HasCase> {};

TEST_P(HasKorvaTest, TrueWhenTheCostIsAtMostTheArmourElseSaysSo) {
    const HasCase& c = GetParam();
    bool result = !c.has;
    auto calls = Run(c.armour, 100, [&] { result = g_meter.has(c.cost); });
    EXPECT_EQ(result, c.has);
    std::vector<std::string> expected = {ReadArmour(c.armour)};
    if (!c.has) {
        expected.push_back(kShort);
    }
    EXPECT_EQ(Lines(calls), expected);
    EXPECT_EQ(world().player_char().armour, c.armour);
    EXPECT_EQ(world().texts.size(), c.has ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HasKorvaTest,
    ::testing::Values(HasCase{"Equal", 25, 25, true}, HasCase{"OneShort", 24, 25, false},
                      HasCase{"Plenty", 100, 25, true}, HasCase{"CostZeroEmpty", 0, 0, true},
                      // Unsigned both ways: a large armour is not negative,
                      // and a large cost is not negative either.
                      HasCase{"ArmourTopBit", 0x80000000u, 100, true},
                      HasCase{"CostTopBit", 100, 0x80000000u, false},
                      HasCase{"CostMax", 0xFFFFFFFEu, 0xFFFFFFFFu, false},
                      HasCase{"BothMax", 0xFFFFFFFFu, 0xFFFFFFFFu, true}),
    [](const ::testing::TestParamInfo<HasCase>& info) { return info.param.name; });

TEST_F(KorvaMeterTest, EveryShortTestShowsTheMessageAnew) {
    int trues = 0;
    auto calls = Run(10, 100, [&] {
        trues += g_meter.has(11);
        trues += g_meter.has(10);
        trues += g_meter.has(12);
    });
    EXPECT_EQ(trues, 1);
    EXPECT_EQ(Lines(calls), (std::vector<std::string>{ReadArmour(10), kShort, ReadArmour(10),
                                                      ReadArmour(10), kShort}));
    ASSERT_EQ(world().texts.size(), 2u);
    EXPECT_EQ(world().texts[1].duration_ms, 1000u);
    EXPECT_EQ(world().texts[1].key, "STRING");
}

//-----------------------------------------------------------------------------
// SpendKorva
//-----------------------------------------------------------------------------

struct SpendCase {
    const char* name;
    std::uint32_t armour;
    std::int32_t max;
    std::uint32_t cost;
    std::vector<std::int32_t> additions; // empty: korva short, nothing done
    std::uint32_t armour_after;          // as the world keeps it
};

class SpendKorvaTest : public KorvaMeterTest, public ::testing::WithParamInterface<SpendCase> {};

TEST_P(SpendKorvaTest, EmptiesTheMeterThenAddsWhatIsLeft) {
    const SpendCase& c = GetParam();
    auto calls = Run(c.armour, c.max, [&] { g_meter.spend(c.cost); });
    std::vector<std::string> expected = {ReadArmour(c.armour)};
    if (!c.additions.empty()) {
        expected.push_back(ReadMax(c.max));
        for (std::int32_t a : c.additions) {
            expected.push_back(Add(a));
        }
    }
    EXPECT_EQ(Lines(calls), expected);
    EXPECT_EQ(world().player_char().armour, c.armour_after);
    EXPECT_TRUE(world().texts.empty()) << "a short spend is silent";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpendKorvaTest,
    ::testing::Values(SpendCase{"EqualLeavesZero", 25, 100, 25, {-100, 0}, 0},
                      SpendCase{"OneShortDoesNothing", 24, 100, 25, {}, 24},
                      SpendCase{"Some", 80, 100, 25, {-100, 55}, 55},
                      // A cost of 0 still makes both additions.
                      SpendCase{"CostZero", 40, 100, 0, {-100, 40}, 40},
                      SpendCase{"CostZeroEmpty", 0, 100, 0, {-100, 0}, 0},
                      // The negation of the most negative maximum is itself.
                      SpendCase{"MaxMostNegative", 10, kIntMin, 3, {kIntMin, 7}, 0},
                      SpendCase{"MaxNegative", 10, -5, 3, {5, 7}, 0},
                      SpendCase{"MaxLargest", 10, kIntMax, 3, {-kIntMax, 7}, 7},
                      // Unsigned: a cost with the top bit set is more than a small armour.
                      SpendCase{"CostTopBit", 100, 100, 0x80000000u, {}, 100},
                      // Armour far above the maximum: the world caps every addition at the
                      // maximum, so emptying does not reach zero.
                      SpendCase{"ArmourTopBit", 0x80000000u, 100, 1, {-100, kIntMax}, 100}),
    [](const ::testing::TestParamInfo<SpendCase>& info) { return info.param.name; });

//-----------------------------------------------------------------------------
// GrantKorva
//-----------------------------------------------------------------------------

struct GrantCase {
    const char* name;
    std::uint32_t armour;
    std::int32_t max;
    std::int32_t amount;
    std::vector<std::int32_t> additions; // empty: no grant
    std::uint32_t armour_after;
};

class GrantKorvaTest : public KorvaMeterTest, public ::testing::WithParamInterface<GrantCase> {};

TEST_P(GrantKorvaTest, ReadsTheMaximumFirstAndGrantsOnlyBelowIt) {
    const GrantCase& c = GetParam();
    auto calls = Run(c.armour, c.max, [&] { g_meter.grant(c.amount); });
    std::vector<std::string> expected = {ReadMax(c.max), ReadArmour(c.armour)};
    for (std::int32_t a : c.additions) {
        expected.push_back(Add(a));
    }
    EXPECT_EQ(Lines(calls), expected);
    EXPECT_EQ(world().player_char().armour, c.armour_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrantKorvaTest,
    ::testing::Values(
        // One below the maximum: the maximum plus n - 1 is asked for, and
        // the world keeps the maximum.
        GrantCase{"OneBelowMax", 99, 100, 5, {-100, 104}, 100},
        GrantCase{"FromEmpty", 0, 100, 3, {-100, 3}, 3}, GrantCase{"AtMax", 100, 100, 3, {}, 100},
        GrantCase{"AboveMax", 101, 100, 3, {}, 101}, GrantCase{"NegativeMax", 0, -1, 3, {}, 0},
        GrantCase{"MostNegativeMax", 0, kIntMin, 3, {}, 0}, GrantCase{"ZeroMax", 0, 0, 3, {}, 0},
        // Signed maximum against unsigned armour, exactly: an armour with
        // the top bit set is above any maximum.
        GrantCase{"ArmourTopBit", 0x80000000u, 100, 3, {}, 0x80000000u},
        GrantCase{"ArmourAllOnesMaxLargest", 0xFFFFFFFFu, kIntMax, 3, {}, 0xFFFFFFFFu},
        GrantCase{
            "ArmourJustBelowLargestMax", 0x7FFFFFFEu, kIntMax, 1, {-kIntMax, kIntMax}, 0x7FFFFFFFu},
        // The sum is not capped, and wraps as a 32-bit cell.
        GrantCase{"SumWraps", 0x7FFFFFFEu, kIntMax, 5, {-kIntMax, kIntMin + 3}, 0},
        GrantCase{"NegativeAmount", 50, 100, -3, {-100, 47}, 47}),
    [](const ::testing::TestParamInfo<GrantCase>& info) { return info.param.name; });

TEST_F(KorvaMeterTest, NoOperationWaits) {
    Run(50, 100, [] {
        g_meter.has(10);
        g_meter.spend(10);
        g_meter.grant(5);
        g_meter.has(1000);
        g_meter.spend(1000);
    });
    // All of them in the script's first run, at 0 ms, before its Wait.
    std::vector<Call> at_start;
    for (Call& c : Calls()) {
        if (c.t == 0) {
            at_start.push_back(std::move(c));
        }
    }
    // 1 + 4 + 4 + 2 + 1 calls, then the Wait.
    ASSERT_EQ(at_start.size(), 13u);
    EXPECT_EQ(Count(at_start, "Wait"), 1u);
    EXPECT_EQ(at_start.back().fn, "Wait");
    EXPECT_EQ(world().player_char().armour, 45u);
}

} // namespace
} // namespace korva_test
