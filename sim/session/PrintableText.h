// PrintableText.h - text from a file made safe to print on a terminal.
//
// A scenario's name, a member it misspells or a line of a trace is the
// file's to choose, and a terminal acts on the control characters in what
// it is shown: an escape sequence sets its title or clears its screen, a
// carriage return writes over the line, a NUL ends the text a C function
// prints. Everything korva-sim prints that came from a file passes through
// here, so that each such character shows as what it is, \u001b, and acts
// on nothing.

#pragma once

#include <string>
#include <string_view>

namespace sim {

// The text with every control character written as \u00XX: C0 (U+0000 to
// U+001F), DEL and C1 (U+0080 to U+009F, which some terminals read as
// escapes of their own). A line break is kept when keep_newlines is given,
// for text of several lines; everything else is left as it stands.
std::string Printable(std::string_view text, bool keep_newlines = false);

} // namespace sim
