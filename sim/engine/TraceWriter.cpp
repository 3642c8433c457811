#include "engine/TraceWriter.h"

#include "engine/FloatText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace sim {

namespace {

constexpr std::size_t kFileBufferBytes = 1 << 20;

template <typename T> void AppendInt(std::string& out, T v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

bool NeedsEscape(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

} // namespace

void TraceWriter::AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    // Texts are names and messages: runs of plain characters, appended a
    // run at a time rather than a character at a time.
    const char* run = text.data();
    const char* end = text.data() + text.size();
    for (const char* p = run; p != end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!NeedsEscape(c)) {
            continue;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else {
            static const char kHex[] = "0123456789abcdef";
            out.append("\\u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
        run = p + 1;
    }
    out.append(run, static_cast<std::size_t>(end - run));
    out.push_back('"');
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
    file_buffer_.reserve(kFileBufferBytes + 4096);
    on_ = true;
    return true;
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
    line_.assign("{\"format\":\"korva-trace\",\"version\":1");
    if (!members.empty()) {
        line_.push_back(',');
        line_.append(members);
    }
    line_.append("}\n");
    Commit();
}

void TraceWriter::WriteBegin(std::uint64_t t_ms, const char* fn) {
    line_.assign("{\"seq\":");
    AppendInt(line_, seq_);
    line_.append(",\"t\":");
    AppendInt(line_, t_ms);
    line_.append(",\"fn\":\"");
    line_.append(fn);
    line_.append("\",\"args\":[");
    part_ = Part::Args;
    first_ = true;
}

void TraceWriter::Sep() {
    if (!first_) {
        line_.push_back(',');
    }
    first_ = false;
}

void TraceWriter::CloseArgs() {
    if (part_ == Part::Args) {
        line_.push_back(']');
        part_ = Part::None;
    }
}

void TraceWriter::WriteArgU32(std::uint32_t v) {
    Sep();
    AppendInt(line_, v);
}

void TraceWriter::WriteArgI32(std::int32_t v) {
    Sep();
    AppendInt(line_, v);
}

void TraceWriter::WriteArgF32(float v) {
    Sep();
    AppendF32(line_, v);
}

void TraceWriter::WriteArgStr(const char* s) {
    Sep();
    AppendJsonString(line_, s == nullptr ? "" : s);
}

void TraceWriter::WriteRetBool(bool v) {
    CloseArgs();
    line_.append(v ? ",\"ret\":true" : ",\"ret\":false");
}

void TraceWriter::WriteRetI32(std::int32_t v) {
    CloseArgs();
    line_.append(",\"ret\":");
    AppendInt(line_, v);
}

void TraceWriter::WriteRetU32(std::uint32_t v) {
    CloseArgs();
    line_.append(",\"ret\":");
    AppendInt(line_, v);
}

void TraceWriter::OpenOut() {
    CloseArgs();
    if (part_ != Part::Out) {
        line_.append(",\"out\":[");
        part_ = Part::Out;
        first_ = true;
    }
    Sep();
}

void TraceWriter::WriteOutU32(std::uint32_t v) {
    OpenOut();
    AppendInt(line_, v);
}
void TraceWriter::WriteOutI32(std::int32_t v) {
    OpenOut();
    AppendInt(line_, v);
}
void TraceWriter::WriteOutF32(float v) {
    OpenOut();
    AppendF32(line_, v);
}

void TraceWriter::WriteEnd() {
    CloseArgs();
    if (part_ == Part::Out) {
        line_.push_back(']');
    }
    part_ = Part::Done;
    line_.append("}\n");
    ++seq_;
    Commit();
}

void TraceWriter::Commit() {
    if (memory_) {
        memory_text_.append(line_);
    }
    if (file_ != nullptr) {
        file_buffer_.append(line_);
        if (file_buffer_.size() >= kFileBufferBytes) {
            Flush();
        }
    }
}

bool TraceWriter::Flush() {
    if (file_ == nullptr) {
        return !write_failed_;
    }
    if (!file_buffer_.empty()) {
        if (std::fwrite(file_buffer_.data(), 1, file_buffer_.size(), file_) !=
            file_buffer_.size()) {
            write_failed_ = true;
        }
        file_buffer_.clear();
    }
    return !write_failed_;
}

bool TraceWriter::Close() {
    if (file_ == nullptr) {
        return !write_failed_;
    }
    Flush();
    if (std::fclose(file_) != 0) {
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
