// ScenarioWriter.h - a scenario written out as a scenario file.
//
// What a program builds (a session recorded as it is played, say) can be
// saved, shared and played again with korva-sim. The text is laid out as
// the examples in scenarios/ are, one event a line, and reads back
// (ParseScenario) to the same Scenario, but for what a file does not hold:
// the file's own name and the events' lines. Members that hold their
// default are left out. Numbers are written in the fewest digits that read
// back to the same value.
//
// A scenario that CheckScenario finds at fault is written as it is, and
// the reader refuses the file for the same fault.

#pragma once

#include "session/Scenario.h"

#include <cstddef>
#include <string>

namespace sim {

std::string WriteScenario(const Scenario& scenario);

// One event as WriteScenario writes its line, without the indent and the
// comma that part it from the one before (kEventLineExtraBytes).
std::string WriteEventLine(const ScenarioEvent& event);
constexpr std::size_t kEventLineExtraBytes = 6; // ",\n    "

} // namespace sim
