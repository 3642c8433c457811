// TraceWriter.cpp - the work behind TraceWriter's inline methods.
//
// Index
//   Put, PutInt, PutBytes, PutJsonString (ScanText)   numbers and texts,
//                                 written through a pointer
//   AppendJsonString, OpenFile, AppendF32, Header
//   WriteBegin .. WriteEnd        one line, member by member (SetHead,
//                                 SetFloatText, CopyPlainText: the line's
//                                 head and the last float's text, kept; a
//                                 text copied as it is scanned)
//   Room (Grow), Commit, Flush, Close   the buffer and where a line goes
//   Lines                         the memory's text, line by line

#include "engine/TraceWriter.h"

#include "engine/FloatText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

// Texts are scanned sixteen bytes at a time with the processor's byte
// compares where it has them, and eight at a time by bit arithmetic where it
// has not: the portable path, which the WebAssembly build takes.
// KORVA_TRACE_PORTABLE makes a native build take it as well, so that the
// tests run that path too (korva_trace_portable_test).
#if defined(__SSE2__) && !defined(KORVA_TRACE_PORTABLE)
#define KORVA_TRACE_SSE2 1
#include <emmintrin.h>
#else
#define KORVA_TRACE_SSE2 0
#endif

namespace sim {

namespace {

// Finished lines are handed to the file once they fill this much.
constexpr std::size_t kFileBufferBytes = 1 << 20;
// A buffer's first size without a file; it grows to the longest line.
constexpr std::size_t kLineBufferBytes = 4096;
// The longest text of a 64-bit integer, its sign included.
constexpr std::size_t kIntChars = 20;

template <typename T> void AppendInt(std::string& out, T v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// A constant text, its length known to the compiler.
template <std::size_t N> char* Put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// Needs room for kIntChars.
template <typename T> char* PutInt(char* p, T v) {
    return std::to_chars(p, p + kIntChars, v).ptr;
}

bool NeedsEscape(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

// Whether any of the eight bytes of w needs escaping: below 0x20, '"' or
// '\\'. Each test is the exact "some byte is below n" of bit arithmetic;
// bytes of 0x80 and above (UTF-8) never count.
bool AnyNeedsEscape(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    auto any_below = [](std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x & kHighs; };
    return (any_below(w, 0x20) | any_below(w ^ (kOnes * '"'), 1) |
            any_below(w ^ (kOnes * '\\'), 1)) != 0;
}

// The longest JSON text of a string of n characters: each one escaped as
// \u00XX, and the quotes.
std::size_t JsonStringRoom(std::size_t n) {
    return 6 * n + 2;
}

// Needs room for JsonStringRoom(n); s holds n characters.
// Copies n bytes of s to p. Names and texts are short: two moves of a
// fixed size, the second overlapping the first, are quicker than a call.
template <std::size_t K> void CopyTwo(char* p, const char* s, std::size_t n) {
    std::memcpy(p, s, K);
    std::memcpy(p + n - K, s + n - K, K);
}

char* PutBytes(char* p, const char* s, std::size_t n) {
    if (n >= 16) {
        if (n <= 32) {
            CopyTwo<16>(p, s, n);
        } else {
            std::memcpy(p, s, n);
        }
    } else if (n >= 8) {
        CopyTwo<8>(p, s, n);
    } else if (n >= 4) {
        CopyTwo<4>(p, s, n);
    } else if (n >= 2) {
        CopyTwo<2>(p, s, n);
    } else if (n == 1) {
        *p = *s;
    }
    return p + n;
}

// Whether any of the n (at least 8) bytes of s needs escaping, eight (or,
// with SSE2, sixteen) at a time, the last ones overlapping.
#if KORVA_TRACE_SSE2
// The same for the sixteen bytes at s, with the processor's byte compares.
bool AnyNeedsEscape16(const char* s) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    // Unsigned v < 0x20: v is its own minimum with 0x1f.
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v);
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)) != 0;
}
#endif

