// OutputFile.h - a file that appears whole or not at all.
//
// A report or a trace is written to a new file of its own beside its final
// name and renamed into place only once all of it was written and synced,
// so a run that stops on bad input, a failure or an interrupt never leaves
// half a file where a reader would take it for a whole one, and an earlier
// output stays as it was.
//
// The temporary file is made new and exclusively, under a name nobody can
// guess: a link or a file planted beside the output is never followed,
// never truncated, never reused. An output that is no plain file (standard
// output, "-", a terminal, a pipe, /dev/null, a device) is written to as it
// stands and never replaced: a rename would put a plain file in its place.
//
// The rename replaces whatever the final name held, so the programs check
// their outputs before a run: CheckPlace, and SameFile against every input
// and every other output.

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace sim {

class OutputFile {
  public:
    // Standard output, as an output's name.
    static constexpr const char* kStandardOutput = "-";

    explicit OutputFile(std::string path);
    ~OutputFile(); // abandons the output unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }

    // Makes the temporary file, or opens the special file the output is.
    // False, with the reason, if it cannot.
    bool Open(std::string* error);
    // Where to write, once open.
    std::FILE* file() const { return file_; }

    // Flushes, syncs and closes what was written, and puts a plain file in
    // place. False, with the reason, if any of it failed: then the
    // temporary file is gone and the earlier output left as it was.
    bool Commit(std::string* error);
    // Drops what was written: the temporary file goes, nothing is renamed.
    void Abandon();

    // Writes text to path in one go.
    static bool Write(const std::string& path, std::string_view text, std::string* error);

    // Whether an output can be put at path: not a directory, and, for a
    // plain file, in a folder where a file can be made. False, with the
    // reason, if not. Leaves nothing behind, opens no special file.
    static bool CheckPlace(const std::string& path, std::string* error);

  private:
    void GiveBackStream(); // flushed: the stream back as it was, still open
    enum class Kind {
        kPlain,   // a temporary file, renamed over final_ when whole
        kSpecial, // opened and written as it stands
        kStream,  // standard output or error, which the program keeps open
    };
    std::string path_;
    Kind kind_ = Kind::kPlain;
    std::string final_; // the plain file to replace: path_, or where its link leads
    std::string temp_;
    std::FILE* file_ = nullptr;
#ifdef _WIN32
    int stream_mode_ = -1; // a stream's own mode, given back once written
#endif
};

// Whether two names come to one file: the same name, or another through a
// link (symbolic or hard), or, for names of files not there yet, the same
// place once the links of the folders on the way are followed.
bool SameFile(const std::string& a, const std::string& b);

} // namespace sim
