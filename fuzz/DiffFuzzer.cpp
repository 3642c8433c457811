// DiffFuzzer.cpp - korva-sim diff against any two texts.
//
// The input is two traces' texts one after the other, split at the first
// byte 0xFF (which no UTF-8 text holds); without one, the text is compared
// with itself, the way most lines of two traces are alike. Whatever the
// texts, the comparison must end with one of its three statuses, say what
// it found where it says it (stdout for 0 and 1, stderr for 2, nothing
// empty), name a line of the text when it refuses one, print nothing a
// terminal would act on, and find a text the same as itself unless it
// refuses it.

#include "common/TraceDiff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Broken(const std::string& what, const sim::TraceDiff& d) {
    std::fprintf(stderr, "korva fuzz: diff: %s\n  status %d\n  text: %s\n  error: %s\n",
                 what.c_str(), d.status, d.text.c_str(), d.error.c_str());
    std::abort();
}

bool Printable(const std::string& s, bool newlines) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && !(newlines && c == '\n')) || c == 0x7F ||
            (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(s[i + 1]) <= 0x9F)) {
            return false;
        }
    }
    return true;
}

void Check(const sim::TraceDiff& d, std::string_view a, std::string_view b) {
    if (d.status < 0 || d.status > 2) {
        Broken("a status outside 0, 1 and 2", d);
    }
    if (d.status == 2 ? (d.error.empty() || !d.text.empty())
                      : (d.text.empty() || !d.error.empty())) {
        Broken("what it found is not where its status says", d);
    }
    if (!Printable(d.text, true) || !Printable(d.error, false)) {
        Broken("a control character printed as it stands", d);
    }
    if (d.status == 2) {
        // "A:LINE: ..." names a line the text has; "A: ..." the file.
        const std::string_view text = d.error.rfind("A", 0) == 0 ? a : b;
        std::size_t colon = d.error.find(':');
        if (colon != 1) {
            Broken("a refusal that names neither text", d);
        }
        std::size_t end = d.error.find(':', colon + 1);
        std::string number = d.error.substr(colon + 1, end - colon - 1);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
            std::uint64_t line = std::strtoull(number.c_str(), nullptr, 10);
            std::uint64_t lines = 1 + static_cast<std::uint64_t>(
                                          std::count(text.begin(), text.end(), '\n'));
            if (line < 1 || line > lines) {
                Broken("a refusal at a line the text does not have", d);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\xFF');
    std::string_view a = input.substr(0, split);
    std::string_view b = split == std::string_view::npos ? a : input.substr(split + 1);
    sim::TraceDiff d = sim::DiffTraceTexts(a, "A", b, "B");
    Check(d, a, b);
    if (a == b && d.status == 1) {
        Broken("a text that differs from itself", d);
    }
    return 0;
}