bool AnyNeedsEscape(const char* s, std::size_t n) {
#if KORVA_TRACE_SSE2
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16) {
            if (AnyNeedsEscape16(s + i)) {
                return true;
            }
        }
        return AnyNeedsEscape16(s + n - 16);
    }
#endif
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&w, s + i, 8);
        if (AnyNeedsEscape(w)) {
            return true;
        }
    }
    std::memcpy(&w, s + n - 8, 8);
    return AnyNeedsEscape(w);
}

// The n characters of s, none of which needs escaping, as a JSON string.
char* PutPlainJsonString(char* p, const char* s, std::size_t n) {
    *p++ = '"';
    p = PutBytes(p, s, n);
    *p++ = '"';
    return p;
}

// The n characters of s as a JSON string, whatever they are.
char* PutEscapedJsonString(char* p, const char* s, std::size_t n) {
    *p++ = '"';
    // Texts are names and messages: runs of plain characters, found eight
    // at a time and copied a run at a time.
    std::size_t from = 0;
    for (;;) {
        std::size_t at = from;
        for (std::uint64_t w; at + 8 <= n; at += 8) {
            std::memcpy(&w, s + at, 8);
            if (AnyNeedsEscape(w)) {
                break;
            }
        }
        while (at < n && !NeedsEscape(static_cast<unsigned char>(s[at]))) {
            ++at;
        }
        p = PutBytes(p, s + from, at - from);
        if (at == n) {
            break;
        }
        auto c = static_cast<unsigned char>(s[at]);
        if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(c);
        } else {
            static const char kHex[] = "0123456789abcdef";
            p = Put(p, "\\u00");
            *p++ = kHex[c >> 4];
            *p++ = kHex[c & 15];
        }
        from = at + 1;
    }
    *p++ = '"';
    return p;
}

// Needs room for JsonStringRoom(n); s holds n characters.
char* PutJsonString(char* p, const char* s, std::size_t n) {
    // Most texts need no escaping at all: one scan and one copy.
    if (n >= 8 && !AnyNeedsEscape(s, n)) {
        return PutPlainJsonString(p, s, n);
    }
    return PutEscapedJsonString(p, s, n);
}

#if KORVA_TRACE_SSE2
// The length of the text s, and whether any of its characters needs
// escaping, in one pass of sixteen bytes at a time. The loads are of whole
// aligned blocks, which never reach into another page, so reading the
// bytes around the text (before its start, after its end) is safe; the
// sanitizer, which would count them, does not check this function.
[[gnu::no_sanitize_address]] std::size_t ScanText(const char* s, bool* needs_escape) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1f);
    auto start = reinterpret_cast<std::uintptr_t>(s);
    const auto* block = reinterpret_cast<const __m128i*>(start & ~std::uintptr_t{15});
    unsigned skip = static_cast<unsigned>(start & 15);
    unsigned escapes = 0;
    for (;;) {
        __m128i v = _mm_load_si128(block);
        auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        // Controls include the terminating zero; only those before it count.
        auto special = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v))));
        ends = ends >> skip << skip;
        special = special >> skip << skip;
        skip = 0;
        if (ends != 0) {
            unsigned end = static_cast<unsigned>(__builtin_ctz(ends));
            escapes |= special & ((1u << end) - 1);
            *needs_escape = escapes != 0;
            return static_cast<std::size_t>(reinterpret_cast<const char*>(block) + end - s);
        }
        escapes |= special;
        ++block;
    }
}
#endif

} // namespace

void TraceWriter::AppendJsonString(std::string& out, std::string_view text) {
    std::size_t at = out.size();
    out.resize(at + JsonStringRoom(text.size()));
    char* end = PutJsonString(out.data() + at, text.data(), text.size());
    out.resize(static_cast<std::size_t>(end - out.data()));
}

TraceWriter::~TraceWriter() {
    Close();
}

