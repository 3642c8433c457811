#include "session/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// clang-format off
EM_JS(void, korva_mark_unseekable, (int fd), {
    var stream = FS.getStream(fd);
    if (stream && typeof stream.nfd == 'number' && !require('fs').fstatSync(stream.nfd).isFile()) {
        stream.seekable = false;
    }
});
// clang-format on
#endif

namespace sim {

std::string SizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) {
        return std::to_string(bytes >> 10) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

namespace {

// Standard input, as an input's name.
constexpr const char* kStandardInput = "-";

#ifdef __EMSCRIPTEN__
// Node's files, as the C library sees them, are all files one can seek in,
// and a read of a pipe (/dev/stdin, a FIFO) at a position fails: such a
// stream is told that it is none, and is read where it stands.
void MarkUnseekable(std::FILE* f) {
    korva_mark_unseekable(fileno(f));
}
#endif

} // namespace

std::string TooLargeText(std::size_t max_bytes, const std::string& what) {
    return "larger than " + SizeText(max_bytes) + ", the most " + what + " may hold";
}

TextFileRead ReadTextFile(const std::string& path, std::size_t max_bytes, const std::string& what) {
    TextFileRead out;
    const bool standard_input = path == kStandardInput;
    const std::string too_large = TooLargeText(max_bytes, what);
    std::error_code ec;
    std::filesystem::file_status status =
        standard_input ? std::filesystem::file_status() : std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        out.error = "is a directory, not " + what;
        return out;
    }
    if (std::filesystem::is_regular_file(status) &&
        std::filesystem::file_size(path, ec) > max_bytes && !ec) {
        out.error = too_large;
        return out;
    }
    std::FILE* f = standard_input ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        out.error = std::string("cannot open: ") + std::strerror(errno);
        return out;
    }
#ifdef __EMSCRIPTEN__
    MarkUnseekable(f);
#endif
#ifdef _WIN32
    if (standard_input) {
        ::_setmode(::_fileno(f), _O_BINARY); // the bytes as they are, no text mode
    }
#endif
    // In pieces, never past one byte more than the bound: a device or a pipe
    // without an end is given up on as soon as it has said too much.
    char piece[64 * 1024];
    bool over = false;
    bool failed = false;
    int read_errno = 0;
    for (;;) {
        std::size_t want = std::min(sizeof piece, max_bytes - out.text.size() + 1);
        std::size_t n = std::fread(piece, 1, want, f);
        if (out.text.size() + n > max_bytes) {
            over = true;
            break;
        }
        out.text.append(piece, n);
        if (n < want) {
            read_errno = errno;
            failed = std::ferror(f) != 0;
            break;
        }
    }
    if (!standard_input) {
        std::fclose(f);
    }
    if (over || failed) {
        out.text.clear();
        out.error = over ? too_large : std::string("cannot read: ") + std::strerror(read_errno);
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace sim
