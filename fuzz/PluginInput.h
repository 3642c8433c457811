// PluginInput.h - the plug-in fuzzer's input: one byte that picks the frame
// length, then the answers (FuzzAnswers.h).

#pragma once

#include <array>
#include <cstdint>

namespace fuzz {

// Frame lengths a run may have: the usual 33 ms, short and long frames
// (timers that jump past their thresholds in one frame), and 1 ms frames.
constexpr std::array<std::uint32_t, 8> kFrameLengthsMs = {33, 16, 50, 100, 250, 1000, 1, 7};

inline std::uint32_t FrameLengthMs(std::uint8_t first_byte) {
    return kFrameLengthsMs[first_byte % kFrameLengthsMs.size()];
}

} // namespace fuzz
