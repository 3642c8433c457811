#include "session/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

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

std::string TooLargeText(std::size_t max_bytes, const std::string& what) {
    return "larger than " + SizeText(max_bytes) + ", the most " + what + " may hold";
}

TextFileRead ReadTextFile(const std::string& path, std::size_t max_bytes, const std::string& what) {
    TextFileRead out;
    const std::string too_large = TooLargeText(max_bytes, what);
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        out.error = "is a directory, not " + what;
        return out;
    }
    if (std::filesystem::is_regular_file(status) &&
        std::filesystem::file_size(path, ec) > max_bytes && !ec) {
        out.error = too_large;
        return out;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        out.error = std::string("cannot open: ") + std::strerror(errno);
        return out;
    }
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
    std::fclose(f);
    if (over || failed) {
        out.text.clear();
        out.error = over ? too_large : std::string("cannot read: ") + std::strerror(read_errno);
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace sim
