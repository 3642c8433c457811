// OutputFile.h - a file that appears whole or not at all.
//
// A report or a trace is written under a temporary name beside its final
// one and renamed into place only once it is complete, so a run that stops
// on bad input or a failure never leaves half a file where a reader would
// take it for a whole one.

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

  private:
    std::string path_;
    std::string temp_;
    bool committed_ = false;
};

} // namespace sim
