// TempDir.h - a directory of its own for each test, removed afterwards.

#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace korva_test {

// Makes a uniquely named directory when constructed and deletes it with all its contents when
// destroyed, so what a test puts there lasts as long as the object.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korva-test-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so pattern has to be a mutable string.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // With an error code, a failed removal is ignored; an exception leaving a destructor would
        // end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Two copies would share one path, and the first destroyed would delete the other's directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The names in it, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            names.push_back(e.path().filename().string());
        }
        // directory_iterator gives no fixed order, and tests compare the result with literal
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path path_;
};

} // namespace korva_test
