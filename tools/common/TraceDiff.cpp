#include "common/TraceDiff.h"
#include "engine/Invariant.h"

#include "session/PrintableText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace sim {

namespace {

using json = nlohmann::json;

//-----------------------------------------------------------------------------
// Reading
//-----------------------------------------------------------------------------

// A file read a line at a time, through a buffer of its own, with a bound
// on a line's length so that a file without line ends is not read whole.
class LineReader {
  public:
    explicit LineReader(std::string path) : path_(std::move(path)) {}
    // A text in memory, read as a file of that name would be.
    LineReader(std::string name, std::string_view text)
        : path_(std::move(name)), text_(text), in_memory_(true) {}
    ~LineReader() {
        if (f_ != nullptr) {
            std::fclose(f_);
        }
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    const std::string& path() const { return path_; }
    std::uint64_t line_no() const { return line_no_; }
    const std::string& error() const { return error_; }

    bool Open() {
        if (in_memory_) {
            return true;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(path_, ec)) {
            error_ = path_ + ": is a directory, not a call trace";
            return false;
        }
        f_ = std::fopen(path_.c_str(), "rb");
        if (f_ == nullptr) {
            error_ = path_ + ": cannot open: " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // The next line, without its end. False at the end of the file, or on
    // an error (error() says which).
    bool Next(std::string* line) {
        line->clear();
        bool any = false;
        for (;;) {
            if (pos_ == end_ && !Fill()) {
                if (!error_.empty()) {
                    return false;
                }
                if (any) {
                    ++line_no_;
                }
                return any;
            }
            any = true;
            const char* from = buffer_ + pos_;
            const void* nl = std::memchr(from, '\n', end_ - pos_);
            std::size_t n = nl ? static_cast<const char*>(nl) - from : end_ - pos_;
            if (line->size() + n > kMaxTraceLineBytes) {
                error_ = path_ + ":" + std::to_string(line_no_ + 1) +
                         ": not a call trace: a line longer than 1 MiB";
                return false;
            }
            line->append(from, n);
            pos_ += n;
            if (nl) {
                ++pos_;
                ++line_no_;
                return true;
            }
        }
    }

  private:
    bool Fill() {
        pos_ = 0;
        if (in_memory_) {
            end_ = std::min(sizeof buffer_, text_.size());
            std::memcpy(buffer_, text_.data(), end_);
            text_.remove_prefix(end_);
            return end_ > 0;
        }
        end_ = std::fread(buffer_, 1, sizeof buffer_, f_);
        if (end_ == 0 && std::ferror(f_)) {
            error_ = path_ + ": cannot read: " + std::strerror(errno);
        }
        return end_ > 0;
    }

    std::string path_;
    std::string_view text_; // what is left of a text in memory
    bool in_memory_ = false;
    std::FILE* f_ = nullptr;
    char buffer_[64 * 1024];
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t line_no_ = 0;
    std::string error_;
};

//-----------------------------------------------------------------------------
// Checking a line
//-----------------------------------------------------------------------------

// What a line is as JSON, from one pass over its text with no value built:
// most lines are the same in both traces and are read no further, so this
// is the one cost every line pays. The pass keeps its own stack of the
// arrays and objects open, bounded by kMaxTraceDepth, and never recurses.
struct LineCheck {
    enum class Is { Json, Malformed, TooDeep } is = Is::Malformed;
    bool object = false;     // the line is an object ...
    bool args_array = false; // ... with "args": [ ...
    bool out_other = false;  // ... and an "out" that is no array
};

class JsonChecker {
  public:
    explicit JsonChecker(std::string_view s) : s_(s) {}

    LineCheck Run() {
        LineCheck c;
        c.is = Check(&c)   ? LineCheck::Is::Json
               : too_deep_ ? LineCheck::Is::TooDeep
                           : LineCheck::Is::Malformed;
        return c;
    }

  private:
    bool Check(LineCheck* c) {
        char open[kMaxTraceDepth];
        std::size_t depth = 0;
        std::string_view member; // the line's own member whose value comes next
        for (;;) {
            // A value.
            Space();
            if (i_ >= s_.size()) {
                return false;
            }
            const char first = s_[i_];
            if (depth == 0) {
                c->object = first == '{';
            } else if (depth == 1 && open[0] == '{') {
                c->args_array |= member == "args" && first == '[';
                c->out_other |= member == "out" && first != '[';
            }
            bool closed = true; // the value is whole (not an array or object just opened)
            if (first == '{' || first == '[') {
                if (depth == kMaxTraceDepth) {
                    too_deep_ = true;
                    return false;
                }
                open[depth++] = first;
                ++i_;
                Space();
                const char close = first == '{' ? '}' : ']';
                if (i_ < s_.size() && s_[i_] == close) {
                    ++i_;
                    --depth;
                } else if (first == '{') {
                    if (!Key(depth == 1 ? &member : nullptr)) {
                        return false;
                    }
                    closed = false;
                } else {
                    closed = false;
                }
            } else if (first == '"') {
                if (!String()) {
                    return false;
                }
            } else if (first == '-' || (first >= '0' && first <= '9')) {
                if (!Number()) {
                    return false;
                }
            } else if (!Word("true") && !Word("false") && !Word("null")) {
                return false;
            }
            if (!closed) {
                continue;
            }
            // After a value: the containers it closes, then a comma or the end.
            for (;;) {
                Space();
                if (depth == 0) {
                    return i_ == s_.size();
                }
                if (i_ >= s_.size()) {
                    return false;
                }
                const char top = open[depth - 1];
                const char ch = s_[i_++];
                if (ch == ',') {
                    if (top == '{' && !Key(depth == 1 ? &member : nullptr)) {
                        return false;
                    }
                    break;
                }
                if (ch != (top == '{' ? '}' : ']')) {
                    return false;
                }
                --depth;
            }
        }
    }

    void Space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
            ++i_;
        }
    }

    // A member's name and its colon; the name as written, when asked for.
    bool Key(std::string_view* name) {
        Space();
        std::size_t from = i_;
        if (i_ >= s_.size() || s_[i_] != '"' || !String()) {
            return false;
        }
        if (name != nullptr) {
            *name = s_.substr(from + 1, i_ - from - 2);
        }
        Space();
        return i_ < s_.size() && s_[i_++] == ':';
    }

    bool Word(std::string_view w) {
        if (s_.compare(i_, w.size(), w) != 0) {
            return false;
        }
        i_ += w.size();
        return true;
    }

    bool Digits() {
        std::size_t from = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
            ++i_;
        }
        return i_ > from;
    }