bool TraceWriter::OpenFile(const std::string& path, std::string* error) {
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        if (error != nullptr) {
            *error = "cannot write trace file " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    owns_file_ = true;
    if (capacity_ < kFileBufferBytes + kLineBufferBytes) {
        Grow(kFileBufferBytes + kLineBufferBytes - size_);
    }
    on_ = true;
    return true;
}

void TraceWriter::UseFile(std::FILE* f) {
    Close();
    file_ = f;
    owns_file_ = false;
    if (capacity_ < kFileBufferBytes + kLineBufferBytes) {
        Grow(kFileBufferBytes + kLineBufferBytes - size_);
    }
    on_ = true;
}

TraceWriter::TraceWriter() {
    SetSeqText();
    // What the quick paths compare with is always set: no test of a flag.
    arg_u32_.Set(0);
    SetFloatText(0.0f);
}

void TraceWriter::Grow(std::size_t n) {
    std::size_t want = std::max({size_ + n, 2 * capacity_, kLineBufferBytes});
    auto bigger = std::make_unique<char[]>(want);
    if (size_ != 0) {
        std::memcpy(bigger.get(), buffer_.get(), size_);
    }
    buffer_ = std::move(bigger);
    capacity_ = want;
}

void TraceWriter::AppendF32(std::string& out, float v) {
    if (std::isnan(v)) {
        out.append("\"nan\"");
        return;
    }
    if (std::isinf(v)) {
        out.append(v > 0 ? "\"inf\"" : "\"-inf\"");
        return;
    }
    // Whole values of up to five digits (speeds, rates, sizes), -0 aside:
    // their shortest form is the plain integer, which is quicker to write.
    // From six digits on, the shortest form may be an exponent (1e+06).
    if (v > -100000.0f && v < 100000.0f && !(v == 0.0f && std::signbit(v))) {
        auto whole = static_cast<std::int32_t>(v);
        if (static_cast<float>(whole) == v) {
            AppendInt(out, whole);
            out.append(".0");
            return;
        }
    }
    char buf[kFloatTextBytes];
    std::size_t n = FloatText(v, buf);
    bool has_point = std::memchr(buf, '.', n) != nullptr || std::memchr(buf, 'e', n) != nullptr;
    out.append(buf, n);
    if (!has_point) {
        out.append(".0");
    }
}

void TraceWriter::Header(std::string_view members) {
    if (!on_) {
        return;
    }
    size_ = line_start_; // a line left open is dropped
    char* p = Room(members.size() + 64);
    p = Put(p, "{\"format\":\"korva-trace\",\"version\":1");
    if (!members.empty()) {
        *p++ = ',';
        std::memcpy(p, members.data(), members.size());
        p += members.size();
    }
    p = Put(p, "}\n");
    Done(p);
    Commit();
}

void TraceWriter::WriteBegin(std::uint64_t t_ms, const char* fn, std::size_t fn_chars) {
    size_ = line_start_; // a line left open is dropped
    if (fn != head_fn_ || t_ms != head_t_ms_ || head_chars_ > kHeadBytes ||
        capacity_ - size_ < kSeqBytes + kHeadBytes) [[unlikely]] {
        WriteBeginSlow(t_ms, fn, fn_chars);
        return;
    }
    char* p = buffer_.get() + size_;
    std::memcpy(p, seq_text_, kSeqBytes);
    p += seq_chars_;
    std::memcpy(p, head_text_, kHeadBytes);
    Done(p + head_chars_);
    open_at_ = size_;
    part_ = Part::Args;
}

[[gnu::noinline]] void TraceWriter::WriteBeginSlow(std::uint64_t t_ms, const char* fn,
                                                   std::size_t fn_chars) {
    if (fn != head_fn_ || t_ms != head_t_ms_) {
        SetHead(t_ms, fn, fn_chars);
    }
    char* p = Room(kSeqBytes + kHeadBytes);
    std::memcpy(p, seq_text_, kSeqBytes);
    p += seq_chars_;
    if (head_chars_ <= kHeadBytes) {
        std::memcpy(p, head_text_, kHeadBytes);
        p += head_chars_;
    } else {
        // A name too long for the kept head: written out each time.
        p = Put(p, ",\"t\":");
        p = PutInt(p, t_ms);
        p = Put(p, ",\"fn\":\"");
        Done(p);
        p = Room(fn_chars + 16);
        p = PutBytes(p, fn, fn_chars);
        p = Put(p, "\",\"args\":");
    }
    Done(p);
    open_at_ = size_;
    part_ = Part::Args;
}

[[gnu::noinline]] void TraceWriter::SetHead(std::uint64_t t_ms, const char* fn,
                                            std::size_t fn_chars) {
    head_t_ms_ = t_ms;
    head_fn_ = fn;
    char t_text[kIntChars];
    auto t_chars = static_cast<std::size_t>(PutInt(t_text, t_ms) - t_text);
    // The time, the name and the punctuation around them.
    constexpr std::size_t kHeadPunctuation = sizeof(",\"t\":,\"fn\":\"\",\"args\":") - 1;
    head_chars_ = t_chars + fn_chars + kHeadPunctuation;
    if (head_chars_ > kHeadBytes) {
        return;
    }
    char* p = head_text_;
    p = Put(p, ",\"t\":");
    p = PutBytes(p, t_text, t_chars);
    p = Put(p, ",\"fn\":\"");
    p = PutBytes(p, fn, fn_chars);
    p = Put(p, "\",\"args\":");
}

char* TraceWriter::CloseArgs(char* p) {
    if (part_ == Part::Args) {
        p = CloseList(p);
        part_ = Part::None;
    }
    return p;
}

void TraceWriter::WriteArgU32(std::uint32_t v) {
    // Most are handles, the same one call after call.
    if (v != arg_u32_.value || capacity_ - size_ < Number::kBytes + 1) [[unlikely]] {
        WriteArgU32Slow(v);
        return;
    }
    char* p = Sep(buffer_.get() + size_);
    std::memcpy(p, arg_u32_.text, Number::kBytes);
    Done(p + arg_u32_.chars);
}

[[gnu::noinline]] void TraceWriter::WriteArgU32Slow(std::uint32_t v) {
    if (v != arg_u32_.value) {
        arg_u32_.Set(v);
    }
    char* p = Sep(Room(Number::kBytes + 1));
    std::memcpy(p, arg_u32_.text, Number::kBytes);
    Done(p + arg_u32_.chars);
}

void TraceWriter::WriteArgI32(std::int32_t v) {
    Done(PutInt(Sep(Room(kIntChars + 1)), v));
}

[[gnu::noinline]] void TraceWriter::SetFloatText(float v) {
    std::string text;
    AppendF32(text, v);
    std::memcpy(&float_bits_, &v, sizeof float_bits_);
    std::memcpy(float_text_, text.data(), text.size());
    float_chars_ = text.size();
}

void TraceWriter::WriteArgF32(float v) {
    // Most floats are the same speed, call after call: the text of the
    // last one (by its bits, so -0 and 0 stay apart) is kept.
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits != float_bits_ || capacity_ - size_ < kFloatBytes + 1) [[unlikely]] {
        WriteArgF32Slow(v);
        return;
    }
    char* p = Sep(buffer_.get() + size_);
    std::memcpy(p, float_text_, kFloatBytes);
    Done(p + float_chars_);
}

