// TraceDiff.h - two call traces compared call by call (korva-sim diff).
//
// Two builds that behave the same write the same trace, byte for byte, so
// a byte compare says whether they differ; this says how, as a person wants
// to read it: the first call that differs, with its number, its frame and
// game time, the two calls one above the other with the differing argument,
// result or out value marked, and the few calls before it that both share.
// A header of another form (format, version) is named as such. A file that
// is no call trace is bad input, named with its line.
//
// The traces are read line by line, never whole: a long session's trace
// runs to hundreds of megabytes. Every line of both is checked as JSON,
// nested at most kMaxTraceDepth deep, before anything else reads it: a line
// both traces hold alike is no more a call for that, and every walk of a
// value afterwards (comparing, printing) stays within the depth.

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

struct TraceDiff {
    // 0: the same; 1: they differ; 2: one of them is no call trace or
    // cannot be read.
    int status = 2;
    std::string text;  // what to print on stdout (status 0 and 1)
    std::string error; // what to print on stderr (status 2)
};

// A line longer than this is no trace's: the longest call the plug-in makes
// writes a few hundred bytes.
constexpr std::size_t kMaxTraceLineBytes = std::size_t{1} << 20;
// A trace's lines nest three levels deep (the call, its arguments, a value);
// a line nested deeper than this is no trace's.
constexpr std::size_t kMaxTraceDepth = 64;
// The shared calls shown before the first difference.
constexpr std::size_t kTraceDiffContext = 3;

TraceDiff DiffTraceFiles(const std::string& a_path, const std::string& b_path);
// The same for two traces' texts, named a_name and b_name in what it says
// (the fuzzer's way in).
TraceDiff DiffTraceTexts(std::string_view a, const std::string& a_name, std::string_view b,
                         const std::string& b_name);

} // namespace sim
