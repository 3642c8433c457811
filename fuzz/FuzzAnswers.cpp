// FuzzAnswers.cpp - the fuzzer's host answers, each decoded from the input's
// next bytes.
//
// Index
//   Byte values with a fixed meaning; boundary tables
//   Booleans, the player, handles
//   Armour and its maximum, key states, timers
//   Random draws (integer and float)
//   The end of the input

#include "FuzzAnswers.h"

#include "korva/KorvaBoundaries.h"

#include <cstring>
#include <span>
#include <vector>

namespace fuzz {

namespace {

// Byte values with a fixed meaning in every answer that takes a number.
constexpr std::uint8_t kRaw = 0xFF;   // the next bytes, as they are
constexpr std::uint8_t kTable = 0xFE; // the next byte picks a boundary value

// The boundary values are the plug-in's own, the ones a chaos host draws
// from too (korva/KorvaBoundaries.h). The armour table puts each price one
// below, at and one above it, then the values far from every price.
const std::vector<std::uint32_t>& ArmourValues() {
    static const std::vector<std::uint32_t> values = [] {
        const sim::ChaosValues& b = sim::KorvaBoundaries();
        std::vector<std::uint32_t> v;
        for (std::uint32_t price : b.prices) {
            v.insert(v.end(), {price - 1u, price, price + 1u});
        }
        v.insert(v.end(), b.far_armour.begin(), b.far_armour.end());
        return v;
    }();
    return values;
}

template <typename T> T Pick(std::span<const T> values, std::uint8_t b) {
    return values[b % values.size()];
}

bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

} // namespace

bool FuzzAnswers::Bool(const char*, bool settle) {
    if (in_.Exhausted()) {
        return settle;
    }
    return (in_.Byte() & 1) != 0 ? !settle : settle;
}

std::int32_t FuzzAnswers::PlayerIndex() {
    std::int32_t index = 0;
    if (!in_.Exhausted()) {
        std::uint8_t b = in_.Byte();
        if (b == kRaw) {
            index = static_cast<std::int32_t>(in_.Word());
        } else if (b >= 0x80) {
            index = -static_cast<std::int32_t>(b - 0x7F); // -1 ...
        } else {
            index = b % 4;
        }
    }
    player_index_ = index;
    return index;
}

std::uint32_t FuzzAnswers::Handle(const char* fn) {
    std::uint8_t b = in_.Exhausted() ? 0 : in_.Byte();
    if (Is(fn, "CreateRandomChar")) {
        // A character the game could not make comes back as 0.
        created_char_ = b == 1 ? 0u : kFirstMadeChar + made_chars_++;
        return created_char_;
    }
    if (Is(fn, "AddBlipForChar")) {
        blip_ = b == 1 ? 0u : kFirstMadeBlip + made_blips_++;
        return blip_;
    }
    std::uint32_t quiet = 0;
    std::uint32_t* remember = nullptr;
    if (Is(fn, "GetPlayerChar")) {
        quiet = 0x1001u;
        remember = &player_char_;
    } else if (Is(fn, "GetCarCharIsUsing")) {
        quiet = 0x2001u;
        remember = &car_;
    } else if (Is(fn, "GetPlayerGroup") || Is(fn, "CreateGroup")) {
        quiet = 0x4001u;
        remember = &group_;
    }
    std::uint32_t h = quiet;
    switch (b) {
    case 0:
        break;
    case 1:
        h = 0;
        break;
    case 2:
        h = 0x80000000u | quiet; // top bit set: still a handle
        break;
    case 3:
        h = 0xFFFFFFFFu;
        break;
    default:
        h = in_.Word();
        break;
    }
    if (remember != nullptr) {
        *remember = h;
    }
    return h;
}

std::uint32_t FuzzAnswers::Armour() {
    if (in_.Exhausted()) {
        return 100;
    }
    std::uint8_t b = in_.Byte();
    if (b == 0) {
        return 100;
    }
    if (b == kRaw) {
        return in_.Word();
    }
    if (b == kTable) {
        return Pick<std::uint32_t>(ArmourValues(), in_.Byte());
    }
    return b - 1u;
}

std::int32_t FuzzAnswers::MaxArmour() {
    if (in_.Exhausted()) {
        return 100;
    }
    std::uint8_t b = in_.Byte();
    if (b == 0) {
        return 100;
    }
    if (b == kRaw) {
        return static_cast<std::int32_t>(in_.Word());
    }
    if (b == kTable) {
        return static_cast<std::int32_t>(Pick<std::uint32_t>(ArmourValues(), in_.Byte()));
    }
    return static_cast<std::int8_t>(b);
}

std::uint16_t FuzzAnswers::KeyState(int) {
    if (in_.Exhausted()) {
        return 0;
    }
    std::uint8_t b = in_.Byte();
    if (b == 0) {
        return 0;
    }
    if (b == kRaw) {
        return in_.Half();
    }
    return Pick(sim::KorvaBoundaries().key_states, b);
}

std::uint32_t FuzzAnswers::Timer(std::uint32_t real_ms) {
    if (in_.Exhausted()) {
        return real_ms;
    }
    std::uint8_t b = in_.Byte();
    if (b == 0) {
        return real_ms;
    }
    if (b == kRaw) {
        return in_.Word();
    }
    std::span<const std::uint32_t> timers = sim::KorvaBoundaries().timer_values;
    if (b <= timers.size()) {
        return timers[b - 1u];
    }
    return real_ms + 8u * b;
}

std::int32_t FuzzAnswers::Int(const char*, std::int32_t min, std::int32_t max) {
    if (in_.Exhausted()) {
        return min;
    }
    std::uint8_t b = in_.Byte();
    if (b == kRaw) {
        return static_cast<std::int32_t>(in_.Word());
    }
    if (b == kTable) {
        return max; // whether the upper bound can come out is the host's
    }
    if (b == 0 || max <= min) {
        return min;
    }
    std::int64_t span = static_cast<std::int64_t>(max) - min;
    return static_cast<std::int32_t>(min + (b - 1) % span);
}

float FuzzAnswers::Float(const char*, float min, float max) {
    if (in_.Exhausted()) {
        return min;
    }
    std::uint8_t b = in_.Byte();
    if (b == kRaw) {
        return in_.FloatBits(); // nan, infinities, denormals ...
    }
    if (b == kTable) {
        return max;
    }
    double unit = (b == 0 ? 0.0 : (b - 1) / 252.0);
    return static_cast<float>(min + (static_cast<double>(max) - min) * unit);
}

void FuzzAnswers::NoteFrameTop() {
    if (in_.Exhausted()) {
        ++tops_after_end_;
    }
}

bool FuzzAnswers::Done() {
    if (!in_.Exhausted()) {
        return false;
    }
    if (tops_after_end_ > kSettledFrames) {
        return true;
    }
    ++frames_after_end_;
    if (frames_after_end_ * frame_ms_ > kSettleLimitMs) {
        stuck_ = true;
        return true;
    }
    return false;
}

} // namespace fuzz