void TraceWriter::KeepFloatText(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits != float_bits_) {
        SetFloatText(v);
    }
}

[[gnu::noinline]] void TraceWriter::WriteArgF32Slow(float v) {
    KeepFloatText(v);
    char* p = Sep(Room(kFloatBytes + 1));
    std::memcpy(p, float_text_, kFloatBytes);
    Done(p + float_chars_);
}

#if KORVA_TRACE_SSE2
namespace {

// Copies the text s to out while scanning it, sixteen bytes at a time, and
// returns its length; or SIZE_MAX, having copied part of it, when a
// character needs escaping, when the text does not end within max_bytes
// (out has room for them), or when the next load would reach into the next
// page, which may not be there: the caller then takes the general path.
// The loads read past the text's end within its page, which the sanitizer
// would count, so it does not check this function.
[[gnu::no_sanitize_address]] std::size_t CopyPlainText(char* out, const char* s,
                                                       std::size_t max_bytes) {
    constexpr std::uintptr_t kPageBytes = 4096;
    const __m128i zero = _mm_setzero_si128();
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1f);
    for (std::size_t i = 0; i + 16 <= max_bytes; i += 16) {
        if ((reinterpret_cast<std::uintptr_t>(s + i) & (kPageBytes - 1)) > kPageBytes - 16) {
            break;
        }
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        // One test a block: the characters that need escaping, and the
        // terminating zero, a control character too.
        auto special = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v))));
        if (special != 0) {
            // The text is plain when the first of them is its end.
            auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
            auto first = static_cast<unsigned>(__builtin_ctz(special));
            if (((ends >> first) & 1u) == 0) {
                break;
            }
            return i + first;
        }
    }
    return SIZE_MAX;
}

} // namespace
#endif

