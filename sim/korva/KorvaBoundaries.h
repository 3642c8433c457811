// KorvaBoundaries.h - the values where the plug-in's own tests of the host's
// answers turn: the prices it compares korva with, the states its key test
// reads as held or not, the thresholds its timers are compared with. A chaos
// host draws its answers at and around them (natives/ChaosAnswers.h), and
// the plug-in fuzzer's answers pick among them (fuzz/FuzzAnswers.cpp), from
// this one table.

#pragma once

#include "natives/ChaosAnswers.h"

namespace sim {

const ChaosValues& KorvaBoundaries();

} // namespace sim
