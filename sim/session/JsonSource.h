// JsonSource.h - a JSON text parsed, with the line and column of every
// member and array element.
//
// nlohmann-json reports where malformed text goes wrong, but a parsed value
// no longer knows where it stood. A reader that finds a value wrong (an
// unknown member, a time out of order) must name its line, so the text is
// read twice: once through the SAX interface over an iterator that counts
// the bytes consumed, which records the offset of each member's key and of
// each array element under its JSON pointer, and once into the value itself.
// The first pass also refuses duplicate members, which the value would
// silently drop.

#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sim {

struct SourcePos {
    int line = 0; // 1-based; 0: unknown
    int column = 0;
};

class JsonSource {
  public:
    // False for malformed text or a duplicate member, with the reason and
    // its position.
    bool Parse(std::string_view text, std::string* message, SourcePos* at);

    const nlohmann::json& root() const { return root_; }

    // Where the member or element at a JSON pointer ("/events/3/at_ms")
    // begins: the key of a member, the first character of an element. The
    // nearest enclosing value that is known when the pointer is not.
    SourcePos At(const std::string& pointer) const;

    // Line and column of a byte offset.
    SourcePos PosOf(std::size_t offset) const;

    // A member name as a JSON pointer segment ("a/b" becomes "a~1b").
    static std::string Escape(std::string_view key);

  private:
    nlohmann::json root_;
    std::vector<std::size_t> line_starts_;
    std::unordered_map<std::string, std::size_t> offsets_;
};

} // namespace sim
