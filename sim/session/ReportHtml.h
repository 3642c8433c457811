// ReportHtml.h - a session as a page a person would rather look at than
// read: a top-down map of the blasts around the player, the squad and the
// rocket's line, and charts of korva and the wanted level over game time
// with every ability's use marked. The page is one self-contained file:
// inline SVG, CSS and a little script, nothing fetched.

#pragma once

#include "korva/AbilityCatalogue.h"
#include "session/Scenario.h"
#include "session/SessionRun.h"

#include <string>

namespace sim {

// text is the timeline and summary as printed, shown at the foot.
std::string ReportHtml(const Scenario& scenario, const RunResult& run, const std::string& text);

} // namespace sim
