#include "session/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace sim {

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), temp_(path_ + ".tmp." + std::to_string(::getpid())) {}

OutputFile::~OutputFile() {
    if (!committed_) {
        std::remove(temp_.c_str());
    }
}

bool OutputFile::Commit(std::string* error) {
    // std::filesystem::rename replaces an existing file on Windows too,
    // where the C library's rename refuses to.
    std::error_code ec;
    std::filesystem::rename(temp_, path_, ec);
    if (ec) {
        *error = "cannot write " + path_ + ": " + ec.message();
        return false;
    }
    committed_ = true;
    return true;
}

bool OutputFile::Write(const std::string& path, std::string_view text, std::string* error) {
    OutputFile out(path);
    std::FILE* f = std::fopen(out.temp_path().c_str(), "wb");
    if (f == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        *error = "cannot write " + path + ": the disk refused the data";
        return false;
    }
    return out.Commit(error);
}

bool OutputFile::CheckPlace(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_symlink(status)) {
        status = fs::status(path, ec);
    }
    if (fs::is_directory(status)) {
        *error = "cannot write " + path + ": it is a directory";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        *error = "cannot write " + path +
                 ": it is no plain file, and an output is written beside it and renamed over it";
        return false;
    }
    OutputFile probe(path);
    std::FILE* f = std::fopen(probe.temp_path().c_str(), "wb");
    if (f == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    return true; // the probe removes its file
}

namespace {

// A path made absolute and free of links as far as it exists, in the form
// the file system compares names (Windows ignores case).
std::string PlaceOf(const std::string& name) {
    namespace fs = std::filesystem;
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
    namespace fs = std::filesystem;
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
