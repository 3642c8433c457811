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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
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

TEST(TraceSpeedPaths, TextsEndingNearTheEndOfAPage) {
    // A text is copied sixteen bytes at a time as it is scanned, until a
    // load would reach into the next page; there the general path takes
    // over, the comma before the text and the text itself written once.
    // Two pages, so that the bytes past the first page's end are there (the
    // writer must not read them as the text's, nor rely on them).
    constexpr std::size_t kPage = 4096;
    std::unique_ptr<char, decltype(&std::free)> pages(
        static_cast<char*>(std::aligned_alloc(kPage, 2 * kPage)), &std::free);
    ASSERT_NE(pages, nullptr);
    char* page_end = pages.get() + kPage;
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t gap = 0; gap <= 17; ++gap) {
            for (const char* fill : {"x", "\""}) {
                std::memset(pages.get(), 'y', 2 * kPage);
                char* text = page_end - gap - length - 1;
                std::memset(text, 'x', length);
                if (length > 0 && fill[0] == '"') {
                    text[length / 2] = '"';
                }
                text[length] = '\0';
                sim::TraceWriter tw;
                tw.KeepInMemory(true);
                tw.Begin(0, "PrintStringWithLiteralStringNow");
                tw.ArgStr(text);
                tw.ArgStr(text);
                tw.End();
                std::string json = EscapedByDefinition(text);
                ASSERT_EQ(tw.text(),
                          std::string(
                              R"({"seq":0,"t":0,"fn":"PrintStringWithLiteralStringNow","args":[)") +
                              json + "," + json + "]}\n")
                    << "length " << length << ", gap " << gap;
            }
        }
    }
}

// The same calls, written by a writer to a file and by another to memory;
// the lines, as memory got them.
template <typename Calls>
void ExpectFileAsMemory(const Calls& calls, std::vector<std::string>* lines) {
    sim::TraceWriter in_memory;
    in_memory.KeepInMemory(true);
    calls(in_memory);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        sim::TraceWriter to_file;
        to_file.UseFile(f);
        calls(to_file);
        ASSERT_TRUE(to_file.Close());
    }
    std::string written;
    std::rewind(f);
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
        written.append(chunk, n);
    }
    std::fclose(f);
    ASSERT_EQ(written.size(), in_memory.text().size());
    ASSERT_TRUE(written == in_memory.text());
    *lines = in_memory.Lines();
}

TEST(TraceSpeedPaths, AFileGetsTheLinesMemoryGets) {
    // A file's lines end on a path of their own (no copy to memory, the
    // next line's number counted on in place, a flush when the buffer is
    // full); the head of a line is kept for the last time and name. Lines
    // of every shape, names kept and one too long to keep, times that change
    // and grow, past several flushes and every new digit of the line number.
    const std::string long_name(120, 'N');
    std::vector<std::string> lines;
    ExpectFileAsMemory(
        [&](sim::TraceWriter& tw) {
            tw.Header("\"seed\":1");
            for (std::uint64_t i = 0; i < 40000; ++i) {
                std::uint64_t t = i / 7 * 33;
                switch (i % 5) {
                case 0:
                    tw.Begin(t, "SetCharAnimSpeed");
                    tw.ArgU32(4097);
                    tw.ArgStr("MOVE_PLAYER");
                    tw.ArgStr(i % 3 == 0 ? "RUN_STRAFE_B" : "WSTART_TURN_L180_AND_MORE_OF_IT");
                    tw.ArgF32(i % 11 == 0 ? 1.5f : 2.0f);
                    break;
                case 1:
                    tw.Begin(t, "GetCharCoordinates");
                    tw.ArgU32(static_cast<std::uint32_t>(4097 + i % 2));
                    tw.OutF32(1.25f);
                    tw.OutF32(-0.0f);
                    tw.OutF32(1e+30f);
                    break;
                case 2:
                    tw.Begin(t, long_name.c_str());
                    tw.ArgI32(-static_cast<std::int32_t>(i));
                    tw.RetBool(i % 2 == 0);
                    tw.OutI32(3);
                    break;
                case 3:
                    tw.Begin(t, "GetKeyState");
                    tw.ArgI32(105);
                    tw.RetI32(-128);
                    break;
                default:
                    tw.Begin(t, "Wait");
                    tw.ArgU32(0);
                    break;
                }
                tw.End();
            }
        },
        &lines);
    ASSERT_EQ(lines.size(), 40001u);
    // The first lines, by hand: a head kept is never another time's or
    // another name's.
    const std::vector<std::string> first = {
        R"({"format":"korva-trace","version":1,"seed":1})",
        R"({"seq":0,"t":0,"fn":"SetCharAnimSpeed","args":[4097,"MOVE_PLAYER","RUN_STRAFE_B",1.5]})",
        R"({"seq":1,"t":0,"fn":"GetCharCoordinates","args":[4098],"out":[1.25,-0.0,1e+30]})",
        R"({"seq":2,"t":0,"fn":")" + long_name + R"(","args":[-2],"ret":true,"out":[3]})",
        R"({"seq":3,"t":0,"fn":"GetKeyState","args":[105],"ret":-128})",
        R"({"seq":4,"t":0,"fn":"Wait","args":[0]})",
        R"({"seq":5,"t":0,"fn":"SetCharAnimSpeed","args":[4097,"MOVE_PLAYER","WSTART_TURN_L180_AND_MORE_OF_IT",2.0]})",
        R"({"seq":6,"t":0,"fn":"GetCharCoordinates","args":[4097],"out":[1.25,-0.0,1e+30]})",
        R"({"seq":7,"t":33,"fn":")" + long_name + R"(","args":[-7],"ret":false,"out":[3]})",
        R"({"seq":8,"t":33,"fn":"GetKeyState","args":[105],"ret":-128})",
    };
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(lines[i], first[i]) << i;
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
