#include "session/JsonSource.h"
#include "engine/Invariant.h"

#include "session/PrintableText.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_set>

namespace sim {

namespace {

// An input iterator over the text that tells how far the parser has read.
// nlohmann's iterator adapter takes one character at a time, so the count is
// exact up to the one character a number is read past.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    const char* base = nullptr;
    std::size_t* consumed = nullptr;

    reference operator*() const { return *p; }
    CountingIterator& operator++() {
        ++p;
        *consumed = static_cast<std::size_t>(p - base);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p == o.p; }
    bool operator!=(const CountingIterator& o) const { return p != o.p; }
};

using json = nlohmann::json;

// A name or text that holds U+0000 would end at it wherever it is handed on
// as C text (the plug-in's natives, the terminal), so it is refused where
// it stands: no scenario has a use for one.
constexpr const char* kNulInString =
    "a string holding \\u0000 (NUL), which no name or text may hold: it would cut the text "
    "short";

class PositionSax {
  public:
    using Node = JsonSource::Node;

    PositionSax(std::string_view text, const std::size_t* consumed, std::vector<Node>* nodes,
                std::string* keys)
        : text_(text), consumed_(consumed), nodes_(nodes), keys_(keys) {}

    bool null() { return Scalar(); }
    bool boolean(bool) { return Scalar(); }
    bool number_integer(json::number_integer_t) { return Scalar(); }
    bool number_unsigned(json::number_unsigned_t) { return Scalar(); }
    bool number_float(json::number_float_t, const json::string_t&) { return Scalar(); }
    bool string(json::string_t& v) {
        // A string is read up to its closing quote: it starts at the
        // opening one.
        std::size_t at = KeyStart();
        if (HoldsNul(v)) {
            return Refuse(at, kNulInString);
        }
        Value(at);
        return true;
    }
    bool binary(json::binary_t&) { return Scalar(); }

    bool start_object(std::size_t) { return Open(false); }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return Open(true); }
    bool end_array() {
        stack_.pop_back();
        return true;
    }

    bool key(json::string_t& k) {
        KORVA_INVARIANT(!stack_.empty() && !stack_.back().is_array,
                        "a member name is read inside an object");
        Frame& f = stack_.back();
        std::size_t at = KeyStart();
        if (HoldsNul(k)) {
            return Refuse(at, kNulInString);
        }
        if (!f.keys.insert(k).second) {
            return Refuse(at, "duplicate member \"" + Printable(k) + "\"");
        }
        f.member = NewNode(f.node, at);
        Node& member = (*nodes_)[f.member];
        member.key_begin = static_cast<std::uint32_t>(keys_->size());
        member.key_size = static_cast<std::uint32_t>(k.size());
        keys_->append(k);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) {
        // position is 1-based: the character at which the text stopped
        // making sense.
        error_offset_ =
            std::min(position > 0 ? position - 1 : 0, text_.empty() ? 0 : text_.size() - 1);
        // Text that stops short is wrong where it stops: just past its end.
        if (std::string(ex.what()).find("unexpected end of input") != std::string::npos) {
            error_offset_ = text_.size();
            error_ = "malformed JSON: " + Reason(ex.what());
            return false;
        }
        // A number too large for a double was read whole: point at its start.
        if (ex.id == 406) {
            while (error_offset_ > 0 &&
                   std::strchr("0123456789+-.eE", text_[error_offset_ - 1]) != nullptr) {
                --error_offset_;
            }
        }
        // A string that should not be there was read whole: point at its start.
        if (!text_.empty() && text_[error_offset_] == '"' && error_offset_ > 0) {
            for (std::size_t i = error_offset_; i-- > 0;) {
                if (text_[i] == '"' && (i == 0 || text_[i - 1] != '\\')) {
                    error_offset_ = i;
                    break;
                }
            }
        }
        error_ = "malformed JSON: " + Reason(ex.what());
        return false;
    }

    const std::string& error() const { return error_; }
    std::size_t error_offset() const { return error_offset_; }

  private:
    // An array or object still open. Its members' names are kept only while
    // it is, to find a duplicate.
    struct Frame {
        bool is_array = false;
        std::uint32_t node = 0;
        std::uint32_t member = 0; // an object's member whose value comes next
        std::unordered_set<std::string> keys;
    };