    // As the JSON grammar has it; a number past a double's range (1e999) is
    // refused, as the parser that reads the line in full refuses it.
    bool Number() {
        const std::size_t from = i_;
        if (s_[i_] == '-') {
            ++i_;
        }
        if (i_ < s_.size() && s_[i_] == '0') {
            ++i_;
        } else if (!Digits()) {
            return false;
        }
        bool exponent = false;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!Digits()) {
                return false;
            }
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            exponent = true;
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
                ++i_;
            }
            if (!Digits()) {
                return false;
            }
        }
        // Only a number with an exponent or of hundreds of digits can
        // overflow.
        if (exponent || i_ - from > 300) {
            std::string text(s_.substr(from, i_ - from));
            return std::isfinite(std::strtod(text.c_str(), nullptr));
        }
        return true;
    }

    unsigned Hex4() {
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            if (i_ >= s_.size()) {
                return ~0u;
            }
            char h = s_[i_++];
            v <<= 4;
            if (h >= '0' && h <= '9') {
                v |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                v |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                v |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                return ~0u;
            }
        }
        return v;
    }

    // From the opening quote to past the closing one: escapes as JSON has
    // them (a surrogate only in its pair), no control character, UTF-8 only.
    bool String() {
        ++i_;
        while (i_ < s_.size()) {
            auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                if (i_ >= s_.size()) {
                    return false;
                }
                char e = s_[i_++];
                if (e == 'u') {
                    unsigned u = Hex4();
                    if (u == ~0u || (u >= 0xDC00 && u <= 0xDFFF)) {
                        return false;
                    }
                    if (u >= 0xD800 && u <= 0xDBFF) {
                        if (!Word("\\u")) {
                            return false;
                        }
                        unsigned low = Hex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            return false;
                        }
                    }
                } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
                    return false;
                }
            } else if (c >= 0x80 && !Utf8(c)) {
                return false;
            }
        }
        return false;
    }

    // The rest of a UTF-8 sequence that begins with lead: the shortest form,
    // no surrogate, nothing past U+10FFFF.
    bool Utf8(unsigned char lead) {
        std::size_t more = 0;
        unsigned lo = 0x80;
        unsigned hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            lo = lead == 0xE0 ? 0xA0 : 0x80;
            hi = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            lo = lead == 0xF0 ? 0x90 : 0x80;
            hi = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        for (std::size_t k = 0; k < more; ++k) {
            if (i_ >= s_.size()) {
                return false;
            }
            auto b = static_cast<unsigned char>(s_[i_++]);
            if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF)) {
                return false;
            }
        }
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    bool too_deep_ = false;
};

