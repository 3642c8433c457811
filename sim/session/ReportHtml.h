// ReportHtml.h - a session as a page a person would rather look at than
// read: a top-down map of the blasts around the player, the characters
// with a blip and the shots' lines, and charts of the armour and the wanted
// level over game time with every use of the plug-in's story marked. The
// words, figures and colours of what the plug-in did are its story's
// (SessionStory.h). The page is one self-contained file: inline SVG, CSS
// and a little script, nothing fetched.

#pragma once

#include "session/Scenario.h"
#include "session/SessionRun.h"

#include <string>

namespace sim {

// text is the timeline and summary as printed, shown at the foot.
std::string ReportHtml(const Scenario& scenario, const RunResult& run, const std::string& text);

// Text made safe to stand in HTML, for a story's own table.
std::string HtmlEscaped(const std::string& text);

} // namespace sim
