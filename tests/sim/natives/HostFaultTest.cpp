// Calls the host cannot make sense of: the run stops with a message naming
// the call, the faulting call stays in the trace, the script never runs
// again, and nothing is left behind (no memory owned by the dropped script
// stack, no write through a null cell).

#include "support/HostFixture.h"

#include "host/ScriptNatives.h"

namespace korva_test {
namespace {

int g_after_fault = 0;

void UnknownHandle() {
    Wait(0);
    IsCharOnFire(0xDEADu);
    g_after_fault = 1;
    for (;;) {
        Wait(0);
    }
}

void NullArmourCell() {
    Wait(0);
    GetCharArmour(sim::kFirstCharHandle, nullptr);
    g_after_fault = 1;
    for (;;) {
        Wait(0);
    }
}

void NullHandleCell() {
    Wait(0);
    DeleteChar(nullptr);
    g_after_fault = 1;
    for (;;) {
        Wait(0);
    }
}

struct FaultCase {
    const char* name;
    void (*entry)();
    const char* fn;
    const char* message;
};

void PrintTo(const FaultCase& fc, std::ostream* os) {
    *os << fc.name;
}

class HostFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HostFault, StopsTheRunAndKeepsTheCall) {
    const FaultCase& fc = GetParam();
    g_after_fault = 0;
    sim::HostOptions options;
    options.trace_in_memory = true;
    sim::Host host(options);
    host.UseEntry(fc.entry);
    EXPECT_FALSE(host.RunFrames(5));
    EXPECT_NE(host.fault().find(fc.message), std::string::npos) << host.fault();
    EXPECT_EQ(g_after_fault, 0) << "the script ran on after the fault";
    std::vector<std::string> lines = host.trace().Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(std::string("\"fn\":\"") + fc.fn + "\""), std::string::npos)
        << lines.back();
    // Nothing runs any more.
    std::size_t n = lines.size();
    EXPECT_FALSE(host.RunFrames(5));
    EXPECT_EQ(host.trace().Lines().size(), n);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HostFault,
    ::testing::Values(FaultCase{"UnknownHandle", UnknownHandle, "IsCharOnFire",
                                "IsCharOnFire: unknown character handle 57005"},
                      FaultCase{"NullArmourCell", NullArmourCell, "GetCharArmour",
                                "GetCharArmour: null output cell"},
                      FaultCase{"NullHandleCell", NullHandleCell, "DeleteChar",
                                "DeleteChar: null output cell"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A native called by the host's own code, outside the script, with a null
// cell: a fault, not a write through the null pointer.
TEST(HostFaultOutsideScript, NullCellIsAFaultNotACrash) {
    sim::Host host;
    std::uint32_t armour = 7;
    GetCharArmour(sim::kFirstCharHandle, &armour);
    EXPECT_NE(host.fault().find("called from outside the script"), std::string::npos);
    GetCharArmour(sim::kFirstCharHandle, nullptr);
    float z = 0.0f;
    GetGroundZFor3DCoord(0.0f, 0.0f, 10.0f, nullptr);
    GetGroundZFor3DCoord(0.0f, 0.0f, 10.0f, &z);
    DeleteChar(nullptr);
    EXPECT_FALSE(host.ok());
}

// One host answers the module's natives; a second one made while it lives
// would silently take them over, so it stops the program in every build.
TEST(HostFaultDeathTest, ASecondLiveHostStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sim::Host first;
    EXPECT_DEATH(sim::Host{}, "invariant broken: one live host per process");
}

} // namespace
} // namespace korva_test
