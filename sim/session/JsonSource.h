// JsonSource.h - a JSON text parsed, with the line and column of every
// member and array element.
//
// nlohmann-json reports where malformed text goes wrong, but a parsed value
// no longer knows where it stood. A reader that finds a value wrong (an
// unknown member, a time out of order) must name its line, so the text is
// read twice: once through the SAX interface over an iterator that counts
// the bytes consumed, which records where each member's key and each array
// element begins, and once into the value itself. The first pass also
// refuses duplicate members, which the value would silently drop, and
// nesting deeper than kMaxJsonDepth, before the value is ever built.
//
// The places are kept as a tree of values, one small node each, and a JSON
// pointer is looked up by walking it: memory stays linear in the size of
// the text however deep or wide it is.

#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Arrays and objects nested deeper than this are refused where the first
// one too deep opens. A scenario needs five levels or so; the limit leaves
// room for any sensible file while keeping the reader (and everything that
// walks the value afterwards) far from any stack limit.
constexpr std::size_t kMaxJsonDepth = 64;

struct SourcePos {
    int line = 0; // 1-based; 0: unknown
    int column = 0;
};

class JsonSource {
  public:
    // False for malformed text, a duplicate member or nesting deeper than
    // kMaxJsonDepth, with the reason and its position.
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

    // One value of the text: an object member (named by key), an array
    // element or the root.
    // Small and of fixed size, since a text of 4 MiB may hold two million
    // values: 32-bit offsets (a text is far shorter than 4 GiB), and a
    // member's name kept in one string of all the names.
    struct Node {
        std::uint32_t offset = 0; // of the member's key, or of the element
        std::uint32_t parent = 0;
        std::uint32_t children_begin = 0; // into children_, once parsed
        std::uint32_t children_count = 0;
        std::uint32_t key_begin = 0; // a member's name, unescaped, in keys_
        std::uint32_t key_size = 0;
        bool is_array = false;  // the value is an array ...
        bool is_object = false; // ... or an object
    };

  private:
    // A child of node by a pointer segment; npos when there is none.
    std::uint32_t Child(std::uint32_t node, const std::string& segment) const;

    nlohmann::json root_;
    std::vector<std::size_t> line_starts_;
    std::vector<Node> nodes_; // in document order; nodes_[0] is the root
    std::string keys_;        // the members' names, one after another
    // Each node's children, in order, node after node.
    std::vector<std::uint32_t> children_;
};

} // namespace sim
