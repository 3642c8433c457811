// TraceWriter.h - the call trace: one JSON line per native call.
//
// A line is built member by member while the native runs, in the fixed
// order seq, t, fn, args, ret, out, with no white space, so that two builds
// that make the same calls write the same bytes. Lines go to memory (for
// tests), to a file, or nowhere. Every native calls these methods several
// times, so each is an inline test of one flag in front of the out-of-line
// work: with tracing off, a native pays a load and a branch per method.
//
// A line is built in the file's own buffer, after the lines that wait to be
// written, so a finished line is simply left where it is; each member makes
// room for its longest form once and is then written through a pointer.
//
// Index
//   KeepInMemory, OpenFile, on   where lines go
//   Header                       the first line
//   Begin, Arg*, Ret*, Out*, End one line, member by member (inline tests)
//   text, TakeText, Lines, calls what was written
//   Flush, Close
//   AppendF32                    the trace's float form

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class TraceWriter {
  public:
    TraceWriter();
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Where lines go. Memory and file may both be on.
    void KeepInMemory(bool on) {
        memory_ = on;
        on_ = memory_ || file_ != nullptr;
    }
    // Opens path for writing; false (with a reason in error) when it cannot.
    bool OpenFile(const std::string& path, std::string* error);
    // Writes to f, which the caller opened and closes: Close only flushes.
    void UseFile(std::FILE* f);
    bool on() const { return on_; }

    // The first line: {"format":"korva-trace","version":1,<members>}.
    // members is JSON text without braces, such as "\"seed\":1".
    void Header(std::string_view members);

    // fn is a name that stays the same text at its address (the natives'
    // names are literals): the head of the line, from the time to the
    // opening of the arguments, is kept for the last time and name, by the
    // name's address, since runs of calls share both.
    void Begin(std::uint64_t t_ms, const char* fn) {
        if (on_) {
            WriteBegin(t_ms, fn, std::char_traits<char>::length(fn));
        }
    }
    // The same, with fn's length known (the natives' names are literals).
    void Begin(std::uint64_t t_ms, const char* fn, std::size_t fn_chars) {
        if (on_) {
            WriteBegin(t_ms, fn, fn_chars);
        }
    }
    void ArgU32(std::uint32_t v) {
        if (on_) {
            WriteArgU32(v);
        }
    }
    void ArgI32(std::int32_t v) {
        if (on_) {
            WriteArgI32(v);
        }
    }
    void ArgF32(float v) {
        if (on_) {
            WriteArgF32(v);
        }
    }
    void ArgStr(const char* s) {
        if (on_) {
            WriteArgStr(s);
        }
    }
    void RetBool(bool v) {
        if (on_) {
            WriteRetBool(v);
        }
    }
    void RetI32(std::int32_t v) {
        if (on_) {
            WriteRetI32(v);
        }
    }
    void RetU32(std::uint32_t v) {
        if (on_) {
            WriteRetU32(v);
        }
    }
    void OutU32(std::uint32_t v) {
        if (on_) {
            WriteOutU32(v);
        }
    }
    void OutI32(std::int32_t v) {
        if (on_) {
            WriteOutI32(v);
        }
    }
    void OutF32(float v) {
        if (on_) {
            WriteOutF32(v);
        }
    }
    void End() {
        if (on_ && part_ != Part::Done) {
            WriteEnd();
        }
    }

    // Lines written so far, the header included (memory only).
    std::string_view text() const { return memory_text_; }
    // The lines kept in memory since the last take, handed over: a reader
    // that streams the trace elsewhere keeps memory flat (the play page's
    // save).
    std::string TakeText() {
        std::string out;
        out.swap(memory_text_);
        return out;
    }
    std::vector<std::string> Lines() const;
    std::uint64_t calls() const { return seq_; }

    // Writes what is buffered to the file; false if the write failed.
    bool Flush();
    // Flushes and closes the file; false if anything failed to reach it.
    bool Close();

    // Appends v in the trace's float form: shortest text that reads back as
    // the same 32-bit value, always with a point or an exponent.
    static void AppendF32(std::string& out, float v);
    // Appends text as a JSON string, quotes included: quotes and
    // backslashes escaped, every control character as \u00XX, the rest as
    // it stands. The one escaper of the trace, for its header too.
    static void AppendJsonString(std::string& out, std::string_view text);

  private:
    enum class Part { None, Args, Out, Done };
    // The work behind the inline methods above, with tracing on.
    void WriteBegin(std::uint64_t t_ms, const char* fn, std::size_t fn_chars);
    void WriteArgU32(std::uint32_t v);
    void WriteArgI32(std::int32_t v);
    void WriteArgF32(float v);
    void WriteArgStr(const char* s);
    void WriteRetBool(bool v);
    void WriteRetI32(std::int32_t v);
    void WriteRetU32(std::uint32_t v);
    void WriteOutU32(std::uint32_t v);
    void WriteOutI32(std::int32_t v);
    void WriteOutF32(float v);
    void WriteEnd();
    // Each of the most frequent members above is a few moves when what it
    // keeps is current and the buffer has room, and hands every other case
    // to its general form here, out of line, so that the quick one saves
    // no registers.
    void WriteBeginSlow(std::uint64_t t_ms, const char* fn, std::size_t fn_chars);
    void WriteArgU32Slow(std::uint32_t v);
    void WriteArgF32Slow(float v);
    void WriteEndSlow();
    // Room for n more bytes of the line; the pointer to write them at.
    char* Room(std::size_t n) {
        if (capacity_ - size_ < n) [[unlikely]] {
            Grow(n);
        }
        return buffer_.get() + size_;
    }
    void Grow(std::size_t n);
    // Where the line goes on after p; p is past what has been written.
    void Done(char* p) { size_ = static_cast<std::size_t>(p - buffer_.get()); }
    // Every value of a list (the arguments, the output cells) is written
    // after a comma, the first one too; closing the list turns its first
    // comma into the opening bracket (CloseList), so that no value asks
    // whether it is the first.
    static char* Sep(char* p) {
        *p = ',';
        return p + 1;
    }
    char* CloseList(char* p) {
        char* open = buffer_.get() + open_at_;
        *open = '[';
        p += p == open ? 1 : 0; // an empty list: the bracket written here
        *p = ']';
        return p + 1;
    }
    void SetHead(std::uint64_t t_ms, const char* fn, std::size_t fn_chars);
    void WriteArgStrSlow(const char* s);
    char* CloseArgs(char* p);
    char* OpenOut(char* p);
    void Commit();

    bool on_ = false; // memory_ || file_ != nullptr, kept for the inline tests
    bool memory_ = false;
    std::FILE* file_ = nullptr;
    bool owns_file_ = false;
    bool write_failed_ = false;
    std::uint64_t seq_ = 0;
    // A number kept as its decimal text as well: the last U32 argument, most
    // often the same handle, call after call.
    struct Number {
        static constexpr std::size_t kBytes = 24; // 20 digits at most, and room
        void Set(std::uint64_t v);
        std::uint64_t value = 0;
        std::size_t chars = 0;
        char text[kBytes] = {};
    };
    Number arg_u32_;
    // The line's start, {"seq": and the number, copied whole (a fixed size
    // is a few moves, not a call) and the pointer moved on by its length;
    // the digits are counted on in place.
    static constexpr std::size_t kSeqPrefixChars = 7; // {"seq":
    static constexpr std::size_t kSeqBytes = 32;      // the prefix and 20 digits, and room
    char seq_text_[kSeqBytes] = {};
    std::size_t seq_chars_ = 0;
    void SetSeqText();
    void IncrementSeqText();
    // The head of the last line, ,"t":<t>,"fn":"<fn>","args":[, for its time
    // and name (by address); copied whole the same way when it fits.
    static constexpr std::size_t kHeadBytes = 96;
    std::uint64_t head_t_ms_ = 0;
    const char* head_fn_ = nullptr; // nullptr: no head kept
    std::size_t head_chars_ = 0;    // more than kHeadBytes: not kept, written each time
    char head_text_[kHeadBytes] = {};
    Part part_ = Part::Done;  // Done: no line open
    std::size_t open_at_ = 0; // where the open list's first comma (or bracket) goes
    // Finished lines waiting for the file, [0, line_start_), then the line
    // being built, [line_start_, size_). Without a file a finished line goes
    // to memory and the buffer starts again.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t line_start_ = 0;
    // The text of the last float written (AppendF32), and its bits; copied
    // whole.
    static constexpr std::size_t kFloatBytes = 32;
    void SetFloatText(float v);
    // The kept text made v's, unless it is v's already.
    void KeepFloatText(float v);
    std::uint32_t float_bits_ = 0;
    std::size_t float_chars_ = 0; // 0: none kept yet
    char float_text_[kFloatBytes] = {};
    std::string memory_text_;
};

} // namespace sim