void TraceWriter::WriteArgStr(const char* s) {
    if (s == nullptr) {
        s = "";
    }
#if KORVA_TRACE_SSE2
    // Most texts are short names with nothing to escape: copied as they
    // are scanned, in one pass, when the buffer has room to spare.
    constexpr std::size_t kQuickBytes = 256;
    if (capacity_ - size_ >= kQuickBytes) [[likely]] {
        char* p = Sep(buffer_.get() + size_);
        *p++ = '"';
        // Room for the comma, both quotes and the last block's overrun.
        std::size_t n = CopyPlainText(p, s, kQuickBytes - 3);
        if (n != SIZE_MAX) [[likely]] {
            p += n;
            *p++ = '"';
            Done(p);
            return;
        }
    }
#endif
    WriteArgStrSlow(s);
}

[[gnu::noinline]] void TraceWriter::WriteArgStrSlow(const char* s) {
#if KORVA_TRACE_SSE2
    bool needs_escape = false;
    std::size_t n = ScanText(s, &needs_escape);
    char* p = Sep(Room(JsonStringRoom(n) + 1));
    Done(needs_escape ? PutEscapedJsonString(p, s, n) : PutPlainJsonString(p, s, n));
#else
    std::size_t n = std::strlen(s);
    Done(PutJsonString(Sep(Room(JsonStringRoom(n) + 1)), s, n));
#endif
}

void TraceWriter::WriteRetBool(bool v) {
    char* p = CloseArgs(Room(16));
    Done(v ? Put(p, ",\"ret\":true") : Put(p, ",\"ret\":false"));
}

void TraceWriter::WriteRetI32(std::int32_t v) {
    char* p = CloseArgs(Room(kIntChars + 8));
    Done(PutInt(Put(p, ",\"ret\":"), v));
}

void TraceWriter::WriteRetU32(std::uint32_t v) {
    char* p = CloseArgs(Room(kIntChars + 8));
    Done(PutInt(Put(p, ",\"ret\":"), v));
}

// Needs room for 10 bytes.
char* TraceWriter::OpenOut(char* p) {
    p = CloseArgs(p);
    if (part_ != Part::Out) {
        p = Put(p, ",\"out\":");
        open_at_ = static_cast<std::size_t>(p - buffer_.get());
        part_ = Part::Out;
    }
    return Sep(p);
}

void TraceWriter::WriteOutU32(std::uint32_t v) {
    Done(PutInt(OpenOut(Room(kIntChars + 10)), v));
}
void TraceWriter::WriteOutI32(std::int32_t v) {
    Done(PutInt(OpenOut(Room(kIntChars + 10)), v));
}
void TraceWriter::WriteOutF32(float v) {
    KeepFloatText(v);
    char* p = OpenOut(Room(kFloatBytes + 10));
    std::memcpy(p, float_text_, kFloatBytes);
    Done(p + float_chars_);
}

