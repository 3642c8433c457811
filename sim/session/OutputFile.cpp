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

} // namespace sim
