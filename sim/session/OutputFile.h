// OutputFile.h - a file that appears whole or not at all.
//
// A report or a trace is written under a temporary name beside its final
// one and renamed into place only once it is complete, so a run that stops
// on bad input or a failure never leaves half a file where a reader would
// take it for a whole one.
//
// The rename replaces whatever the final name held, so the programs check
// their outputs' places before a run: CheckPlace, and SameFile against
// every input and every other output.

#pragma once

#include <string>
#include <string_view>

namespace sim {

class OutputFile {
  public:
    explicit OutputFile(std::string path);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    // Where to write meanwhile: beside the final file, so the rename stays
    // on one file system.
    const std::string& temp_path() const { return temp_; }

    // Renames the temporary file into place; false, with the reason, if it
    // cannot.
    bool Commit(std::string* error);

    // Writes text to path in one go through a temporary file.
    static bool Write(const std::string& path, std::string_view text, std::string* error);

    // Whether a file can be put in place at path: not a directory, not a
    // device, pipe or other thing that is no plain file (the rename would
    // put a plain file in its place), and in a folder where a file can be
    // made. False, with the reason, if not. Leaves nothing behind.
    static bool CheckPlace(const std::string& path, std::string* error);

  private:
    std::string path_;
    std::string temp_;
    bool committed_ = false;
};

// Whether two names come to one file: the same name, or another through a
// link (symbolic or hard), or, for names of files not there yet, the same
// place once the links of the folders on the way are followed.
bool SameFile(const std::string& a, const std::string& b);

} // namespace sim
