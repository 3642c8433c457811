// TraceWriter.h - the call trace: one JSON line per native call.
//
// A line is built member by member while the native runs, in the fixed
// order seq, t, fn, args, ret, out, with no white space, so that two builds
// that make the same calls write the same bytes. Lines go to memory (for
// tests), to a file, or nowhere. Every native calls these methods several
// times, so each is an inline test of one flag in front of the out-of-line
// work: with tracing off, a native pays a load and a branch per method.

#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class TraceWriter {
  public:
    TraceWriter() = default;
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
    bool on() const { return on_; }

    // The first line: {"format":"korva-trace","version":1,<members>}.
    // members is JSON text without braces, such as "\"seed\":1".
    void Header(std::string_view members);

    void Begin(std::uint64_t t_ms, const char* fn) {
        if (on_) {
            WriteBegin(t_ms, fn);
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
    void WriteBegin(std::uint64_t t_ms, const char* fn);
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
    void Sep();
    void CloseArgs();
    void OpenOut();
    void Commit();

    bool on_ = false; // memory_ || file_ != nullptr, kept for the inline tests
    bool memory_ = false;
    std::FILE* file_ = nullptr;
    bool write_failed_ = false;
    std::uint64_t seq_ = 0;
    Part part_ = Part::Done; // Done: no line open
    bool first_ = true;
    std::string line_;
    std::string file_buffer_;
    std::string memory_text_;
};

} // namespace sim
