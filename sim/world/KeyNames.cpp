/*
 * Turns key names into virtual-key codes and back, using the same range starts and the same table
 * both ways. Single characters are settled first, then the numbered families, then the table.
 * Where two names share a code, writing gives the one listed first, so ENTER reads as 0x0D but
 * comes back as RETURN, and ALT comes back as MENU.
 */
#include "world/KeyNames.h"

#include <array>
#include <cstdio>

namespace sim {

namespace {

struct NamedKey {
    const char* name;
    int code;
};

// The keys with names of their own; letters, digits, keypad digits and
// function keys are made from their ranges below.
constexpr std::array<NamedKey, 27> kNamedKeys = {{
    {"BACK", 0x08},    {"TAB", 0x09},    {"RETURN", 0x0D},   {"ENTER", 0x0D}, {"SHIFT", 0x10},
    {"CONTROL", 0x11}, {"MENU", 0x12},   {"ALT", 0x12},      {"PAUSE", 0x13}, {"CAPITAL", 0x14},
    {"ESCAPE", 0x1B},  {"SPACE", 0x20},  {"PRIOR", 0x21},    {"NEXT", 0x22},  {"END", 0x23},
    {"HOME", 0x24},    {"LEFT", 0x25},   {"UP", 0x26},       {"RIGHT", 0x27}, {"DOWN", 0x28},
    {"INSERT", 0x2D},  {"DELETE", 0x2E}, {"MULTIPLY", 0x6A}, {"ADD", 0x6B},   {"SUBTRACT", 0x6D},
    {"DECIMAL", 0x6E}, {"DIVIDE", 0x6F},
}};

constexpr int kDigit0 = 0x30;
constexpr int kLetterA = 0x41;
constexpr int kNumpad0 = 0x60;
constexpr int kF1 = 0x70;

// The number that follows the prefix, if it is written plainly and lies from lo to hi: "F12" gives
// 12, while "F01", "F13" and "F1x" give nothing. The limit of two digits also keeps n from
// overflowing.
std::optional<int> NumberAfter(std::string_view name, std::string_view prefix, int lo, int hi) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) {
        return std::nullopt;
    }
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    if (n < lo || n > hi) {
        return std::nullopt;
    }
    return n;
}

} // namespace

std::optional<int> KeyCodeFromName(std::string_view name) {
    if (name.substr(0, 3) == "VK_") {
        name.remove_prefix(3);
    }
    // This must come before the numbered families, so that "F" alone is the letter. A single
    // character that is no letter or digit ends here.
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'A' && c <= 'Z') {
            return kLetterA + (c - 'A');
        }
        if (c >= '0' && c <= '9') {
            return kDigit0 + (c - '0');
        }
        return std::nullopt;
    }
    if (auto n = NumberAfter(name, "NUMPAD", 0, 9)) {
        return kNumpad0 + *n;
    }
    if (auto n = NumberAfter(name, "F", 1, 12)) {
        return kF1 + *n - 1;
    }
    for (const NamedKey& k : kNamedKeys) {
        if (name == k.name) {
            return k.code;
        }
    }
    return std::nullopt;
}

std::string KeyName(int vk) {
    if (vk >= kNumpad0 && vk <= kNumpad0 + 9) {
        return "NUMPAD" + std::to_string(vk - kNumpad0);
    }
    if (vk >= kF1 && vk < kF1 + 12) {
        return "F" + std::to_string(vk - kF1 + 1);
    }
    if (vk >= kLetterA && vk <= kLetterA + 25) {
        return std::string(1, static_cast<char>('A' + (vk - kLetterA)));
    }
    if (vk >= kDigit0 && vk <= kDigit0 + 9) {
        return std::string(1, static_cast<char>('0' + (vk - kDigit0)));
    }
    for (const NamedKey& k : kNamedKeys) {
        if (vk == k.code) {
            return k.name;
        }
    }
    char buf[16];
    // Only the low 16 bits are written, which bounds the text to nine characters. KeyCodeFromName
    // does not read this form back, as it has a space where the prefix has an underscore.
    std::snprintf(buf, sizeof buf, "VK 0x%02X", static_cast<unsigned>(vk) & 0xFFFFu);
    return buf;
}

const char* KnownKeyNamesSummary() {
    return "NUMPAD0..NUMPAD9, F1..F12, A..Z, 0..9, SPACE, RETURN, ESCAPE, TAB, SHIFT, CONTROL, "
           "ALT, arrows LEFT UP RIGHT DOWN, MULTIPLY, ADD, SUBTRACT, DECIMAL, DIVIDE (a VK_ "
           "prefix is allowed)";
}

} // namespace sim
