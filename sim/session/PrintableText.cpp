/*
 * Walks the text once, byte by byte, copying what may stand and handing control codes to one
 * helper that spells them out.
 */
#include "session/PrintableText.h"

#include <cstdio>

namespace sim {

namespace {

void Escape(unsigned code, std::string* out) {
    // Six characters and the NUL take seven bytes; the codes passed here end at 0x9F.
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", code);
    *out += hex;
}

} // namespace

std::string Printable(std::string_view text, bool keep_newlines) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, or where char is signed UTF-8 bytes from 0x80 up would be negative and count
        // as below 0x20.
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' && keep_newlines) {
            out.push_back('\n');
        } else if (c < 0x20 || c == 0x7F) {
            Escape(c, &out);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control in UTF-8: C2 followed by 80 to 9F.
            Escape(static_cast<unsigned char>(text[++i]), &out);
        } else {
            // Other UTF-8 passes bytewise: C2 A9 stays, as A9 is above 9F.
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

} // namespace sim
