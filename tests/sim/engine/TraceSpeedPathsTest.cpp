// TraceSpeedPathsTest.cpp - the trace writer's quick paths write the same
// bytes as the general ones: whole floats written as integers, texts
// scanned eight or sixteen characters at a time and copied a run at a time
// around the characters that need escaping, the line number counted on as
// text and the time kept as text between lines, and nothing at all written
// while tracing is off.
//
// Built twice, each time checked against the same texts: in korva_tests over
// the path this processor takes (sixteen bytes at a time with SSE2), and in
// korva_trace_portable_test over the portable one, eight bytes at a time,
// which the WebAssembly build takes (cmake/Native.cmake).

#include "engine/TraceWriter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace korva_test {
namespace {

// The trace's float form by its definition: the shortest text that reads
// back as the same float, with ".0" added when it has neither a point nor
// an exponent.
std::string Shortest(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos) {
        s += ".0";
    }
    return s;
}

std::string Written(float v) {
    std::string out;
    sim::TraceWriter::AppendF32(out, v);
    return out;
}

TEST(TraceSpeedPaths, EveryWholeFloatAroundTheIntegerPathIsWrittenShortest) {
    // Both sides of the five-digit limit, and every value in between.
    for (int i = -200000; i <= 200000; ++i) {
        float v = static_cast<float>(i);
        ASSERT_EQ(Written(v), Shortest(v)) << i;
    }
}

TEST(TraceSpeedPaths, FloatsTheIntegerPathMustLeaveAlone) {
    const float cases[] = {-0.0f,
                           0.5f,
                           -0.5f,
                           99999.5f,
                           -99999.5f,
                           1e+06f,
                           1e+30f,
                           2.5e+05f,
                           0.1f,
                           16777216.0f,
                           1e-45f,
                           -1e+38f,
                           std::nextafter(100000.0f, 0.0f)};
    for (float v : cases) {
        EXPECT_EQ(Written(v), Shortest(v)) << v;
    }
    EXPECT_EQ(Written(-0.0f), "-0.0");
    EXPECT_EQ(Written(2.0f), "2.0");
    EXPECT_EQ(Written(1e+06f), "1e+06");
}

std::string LineWithText(const char* text) {
    sim::TraceWriter tw;
    tw.KeepInMemory(true);
    tw.Begin(0, "PrintStringWithLiteralStringNow");
    tw.ArgStr(text);
    tw.End();
    return std::string(tw.text());
}

TEST(TraceSpeedPaths, TextsAreEscapedWhereverTheSpecialCharactersFall) {
    struct Case {
        const char* text;
        const char* json;
    } cases[] = {
        {"", R"("")"},
        {"PLAIN_NAME", R"("PLAIN_NAME")"},
        {"\"", R"("\"")"},
        {"a\"b", R"("a\"b")"},
        {"\\start", R"("\\start")"},
        {"end\\", R"("end\\")"},
        {"\x01mid\x1f", R"("\u0001mid\u001f")"},
        {"two\n\tcontrols", R"("two\u000a\u0009controls")"},
        {"\"\"\\\\", R"("\"\"\\\\")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const Case& c : cases) {
        std::string expected =
            std::string(R"({"seq":0,"t":0,"fn":"PrintStringWithLiteralStringNow","args":[)") +
            c.json + "]}\n";
        EXPECT_EQ(LineWithText(c.text), expected) << c.json;
    }
}

// Escaping one character at a time, by the definition.
std::string EscapedByDefinition(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

TEST(TraceSpeedPaths, EachSpecialCharacterAtEachPlaceOfTheScans) {
    // Every character that needs escaping, its neighbours that do not, and
    // bytes of UTF-8, at every place of texts of up to two and a half
    // sixteen-byte scans, the text starting at every place of a sixteen-byte
    // block (the scans read whole blocks), after zero bytes that would end
    // it and before characters that would need escaping, were they part of
    // it.
    const unsigned char specials[] = {0x01, 0x1f, 0x20, '"', '!', '#', '\\', '[', ']', 0x80, 0xff};
    alignas(16) char buffer[16 + 40 + 1 + 32];
    auto line = [](const std::string& text) {
        return std::string(R"({"seq":0,"t":0,"fn":"PrintStringWithLiteralStringNow","args":[)") +
               EscapedByDefinition(text) + "]}\n";
    };
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t length = 0; length <= 40; ++length) {
            std::memset(buffer, '"', sizeof buffer);
            std::memset(buffer, '\0', offset);
            char* text = buffer + offset;
            std::memset(text, 'x', length);
            text[length] = '\0';
            ASSERT_EQ(LineWithText(text), line(text))
                << "offset " << offset << ", length " << length;
            for (std::size_t at = 0; at < length; ++at) {
                for (unsigned char c : specials) {
                    text[at] = static_cast<char>(c);
                    ASSERT_EQ(LineWithText(text), line(std::string(text, length)))
                        << "offset " << offset << ", length " << length << ", at " << at
                        << ", byte " << int(c);
                }
                text[at] = 'x';
            }
        }
    }
}

TEST(TraceSpeedPaths, LineNumbersAndTimesAcrossEveryNewDigit) {
    sim::TraceWriter tw;
    tw.KeepInMemory(true);
    // The time changes every third line and grows a digit now and then.
    for (std::uint64_t i = 0; i < 100001; ++i) {
        tw.Begin(i / 3 * 7, "Wait");
        tw.ArgU32(0);
        tw.End();
    }
    std::vector<std::string> lines = tw.Lines();
    ASSERT_EQ(lines.size(), 100001u);
    for (std::uint64_t i = 0; i < lines.size(); ++i) {
        std::string expected = "{\"seq\":" + std::to_string(i) +
                               ",\"t\":" + std::to_string(i / 3 * 7) +
                               ",\"fn\":\"Wait\",\"args\":[0]}";
        ASSERT_EQ(lines[i], expected) << i;
    }
}

TEST(TraceSpeedPaths, NothingIsWrittenOrCountedWhileTracingIsOff) {
    sim::TraceWriter tw;
    tw.Begin(5, "GetCharArmour");
    tw.ArgU32(4097);
    tw.OutU32(50);
    tw.End();
    EXPECT_FALSE(tw.on());
    EXPECT_EQ(tw.calls(), 0u);
    // Turned on, the next line is complete and numbered from 0.
    tw.KeepInMemory(true);
    tw.Begin(6, "TimerB");
    tw.RetU32(7);
    tw.End();
    EXPECT_EQ(tw.text(), "{\"seq\":0,\"t\":6,\"fn\":\"TimerB\",\"args\":[],\"ret\":7}\n");
}

} // namespace
} // namespace korva_test
