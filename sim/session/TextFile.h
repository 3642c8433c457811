// TextFile.h - reading a whole input file with a bound on its size.
//
// An input the user names may be anything the file system holds: a file
// far larger than any scenario, a device such as /dev/zero that never ends,
// a pipe that keeps writing, a directory. Each is refused for what it is,
// and no more than the bound is ever read.

#pragma once

#include <cstddef>
#include <string>

namespace sim {

struct TextFileRead {
    bool ok = false;
    std::string text;
    std::string error; // when not ok: "is a directory ...", "cannot open: ..."
};

// The file's text when it holds at most max_bytes; what it is otherwise.
// "-" is standard input.
// what names the kind of file in errors: "a scenario file".
TextFileRead ReadTextFile(const std::string& path, std::size_t max_bytes, const std::string& what);

// Why a file larger than max_bytes is refused: "larger than 4 MiB, the most
// a scenario file may hold".
std::string TooLargeText(std::size_t max_bytes, const std::string& what);

// "4 MiB", "512 KiB", "100 bytes": a size as a person reads it.
std::string SizeText(std::size_t bytes);

} // namespace sim
