// The invariants of identity and memory stop the program in every build:
// this file is compiled as a release build would be (NDEBUG), so a check
// that fell back to assert would pass through here and fail the test.
#ifndef NDEBUG
#define NDEBUG
#endif
#include "engine/Invariant.h"

#include <gtest/gtest.h>

namespace {

int Broken(int value) {
    KORVA_INVARIANT(value > 0, "the value is positive");
    return value;
}

TEST(Invariant, AHeldInvariantCostsNothingButTheTest) {
    EXPECT_EQ(Broken(3), 3);
}

TEST(InvariantDeathTest, ABrokenInvariantIsNamedAndStopsTheProgramWithNdebugSet) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Broken(0), "invariant broken: the value is positive");
}

} // namespace
