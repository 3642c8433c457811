// OutputFile.cpp - outputs made new and exclusively, renamed into place
// when whole; special files written to as they stand.
//
// Index
//   RandomName, TempName           the temporary file's name
//   Platform: Classify, opens, Sync, Replace
//                                  (POSIX and WebAssembly, then Windows)
//   CreateNew, OpenSpecial         over the platform's opens
//   OutputFile                     Open, Commit, Abandon, Write, CheckPlace
//   SameFile

#ifdef _WIN32
#define _CRT_RAND_S // rand_s, the system's random source
#endif

#include "session/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Node's side of the files: the C library's fstat knows nothing of node's
// standard streams, and its fsync does nothing.
// clang-format off
EM_JS(int, korva_is_open_as, (const char* path, int fd), {
    try {
        var fs = require('fs');
        var a = fs.statSync(UTF8ToString(path));
        var b = fs.fstatSync(fd);
        return a.dev == b.dev && a.ino == b.ino ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
EM_JS(int, korva_sync_file, (int fd), {
    try {
        require('fs').fsyncSync(FS.getStream(fd).nfd);
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// TextFile.cpp's: a pipe or device is told it is no file one can seek in,
// and is written where it stands.
extern "C" void korva_mark_unseekable(int fd);
#endif

namespace sim {

namespace fs = std::filesystem;

namespace {

// Names tried before giving up: a clash is already one in 2^60.
constexpr int kTempNameTries = 16;
// How much of the output's own name the temporary name keeps, so that a
// leftover (after a crash) says what it was, while the name stays short
// enough for any folder that takes the output's.
constexpr std::size_t kTempNameKeptBytes = 64;

// Twelve characters of [a-z0-9] from the system's random source.
std::string RandomName() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12] = {};
#ifdef _WIN32
    for (unsigned char& b : bytes) {
        unsigned int r = 0;
        rand_s(&r);
        b = static_cast<unsigned char>(r);
    }
#else
    if (::getentropy(bytes, sizeof bytes) != 0) {
        // No random source at all: the name is then only unusual, and the
        // exclusive creation still refuses anything already there.
        auto seed = static_cast<unsigned long long>(::getpid()) ^
                    static_cast<unsigned long long>(std::time(nullptr));
        for (unsigned char& b : bytes) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
#endif
    std::string name;
    for (unsigned char b : bytes) {
        name += kChars[b % (sizeof kChars - 1)];
    }
    return name;
}

// ".NAME.xxxxxxxxxxxx.tmp" beside final_path, NAME cut to a few dozen
// bytes (at a character's start, for UTF-8 names).
std::string TempName(const std::string& final_path) {
    fs::path p(final_path);
    std::string base = p.filename().string();
    if (base.size() > kTempNameKeptBytes) {
        std::size_t cut = kTempNameKeptBytes;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        base.resize(cut);
    }
    return (p.parent_path() / ("." + base + "." + RandomName() + ".tmp")).string();
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

enum class PlaceKind { kNone, kPlain, kDirectory, kSpecial, kStandardOutput, kStandardError };

struct Place {
    PlaceKind kind = PlaceKind::kNone;
    std::string final_path; // for a plain file: the one to replace
};

#ifndef _WIN32

//-----------------------------------------------------------------------------
// POSIX and WebAssembly (node's files)
//-----------------------------------------------------------------------------

// Whether path is the file that descriptor fd (standard output or error)
// has open.
bool IsOpenAs(const std::string& path, const struct stat& st, int fd) {
#ifdef __EMSCRIPTEN__
    // The C library knows nothing of node's standard streams: node does.
    (void)st;
    return korva_is_open_as(path.c_str(), fd) == 1;
#else
    (void)path;
    struct stat open {};
    return ::fstat(fd, &open) == 0 && st.st_dev == open.st_dev && st.st_ino == open.st_ino;
#endif
}

// What path is, by the name itself (lstat) and then what a link leads to.
Place Classify(const std::string& path) {
    Place place;
    place.final_path = path;
    if (path == OutputFile::kStandardOutput) {
        place.kind = PlaceKind::kStandardOutput;
        return place;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        place.kind = PlaceKind::kPlain; // not there yet: made new
        return place;
    }
    if (S_ISLNK(st.st_mode)) {
        if (::stat(path.c_str(), &st) != 0) {
            place.kind = PlaceKind::kPlain; // a link to nothing: the link is replaced
            return place;
        }
        if (S_ISREG(st.st_mode)) {
            // A link to a plain file (the user's own): the file it leads to
            // is replaced, the link stays.
            std::error_code ec;
            fs::path target = fs::canonical(path, ec);
            if (!ec) {
                place.final_path = target.string();
            }
        }
    }
    if (S_ISDIR(st.st_mode)) {
        place.kind = PlaceKind::kDirectory;
    } else if (!S_ISREG(st.st_mode)) {
        place.kind = PlaceKind::kSpecial;
    } else if (IsOpenAs(path, st, STDOUT_FILENO)) {
        // The file standard output already goes to (/dev/stdout, or the
        // file the shell sent it to): replacing it would lose what the
        // program prints, so it is written through standard output.
        place.kind = PlaceKind::kStandardOutput;
    } else if (IsOpenAs(path, st, STDERR_FILENO)) {
        place.kind = PlaceKind::kStandardError;
    } else {
        place.kind = PlaceKind::kPlain;
    }
    return place;
}

// A descriptor of a new file at name, created exclusively, never through a
// link; -1 with errno set (EEXIST when the name is taken).
int CreateExclusiveFd(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// A descriptor for writing to a file that is not a plain one, as it stands.
int OpenForWritingFd(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
#ifdef __EMSCRIPTEN__
    if (fd >= 0) {
        korva_mark_unseekable(fd);
    }
#endif
    return fd;
}

// A stream over fd, or nullptr (errno set) with fd closed.
std::FILE* StreamOfFd(int fd) {
    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return f;
}

// Whether the written data reached the disk; errno set if not.
bool Sync(std::FILE* f) {
#ifdef __EMSCRIPTEN__
    // The C library's fsync does nothing under node: node's own does it.
    return korva_sync_file(::fileno(f)) == 1 || (errno = EIO, false);
#else
    return ::fsync(::fileno(f)) == 0;
#endif
}

bool Replace(const std::string& from, const std::string& to, std::string* why) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        *why = ErrnoText(errno);
        return false;
    }
    return true;
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

#else

//-----------------------------------------------------------------------------
// Windows
//-----------------------------------------------------------------------------

Place Classify(const std::string& path) {
    Place place;
    place.final_path = path;
    if (path == OutputFile::kStandardOutput) {
        place.kind = PlaceKind::kStandardOutput;
        return place;
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        place.kind = PlaceKind::kDirectory;
        return place;
    }
    // What the name is, asked of the thing itself: a device (NUL, a
    // console, under Wine /dev/null) or a pipe is no file on a disk.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        place.kind =
            attributes == INVALID_FILE_ATTRIBUTES ? PlaceKind::kPlain : PlaceKind::kSpecial;
        return place;
    }
    DWORD type = GetFileType(h);
    CloseHandle(h);
    place.kind = type == FILE_TYPE_DISK ? PlaceKind::kPlain : PlaceKind::kSpecial;
    return place;
}

// _O_EXCL is CREATE_NEW: it fails on any name already there, a link
// included, and follows none.
int CreateExclusiveFd(const std::string& name) {
    return ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

int OpenForWritingFd(const std::string& path) {
    return ::_open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

std::FILE* StreamOfFd(int fd) {
    std::FILE* f = ::_fdopen(fd, "wb");
    if (f == nullptr) {
        int saved = errno;
        ::_close(fd);
        errno = saved;
    }
    return f;
}

bool Sync(std::FILE* f) {
    return ::_commit(::_fileno(f)) == 0;
}

bool Replace(const std::string& from, const std::string& to, std::string* why) {
    // std::filesystem::rename replaces an existing file on Windows too,
    // where the C library's rename refuses to.
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    return true;
}

void RemoveFile(const std::string& path) {
    ::_unlink(path.c_str());
}

#endif

// A new file at a name nobody can guess, never through a link, never an
// existing name; nullptr with errno set when none can be made.
std::FILE* CreateNew(const std::string& final_path, std::string* temp_path) {
    for (int i = 0; i < kTempNameTries; ++i) {
        std::string name = TempName(final_path);
        int fd = CreateExclusiveFd(name);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return nullptr;
        }
        std::FILE* f = StreamOfFd(fd);
        if (f == nullptr) {
            int saved = errno;
            RemoveFile(name);
            errno = saved;
            return nullptr;
        }
        *temp_path = name;
        return f;
    }
    errno = EEXIST;
    return nullptr;
}

// A file that is not a plain one (a terminal, a pipe, a device), written to
// as it stands; nullptr with errno set.
std::FILE* OpenSpecial(const std::string& path) {
    int fd = OpenForWritingFd(path);
    return fd < 0 ? nullptr : StreamOfFd(fd);
}

} // namespace

//-----------------------------------------------------------------------------
// OutputFile
//-----------------------------------------------------------------------------

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
    Abandon();
}

bool OutputFile::Open(std::string* error) {
    Abandon();
    Place place = Classify(path_);
    final_ = place.final_path;
    switch (place.kind) {
    case PlaceKind::kDirectory:
        *error = "cannot write " + path_ + ": it is a directory";
        return false;
    case PlaceKind::kStandardOutput:
    case PlaceKind::kStandardError:
        kind_ = Kind::kStream;
        file_ = place.kind == PlaceKind::kStandardOutput ? stdout : stderr;
#ifdef _WIN32
        // The bytes as written: a console stream's text mode would make
        // every line end in \r\n.
        std::fflush(file_);
        stream_mode_ = ::_setmode(::_fileno(file_), _O_BINARY);
#endif
        return true;
    case PlaceKind::kSpecial:
        kind_ = Kind::kSpecial;
        file_ = OpenSpecial(path_);
        break;
    case PlaceKind::kNone:
    case PlaceKind::kPlain:
        kind_ = Kind::kPlain;
        file_ = CreateNew(final_, &temp_);
        break;
    }
    if (file_ == nullptr) {
        *error = "cannot write " + path_ + ": " + ErrnoText(errno);
        return false;
    }
    return true;
}

void OutputFile::GiveBackStream() {
#ifdef _WIN32
    if (stream_mode_ != -1) {
        ::_setmode(::_fileno(file_), stream_mode_);
        stream_mode_ = -1;
    }
#endif
    file_ = nullptr; // the program's own: it stays open
}

bool OutputFile::Commit(std::string* error) {
    if (file_ == nullptr) {
        *error = "cannot write " + path_ + ": it was never opened";
        return false;
    }
    errno = 0;
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (ok && kind_ == Kind::kPlain) {
        ok = Sync(file_);
    }
    int saved = errno;
    if (kind_ == Kind::kStream) {
        GiveBackStream();
    } else {
        ok = std::fclose(file_) == 0 && ok;
        if (saved == 0) {
            saved = errno;
        }
        file_ = nullptr;
    }
    std::string why;
    if (!ok) {
        why = saved != 0 ? ErrnoText(saved) : "not all of it reached the file";
    } else if (kind_ == Kind::kPlain && !Replace(temp_, final_, &why)) {
        ok = false;
    }
    if (!ok) {
        if (kind_ == Kind::kPlain) {
            RemoveFile(temp_);
        }
        temp_.clear();
        *error = "cannot write " + path_ + ": " + why;
        return false;
    }
    temp_.clear();
    return true;
}

void OutputFile::Abandon() {
    if (file_ != nullptr) {
        if (kind_ == Kind::kStream) {
            std::fflush(file_);
            GiveBackStream();
        } else {
            std::fclose(file_);
        }
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        RemoveFile(temp_);
        temp_.clear();
    }
}

bool OutputFile::Write(const std::string& path, std::string_view text, std::string* error) {
    OutputFile out(path);
    if (!out.Open(error)) {
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), out.file());
    return out.Commit(error);
}

bool OutputFile::CheckPlace(const std::string& path, std::string* error) {
    Place place = Classify(path);
    if (place.kind == PlaceKind::kDirectory) {
        *error = "cannot write " + path + ": it is a directory";
        return false;
    }
    if (place.kind != PlaceKind::kPlain && place.kind != PlaceKind::kNone) {
        return true; // written to as it stands, when the run starts
    }
    std::string temp;
    std::FILE* f = CreateNew(place.final_path, &temp);
    if (f == nullptr) {
        *error = "cannot write " + path + ": " + ErrnoText(errno);
        return false;
    }
    std::fclose(f);
    RemoveFile(temp);
    return true;
}

//-----------------------------------------------------------------------------
// SameFile
//-----------------------------------------------------------------------------

namespace {

// A path made absolute and free of links as far as it exists, in the form
// the file system compares names (Windows ignores case).
std::string PlaceOf(const std::string& name) {
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    if (ec) {
        p = name;
    }
    fs::path canonical = fs::weakly_canonical(p, ec);
    std::string text = (ec ? p.lexically_normal() : canonical).string();
#ifdef _WIN32
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
#endif
    return text;
}

} // namespace

bool SameFile(const std::string& a, const std::string& b) {
    if (a == OutputFile::kStandardOutput || b == OutputFile::kStandardOutput) {
        return a == b;
    }
    std::error_code ec_a;
    std::error_code ec_b;
    bool a_there = fs::exists(a, ec_a);
    bool b_there = fs::exists(b, ec_b);
    if (a_there && b_there) {
        std::error_code ec;
        bool same = fs::equivalent(a, b, ec);
        return !ec && same;
    }
    if (a_there != b_there) {
        return false;
    }
    return PlaceOf(a) == PlaceOf(b);
}

} // namespace sim