    // nlohmann's message without its own tag ("[json.exception...] ", the
    // library's name for its exception, which means nothing to the reader
    // of the message) and without its "parse error at line L, column C: ",
    // since the caller names the place.
    static std::string Reason(std::string what) {
        std::size_t tag_end = what.find("] ");
        if (what.rfind("[json.exception", 0) == 0 && tag_end != std::string::npos) {
            what = what.substr(tag_end + 2);
        }
        std::size_t colon = what.find(": ");
        if (what.rfind("parse error", 0) == 0 && colon != std::string::npos) {
            what = what.substr(colon + 2);
        }
        return what;
    }

    static bool HoldsNul(const std::string& s) { return s.find('\0') != std::string::npos; }

    bool Refuse(std::size_t offset, std::string why) {
        error_offset_ = offset;
        error_ = std::move(why);
        return false;
    }

    std::size_t LastRead() const { return *consumed_ > 0 ? *consumed_ - 1 : 0; }

    // The opening quote of the key or string just read: the parser has
    // consumed the closing one.
    std::size_t KeyStart() const {
        std::size_t close = LastRead();
        for (std::size_t i = close; i-- > 0;) {
            if (text_[i] == '"' && (i == 0 || text_[i - 1] != '\\')) {
                return i;
            }
        }
        return close;
    }

    // The scalar's own text lies just before the count (a number is read
    // one character past its end); step back over what cannot be part of it.
    std::size_t ScalarStart() const {
        std::size_t i = LastRead();
        while (i > 0 &&
               (text_[i] == ' ' || text_[i] == '\n' || text_[i] == '\r' || text_[i] == '\t' ||
                text_[i] == ',' || text_[i] == ']' || text_[i] == '}')) {
            --i;
        }
        return i;
    }

    std::uint32_t NewNode(std::uint32_t parent, std::size_t offset) {
        Node n;
        n.offset = static_cast<std::uint32_t>(offset);
        n.parent = parent;
        nodes_->push_back(std::move(n));
        return static_cast<std::uint32_t>(nodes_->size() - 1);
    }

    // The node of a value that starts at offset: an array element's (or the
    // root's) is made here, a member's was made at its key.
    std::uint32_t Value(std::size_t offset) {
        if (stack_.empty()) {
            return NewNode(0, offset);
        }
        const Frame& f = stack_.back();
        return f.is_array ? NewNode(f.node, offset) : f.member;
    }

    bool Scalar() {
        Value(ScalarStart());
        return true;
    }

    bool Open(bool is_array) {
        std::size_t at = LastRead();
        if (stack_.size() >= kMaxJsonDepth) {
            return Refuse(at, "arrays and objects nested deeper than " +
                                  std::to_string(kMaxJsonDepth) +
                                  " levels; no scenario needs more than a few");
        }
        std::uint32_t node = Value(at);
        (*nodes_)[node].is_array = is_array;
        (*nodes_)[node].is_object = !is_array;
        Frame f;
        f.is_array = is_array;
        f.node = node;
        stack_.push_back(std::move(f));
        return true;
    }

    std::string_view text_;
    const std::size_t* consumed_;
    std::vector<Node>* nodes_;
    std::string* keys_;
    std::vector<Frame> stack_; // at most kMaxJsonDepth deep
    std::string error_;
    std::size_t error_offset_ = 0;
};

} // namespace