// Why a line is no trace's line as JSON; "" when it is a JSON object.
std::string NotAnObject(const LineCheck& c) {
    switch (c.is) {
    case LineCheck::Is::TooDeep:
        return "the line nests arrays and objects deeper than " + std::to_string(kMaxTraceDepth) +
               " levels";
    case LineCheck::Is::Malformed:
        return "the line is not a JSON object";
    case LineCheck::Is::Json:
        break;
    }
    return c.object ? "" : "the line is not a JSON object";
}

// Whether two values are the same, as nlohmann's == says, walked with a
// stack of its own rather than by recursion.
bool Same(const json& a, const json& b) {
    std::vector<std::pair<const json*, const json*>> todo = {{&a, &b}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x->is_array() && y->is_array()) {
            if (x->size() != y->size()) {
                return false;
            }
            for (std::size_t i = 0; i < x->size(); ++i) {
                todo.emplace_back(&(*x)[i], &(*y)[i]);
            }
        } else if (x->is_object() && y->is_object()) {
            if (x->size() != y->size()) {
                return false;
            }
            // Both in the order of their names.
            for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
                if (i.key() != j.key()) {
                    return false;
                }
                todo.emplace_back(&i.value(), &j.value());
            }
        } else if (x->is_structured() || y->is_structured() || *x != *y) {
            return false;
        }
    }
    return true;
}

// One line of a trace after the header: a call, or metadata (no "fn").
struct Line {
    std::string raw;
    std::uint64_t line_no = 0;
    bool is_call = false;
    std::uint64_t seq = 0;
    std::uint64_t t = 0;
    std::string fn;
    json args;
    std::optional<json> ret;
    std::optional<json> out;
};

bool IsCount(const json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// The line read as a trace's line numbered line_no whose call, if it is
// one, is the seq-th; an error naming the line when it is neither.
std::optional<Line> ReadLine(std::string raw, std::uint64_t line_no, std::uint64_t seq,
                             const std::string& path, std::string* error) {
    auto refuse = [&](const std::string& why) {
        *error = path + ":" + std::to_string(line_no) + ": not a call trace: " + why;
        return std::nullopt;
    };
    std::string why = NotAnObject(JsonChecker(raw).Run());
    if (!why.empty()) {
        return refuse(why);
    }
    // Checked: it parses, within the depth.
    json j = json::parse(raw, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return refuse("the line is not a JSON object");
    }
    Line l;
    l.raw = std::move(raw);
    l.line_no = line_no;
    if (!j.contains("fn")) {
        return l; // metadata
    }
    l.is_call = true;
    if (!j["fn"].is_string()) {
        return refuse("\"fn\" is not a string");
    }
    if (!j.contains("seq") || !IsCount(j["seq"]) || j["seq"].get<std::uint64_t>() != seq) {
        return refuse("the call should be numbered \"seq\":" + std::to_string(seq));
    }
    if (!j.contains("t") || !IsCount(j["t"])) {
        return refuse("the call has no game time \"t\"");
    }
    if (!j.contains("args") || !j["args"].is_array()) {
        return refuse("the call has no \"args\" array");
    }
    if (j.contains("out") && !j["out"].is_array()) {
        return refuse("\"out\" is not an array");
    }
    l.seq = seq;
    l.t = j["t"].get<std::uint64_t>();
    l.fn = j["fn"].get<std::string>();
    l.args = std::move(j["args"]);
    if (j.contains("ret")) {
        l.ret = std::move(j["ret"]);
    }
    if (j.contains("out")) {
        l.out = std::move(j["out"]);
    }
    return l;
}

// Whether a line opens as the seq-th call of a trace writes it,
// {"seq":N,"t":T,"fn":"... and closes as an object: enough for a line both
// traces hold alike, which is never shown unless it comes just before the
// difference.
bool LooksLikeCall(const std::string& raw, std::uint64_t seq) {
    std::string head = "{\"seq\":" + std::to_string(seq) + ",\"t\":";
    if (raw.compare(0, head.size(), head) != 0 || raw.back() != '}') {
        return false;
    }
    std::size_t i = head.size();
    std::size_t digits = i;
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') {
        ++i;
    }
    return i > digits && raw.compare(i, 7, ",\"fn\":\"") == 0;
}