void TraceWriter::WriteEnd() {
    // A line of a trace to a file, the buffer far from full, and only the
    // last digit of the next line's number to move: the common case.
    char& last_digit = seq_text_[seq_chars_ - 1];
    if (memory_ || file_ == nullptr || capacity_ - size_ < 4 || last_digit == '9' ||
        size_ + 4 >= kFileBufferBytes) [[unlikely]] {
        WriteEndSlow();
        return;
    }
    char* p = buffer_.get() + size_;
    if (part_ != Part::None) {
        p = CloseList(p); // the arguments' or the output cells'
    }
    part_ = Part::Done;
    p = Put(p, "}\n");
    Done(p);
    line_start_ = size_;
    ++seq_;
    ++last_digit;
}

[[gnu::noinline]] void TraceWriter::WriteEndSlow() {
    char* p = CloseArgs(Room(4));
    if (part_ == Part::Out) {
        p = CloseList(p);
    }
    part_ = Part::Done;
    p = Put(p, "}\n");
    Done(p);
    ++seq_;
    IncrementSeqText();
    Commit();
}

void TraceWriter::Number::Set(std::uint64_t v) {
    value = v;
    chars = static_cast<std::size_t>(std::to_chars(text, text + kBytes, v).ptr - text);
}

void TraceWriter::SetSeqText() {
    char* p = Put(seq_text_, "{\"seq\":");
    seq_chars_ = static_cast<std::size_t>(PutInt(p, seq_) - seq_text_);
}

void TraceWriter::IncrementSeqText() {
    // Nine lines in ten only the last digit moves.
    char& last = seq_text_[seq_chars_ - 1];
    if (last != '9') [[likely]] {
        ++last;
        return;
    }
    std::size_t i = seq_chars_;
    while (i > kSeqPrefixChars && seq_text_[i - 1] == '9') {
        seq_text_[--i] = '0';
    }
    if (i > kSeqPrefixChars) {
        ++seq_text_[i - 1];
        return;
    }
    // 9 ... 9 became 10 ... 0.
    char* digits = seq_text_ + kSeqPrefixChars;
    std::memmove(digits + 1, digits, seq_chars_ - kSeqPrefixChars);
    digits[0] = '1';
    ++seq_chars_;
}

void TraceWriter::Commit() {
    if (memory_) {
        memory_text_.append(buffer_.get() + line_start_, size_ - line_start_);
    }
    if (file_ != nullptr) {
        line_start_ = size_;
        if (size_ >= kFileBufferBytes) {
            Flush();
        }
    } else {
        size_ = 0;
        line_start_ = 0;
    }
}

bool TraceWriter::Flush() {
    if (file_ == nullptr) {
        return !write_failed_;
    }
    if (line_start_ != 0) {
        if (std::fwrite(buffer_.get(), 1, line_start_, file_) != line_start_) {
            write_failed_ = true;
        }
        // A line still being built stays, at the front.
        std::memmove(buffer_.get(), buffer_.get() + line_start_, size_ - line_start_);
        size_ -= line_start_;
        line_start_ = 0;
    }
    return !write_failed_;
}

bool TraceWriter::Close() {
    if (file_ == nullptr) {
        return !write_failed_;
    }
    Flush();
    if ((owns_file_ ? std::fclose(file_) : std::fflush(file_)) != 0) {
        write_failed_ = true;
    }
    file_ = nullptr;
    on_ = memory_;
    return !write_failed_;
}

std::vector<std::string> TraceWriter::Lines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < memory_text_.size()) {
        std::size_t end = memory_text_.find('\n', start);
        if (end == std::string::npos) {
            end = memory_text_.size();
        }
        lines.emplace_back(memory_text_, start, end - start);
        start = end + 1;
    }
    return lines;
}

} // namespace sim