std::string JsonSource::Escape(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool JsonSource::Parse(std::string_view text, std::string* message, SourcePos* at) {
    line_starts_.assign(1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            line_starts_.push_back(i + 1);
        }
    }
    nodes_.clear();
    children_.clear();
    keys_.clear();
    root_ = json();
    // Node numbers are 32-bit: a text has fewer values than bytes.
    KORVA_INVARIANT(text.size() < std::numeric_limits<std::uint32_t>::max(),
                    "a text read has fewer than 2^32 bytes");

    // The parser takes a NUL byte for the end of the text. So the text is
    // parsed up to the first one, put in its place a byte that is wrong
    // wherever it stands: a fault before it is told as the parser finds it,
    // and otherwise the NUL is the fault, where it stands (never the end of
    // the file, which would leave what follows it unread).
    const std::size_t nul = std::min(text.find('\0'), text.size());
    std::string up_to_nul;
    std::string_view parsed = text;
    if (nul < text.size()) {
        up_to_nul.assign(text.substr(0, nul));
        up_to_nul.push_back('\x01');
        parsed = up_to_nul;
    }
    std::size_t consumed = 0;
    CountingIterator first{parsed.data(), parsed.data(), &consumed};
    CountingIterator last{parsed.data() + parsed.size(), parsed.data(), &consumed};
    PositionSax sax(parsed, &consumed, &nodes_, &keys_);
    if (!json::sax_parse(first, last, &sax)) {
        if (nul < text.size() && sax.error_offset() >= nul) {
            *message = "malformed JSON: a NUL byte, which a JSON text never holds";
            *at = PosOf(nul);
        } else {
            *message = sax.error().empty() ? "malformed JSON" : sax.error();
            *at = PosOf(sax.error_offset());
        }
        nodes_.clear();
        return false;
    }
    // A control character is never sound JSON: the text had no NUL.
    KORVA_INVARIANT(nul == text.size(), "a text the parser accepts holds no NUL byte");

    // Each node's children side by side, in document order: a parent's
    // children come after it and in their own order, so one count and one
    // pass place them.
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        ++nodes_[nodes_[i].parent].children_count;
    }
    std::uint32_t next = 0;
    for (Node& n : nodes_) {
        n.children_begin = next;
        next += n.children_count;
        n.children_count = 0;
    }
    children_.resize(next);
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        Node& parent = nodes_[nodes_[i].parent];
        children_[parent.children_begin + parent.children_count++] = static_cast<std::uint32_t>(i);
    }

    // The text is known to be sound JSON now, so this parse cannot fail.
    root_ = json::parse(text.begin(), text.end(), nullptr, false);
    return !root_.is_discarded();
}

SourcePos JsonSource::PosOf(std::size_t offset) const {
    if (line_starts_.empty()) {
        return SourcePos{1, 1};
    }
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    std::size_t line = static_cast<std::size_t>(it - line_starts_.begin()); // 1-based
    std::size_t start = line_starts_[line - 1];
    return SourcePos{static_cast<int>(line), static_cast<int>(offset - start + 1)};
}

std::uint32_t JsonSource::Child(std::uint32_t node, const std::string& segment) const {
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const Node& n = nodes_[node];
    const std::uint32_t* first = children_.data() + n.children_begin;
    if (n.is_array) {
        if (segment.empty() || segment.size() > 9 ||
            segment.find_first_not_of("0123456789") != std::string::npos) {
            return kNone;
        }
        std::uint32_t index = static_cast<std::uint32_t>(std::stoul(segment));
        return index < n.children_count ? first[index] : kNone;
    }
    if (n.is_object) {
        for (std::uint32_t i = 0; i < n.children_count; ++i) {
            const Node& child = nodes_[first[i]];
            if (std::string_view(keys_).substr(child.key_begin, child.key_size) == segment) {
                return first[i];
            }
        }
    }
    return kNone;
}

SourcePos JsonSource::At(const std::string& pointer) const {
    if (nodes_.empty()) {
        return SourcePos{1, 1};
    }
    std::uint32_t node = 0;
    std::size_t at = 0;
    while (at < pointer.size() && pointer[at] == '/') {
        std::size_t end = pointer.find('/', at + 1);
        if (end == std::string::npos) {
            end = pointer.size();
        }
        std::string segment;
        for (std::size_t i = at + 1; i < end; ++i) {
            if (pointer[i] == '~' && i + 1 < end &&
                (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
                segment.push_back(pointer[++i] == '0' ? '~' : '/');
            } else {
                segment.push_back(pointer[i]);
            }
        }
        std::uint32_t child = Child(node, segment);
        if (child == std::numeric_limits<std::uint32_t>::max()) {
            break;
        }
        node = child;
        at = end;
    }
    return PosOf(nodes_[node].offset);
}

} // namespace sim