//-----------------------------------------------------------------------------
// Telling
//-----------------------------------------------------------------------------

std::string Seconds(std::uint64_t ms) {
    char s[32];
    std::snprintf(s, sizeof s, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return s;
}

// A call as one line of text, with where each of its parts stands in it.
struct Rendered {
    struct Part {
        std::string name; // "fn", "args[1]", "ret", "out[0]", "args", "out"
        std::size_t at = 0;
        std::size_t len = 0;
    };
    std::string text;
    std::vector<Part> parts;

    void Add(const std::string& name, const std::string& s) {
        parts.push_back(Part{name, text.size(), s.size()});
        text += s;
    }
    const Part* Find(const std::string& name) const {
        for (const Part& p : parts) {
            if (p.name == name) {
                return &p;
            }
        }
        return nullptr;
    }
};

std::string Value(const json& v) {
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

Rendered Render(const Line& l) {
    Rendered r;
    std::size_t args_at = 0;
    r.Add("fn", l.fn);
    r.text += "(";
    args_at = r.text.size();
    for (std::size_t i = 0; i < l.args.size(); ++i) {
        if (i > 0) {
            r.text += ", ";
        }
        r.Add("args[" + std::to_string(i) + "]", Value(l.args[i]));
    }
    r.parts.push_back(Rendered::Part{"args", args_at, r.text.size() - args_at});
    r.text += ")";
    if (l.ret) {
        r.text += " -> ";
        r.Add("ret", Value(*l.ret));
    }
    if (l.out) {
        r.text += " out [";
        std::size_t out_at = r.text.size();
        for (std::size_t i = 0; i < l.out->size(); ++i) {
            if (i > 0) {
                r.text += ", ";
            }
            r.Add("out[" + std::to_string(i) + "]", Value((*l.out)[i]));
        }
        r.parts.push_back(Rendered::Part{"out", out_at, r.text.size() - out_at});
        r.text += "]";
    }
    return r;
}

// "  both   12345     10.230  " : who, the call's number and its time.
constexpr std::size_t kLabelWidth = 4;
constexpr std::size_t kSeqWidth = 8;
constexpr std::size_t kTimeWidth = 10;

std::string RowPrefix(const std::string& label, const Line& l) {
    char s[96];
    std::snprintf(s, sizeof s, "  %-*s  %*llu  %*s  ", static_cast<int>(kLabelWidth), label.c_str(),
                  static_cast<int>(kSeqWidth), static_cast<unsigned long long>(l.seq),
                  static_cast<int>(kTimeWidth), Seconds(l.t).c_str());
    return s;
}

std::string Row(const std::string& label, const Line& l) {
    return RowPrefix(label, l) + Render(l).text + "\n";
}

// Carets under the columns [at, at + len) of a row's call text.
std::string Marker(std::size_t at, std::size_t len) {
    std::size_t prefix = 2 + kLabelWidth + 2 + kSeqWidth + 2 + kTimeWidth + 2;
    return std::string(prefix + at, ' ') + std::string(len == 0 ? 1 : len, '^') + "\n";
}

std::string TimeMarker() {
    std::size_t prefix = 2 + kLabelWidth + 2 + kSeqWidth + 2;
    return std::string(prefix, ' ') + std::string(kTimeWidth, '^') + "\n";
}

// What differs between two calls that are not the same line, the first
// thing in the line's own order: the time, the native, an argument, the
// result, an out value. Sets the part to mark (empty: the time; "raw": the
// calls read the same and are only written differently).
std::string WhatDiffers(const Line& a, const Line& b, std::string* part) {
    auto sides = [](const std::string& x, const std::string& y) {
        return x + " in A and " + y + " in B";
    };
    if (a.t != b.t) {
        *part = "";
        return "the game time is " + sides(Seconds(a.t) + " s", Seconds(b.t) + " s");
    }
    if (a.fn != b.fn) {
        *part = "fn";
        return "A calls " + a.fn + ", B calls " + b.fn;
    }
    if (a.args.size() != b.args.size()) {
        *part = "args";
        return "A passes " + std::to_string(a.args.size()) + " arguments, B " +
               std::to_string(b.args.size());
    }
    for (std::size_t i = 0; i < a.args.size(); ++i) {
        if (!Same(a.args[i], b.args[i])) {
            *part = "args[" + std::to_string(i) + "]";
            return "argument " + std::to_string(i + 1) + " is " +
                   sides(Value(a.args[i]), Value(b.args[i]));
        }
    }
    if (a.ret.has_value() != b.ret.has_value()) {
        *part = "ret";
        return a.ret ? "A has a result, B none" : "B has a result, A none";
    }
    if (a.ret && !Same(*a.ret, *b.ret)) {
        *part = "ret";
        return "the result is " + sides(Value(*a.ret), Value(*b.ret));
    }
    if (a.out.has_value() != b.out.has_value()) {
        *part = "out";
        return a.out ? "A has out values, B none" : "B has out values, A none";
    }
    if (a.out) {
        if (a.out->size() != b.out->size()) {
            *part = "out";
            return "A has " + std::to_string(a.out->size()) + " out values, B " +
                   std::to_string(b.out->size());
        }
        for (std::size_t i = 0; i < a.out->size(); ++i) {
            if (!Same((*a.out)[i], (*b.out)[i])) {
                *part = "out[" + std::to_string(i) + "]";
                return "out value " + std::to_string(i + 1) + " is " +
                       sides(Value((*a.out)[i]), Value((*b.out)[i]));
            }
        }
    }
    *part = "raw";
    return "the calls are the same but written differently";
}

class Differ {
  public:
    Differ(const std::string& a, const std::string& b) : a_(a), b_(b) {}
    Differ(const std::string& a, std::string_view a_text, const std::string& b,
           std::string_view b_text)
        : a_(a, a_text), b_(b, b_text) {}

    TraceDiff Run() {
        if (!a_.Open()) {
            return Bad(a_.error());
        }
        if (!b_.Open()) {
            return Bad(b_.error());
        }
        std::optional<json> ha = Header(a_);
        if (!ha) {
            return Bad(error_);
        }
        std::optional<json> hb = Header(b_);
        if (!hb) {
            return Bad(error_);
        }
        if (!CompareHeaders(*ha, *hb)) {
            return Differs();
        }
        if (ha->contains("frame_ms") && IsCount((*ha)["frame_ms"])) {
            frame_ms_ = (*ha)["frame_ms"].get<std::uint64_t>();
        }
        return CompareLines();
    }

  private:
    TraceDiff Bad(const std::string& error) {
        TraceDiff d;
        d.status = 2;
        d.error = error;
        return d;
    }

    TraceDiff Differs() {
        TraceDiff d;
        d.status = 1;
        d.text = "  A = " + a_.path() + "\n  B = " + b_.path() + "\n" + text_;
        return d;
    }

    std::optional<json> Header(LineReader& r) {
        std::string line;
        if (!r.Next(&line)) {
            error_ =
                !r.error().empty() ? r.error() : r.path() + ": not a call trace: the file is empty";
            return std::nullopt;
        }
        LineCheck check = JsonChecker(line).Run();
        if (check.is == LineCheck::Is::TooDeep) {
            error_ = r.path() + ":1: not a call trace: " + NotAnObject(check);
            return std::nullopt;
        }
        json h = check.is == LineCheck::Is::Json ? json::parse(line, nullptr, false) : json();
        if (h.is_discarded() || !h.is_object() || !h.contains("format") ||
            h["format"] != "korva-trace") {
            error_ =
                r.path() +
                ":1: not a call trace: its first line is not {\"format\":\"korva-trace\", ...}";
            return std::nullopt;
        }
        return h;
    }

    // False when the traces are of different forms and their calls are not
    // to be compared; other differences of the header are noted and the
    // calls compared all the same.
    bool CompareHeaders(const json& a, const json& b) {
        json va = a.contains("version") ? a["version"] : json();
        json vb = b.contains("version") ? b["version"] : json();
        if (!Same(va, vb)) {
            text_ += "the traces are of different forms: A is korva-trace version " + Value(va) +
                     ", B version " + Value(vb) + "; their calls are not compared\n";
            return false;
        }
        std::vector<std::string> keys;
        for (const auto& [k, v] : a.items()) {
            keys.push_back(k);
        }
        for (const auto& [k, v] : b.items()) {
            if (!a.contains(k)) {
                keys.push_back(k);
            }
        }
        for (const std::string& k : keys) {
            std::string x = a.contains(k) ? Value(a[k]) : "not given";
            std::string y = b.contains(k) ? Value(b[k]) : "not given";
            if (x != y) {
                text_ += "the headers differ: " + k + " is " + x + " in A and " + y + " in B\n";
                headers_differ_ = true;
            }
        }
        return true;
    }

    // The next line of r after the header, as it stands; false at the end
    // of the file or on an error (error_ set).
    bool NextRaw(LineReader& r, std::string* raw) {
        if (!r.Next(raw)) {
            error_ = r.error();
            return false;
        }
        return true;
    }

    // A line read in full, the seq-th call if it is one; error_ set when it
    // is no trace's line.
    std::optional<Line> Read(const LineReader& r, std::string raw, std::uint64_t seq) {
        return ReadLine(std::move(raw), r.line_no(), seq, r.path(), &error_);
    }

    std::string Where(const Line& l) const {
        std::string s =
            "call " + std::to_string(l.seq) + " (line " + std::to_string(l.line_no) + "), ";
        if (frame_ms_ > 0) {
            s += "in frame " + std::to_string(l.t / frame_ms_) + " ";
        }
        return s + "at " + Seconds(l.t) + " s of game time";
    }

    std::string Shared() {
        std::string s;
        for (SharedCall& c : shared_) {
            std::optional<Line> l = ReadLine(c.raw, c.line_no, c.seq, a_.path(), &error_);
            s += l ? Row("both", *l) : "  both  " + c.raw + "\n";
        }
        return s;
    }

    // The shared calls before the difference are kept as they stand, and
    // read in full only if shown.
    void Share(std::string raw, std::uint64_t line_no, std::uint64_t seq) {
        shared_.push_back(SharedCall{std::move(raw), line_no, seq});
        if (shared_.size() > kTraceDiffContext) {
            shared_.pop_front();
        }
    }

    TraceDiff CompareLines() {
        std::uint64_t calls = 0;
        std::string raw_a;
        std::string raw_b;
        for (;;) {
            bool has_a = NextRaw(a_, &raw_a);
            if (!has_a && !error_.empty()) {
                return Bad(error_);
            }
            bool has_b = NextRaw(b_, &raw_b);
            if (!has_b && !error_.empty()) {
                return Bad(error_);
            }
            if (!has_a && !has_b) {
                break;
            }
            if (has_a && has_b && raw_a == raw_b) {
                // Most lines: the same call in both, checked as JSON and
                // read no further than its opening members and its "args".
                LineCheck check = JsonChecker(raw_a).Run();
                if (check.is == LineCheck::Is::Json && check.object && check.args_array &&
                    !check.out_other && LooksLikeCall(raw_a, calls)) {
                    Share(raw_a, a_.line_no(), calls);
                    ++calls;
                    continue;
                }
                std::optional<Line> l = Read(a_, raw_a, calls);
                if (!l) {
                    return Bad(error_);
                }
                if (l->is_call) {
                    Share(raw_a, a_.line_no(), calls);
                    ++calls;
                }
                continue;
            }
            std::optional<Line> a;
            std::optional<Line> b;
            if (has_a && !(a = Read(a_, raw_a, calls))) {
                return Bad(error_);
            }
            if (has_b && !(b = Read(b_, raw_b, calls))) {
                return Bad(error_);
            }
            if (a && b) {
                return Difference(*a, *b);
            }
            const Line& more = a ? *a : *b;
            const char* ended = a ? "B" : "A";
            const char* goes_on = a ? "A" : "B";
            text_ += std::string("the traces differ after ") + std::to_string(calls) +
                     " calls: " + ended + " ends there, " + goes_on + " goes on";
            if (more.is_call) {
                text_ += " with " + Where(more) + "\n" + Shared() + Row(goes_on, more);
            } else {
                text_ += " with line " + std::to_string(more.line_no) + ": " + more.raw + "\n";
            }
            return Differs();
        }
        if (headers_differ_) {
            return Differs();
        }
        TraceDiff d;
        d.status = 0;
        d.text = "the traces are the same: " + std::to_string(calls) + " calls\n";
        return d;
    }

    TraceDiff Difference(const Line& a, const Line& b) {
        if (!a.is_call || !b.is_call) {
            text_ += "the traces differ at line " + std::to_string(a.line_no) +
                     ", which is no call in " + (a.is_call ? "B" : "A") + "\n    A: " + a.raw +
                     "\n    B: " + b.raw + "\n";
            return Differs();
        }
        std::string part;
        std::string what = WhatDiffers(a, b, &part);
        text_ += "the traces differ at " + Where(a) + ": " + what + "\n" + Shared();
        text_ += Row("A", a) + Row("B", b);
        if (part.empty()) {
            text_ += TimeMarker();
        } else if (part == "raw") {
            text_ += "    A: " + a.raw + "\n    B: " + b.raw + "\n";
        } else {
            const Rendered ra = Render(a);
            const Rendered rb = Render(b);
            const Rendered::Part* pa = ra.Find(part);
            const Rendered::Part* pb = rb.Find(part);
            // A part that only one side has (a result, out values) is
            // marked on that side's columns; parts before it are the same
            // on both sides, so it starts at the same column in both.
            KORVA_INVARIANT(pa || pb, "a difference lies in one trace at least");
            std::size_t at = pa ? pa->at : pb->at;
            std::size_t len = std::max(pa ? pa->len : 0, pb ? pb->len : 0);
            text_ += Marker(at, len);
        }
        return Differs();
    }

    LineReader a_;
    LineReader b_;
    std::string error_;
    std::string text_;
    bool headers_differ_ = false;
    std::uint64_t frame_ms_ = 0;
    struct SharedCall {
        std::string raw;
        std::uint64_t line_no = 0;
        std::uint64_t seq = 0;
    };
    std::deque<SharedCall> shared_;
};

// What it says goes to a terminal: a line that is no call, a file's name,
// shown with their control characters escaped.
TraceDiff Printed(TraceDiff d) {
    d.text = Printable(d.text, true);
    d.error = Printable(d.error);
    return d;
}

} // namespace

TraceDiff DiffTraceFiles(const std::string& a_path, const std::string& b_path) {
    Differ d(a_path, b_path);
    return Printed(d.Run());
}

TraceDiff DiffTraceTexts(std::string_view a, const std::string& a_name, std::string_view b,
                         const std::string& b_name) {
    Differ d(a_name, a, b_name, b);
    return Printed(d.Run());
}

} // namespace sim
