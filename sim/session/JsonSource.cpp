#include "session/JsonSource.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <set>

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

class PositionSax {
  public:
    PositionSax(std::string_view text, const std::size_t* consumed,
                std::unordered_map<std::string, std::size_t>* offsets)
        : text_(text), consumed_(consumed), offsets_(offsets) {}

    bool null() { return Scalar(); }
    bool boolean(bool) { return Scalar(); }
    bool number_integer(json::number_integer_t) { return Scalar(); }
    bool number_unsigned(json::number_unsigned_t) { return Scalar(); }
    bool number_float(json::number_float_t, const json::string_t&) { return Scalar(); }
    bool string(json::string_t&) { return Scalar(); }
    bool binary(json::binary_t&) { return Scalar(); }

    bool start_object(std::size_t) {
        std::string path = ChildPath(LastRead());
        stack_.push_back(Frame{false, std::move(path), -1, {}, {}});
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        std::string path = ChildPath(LastRead());
        stack_.push_back(Frame{true, std::move(path), -1, {}, {}});
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }

    bool key(json::string_t& k) {
        assert(!stack_.empty() && !stack_.back().is_array);
        Frame& f = stack_.back();
        std::size_t at = KeyStart();
        if (!f.keys.insert(k).second) {
            error_offset_ = at;
            error_ = "duplicate member \"" + k + "\"";
            return false;
        }
        f.key = k;
        (*offsets_)[f.path + "/" + JsonSource::Escape(k)] = at;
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
    struct Frame {
        bool is_array = false;
        std::string path;
        long index = -1;
        std::string key;
        std::set<std::string> keys;
    };

    // nlohmann's message with its own "[json.exception...] parse error at
    // line L, column C: " prefix taken off, since the caller names the place.
    static std::string Reason(std::string what) {
        std::size_t colon = what.find(": ");
        if (what.rfind("[json.exception", 0) == 0 && colon != std::string::npos) {
            what = what.substr(colon + 2);
        }
        return what;
    }

    std::size_t LastRead() const { return *consumed_ > 0 ? *consumed_ - 1 : 0; }

    // The opening quote of the key just read: the parser has consumed the
    // closing one.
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

    bool Scalar() {
        ChildPath(ScalarStart());
        return true;
    }

    // The path of a value that starts at offset; an array element's place
    // is recorded here, a member's was recorded at its key.
    std::string ChildPath(std::size_t offset) {
        if (stack_.empty()) {
            (*offsets_)[""] = offset;
            return "";
        }
        Frame& f = stack_.back();
        if (f.is_array) {
            ++f.index;
            std::string path = f.path + "/" + std::to_string(f.index);
            (*offsets_)[path] = offset;
            return path;
        }
        return f.path + "/" + JsonSource::Escape(f.key);
    }

    std::string_view text_;
    const std::size_t* consumed_;
    std::unordered_map<std::string, std::size_t>* offsets_;
    std::vector<Frame> stack_;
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
    offsets_.clear();

    std::size_t consumed = 0;
    CountingIterator first{text.data(), text.data(), &consumed};
    CountingIterator last{text.data() + text.size(), text.data(), &consumed};
    PositionSax sax(text, &consumed, &offsets_);
    if (!json::sax_parse(first, last, &sax)) {
        *message = sax.error().empty() ? "malformed JSON" : sax.error();
        *at = PosOf(sax.error_offset());
        return false;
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

SourcePos JsonSource::At(const std::string& pointer) const {
    std::string p = pointer;
    for (;;) {
        auto it = offsets_.find(p);
        if (it != offsets_.end()) {
            return PosOf(it->second);
        }
        std::size_t slash = p.rfind('/');
        if (slash == std::string::npos) {
            return SourcePos{1, 1};
        }
        p.resize(slash);
    }
}

} // namespace sim
