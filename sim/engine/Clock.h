// Clock.h - the virtual clock and the two script timers.
//
// Game time advances one frame at a time, by a fixed frame length, and only
// while the script waits. TimerA and TimerB count milliseconds since their
// last reset, in unsigned 32-bit arithmetic as the host reports them, so
// they wrap like the real counters would after about 49 days.

#pragma once

#include "engine/Invariant.h"

#include <cassert>
#include <cstdint>

namespace sim {

class Clock {
  public:
    static constexpr std::uint32_t kDefaultFrameMs = 33;

    explicit Clock(std::uint32_t frame_ms = kDefaultFrameMs) : frame_ms_(frame_ms) {
        KORVA_INVARIANT(frame_ms >= 1, "a frame lasts one millisecond at least");
    }

    std::uint64_t now_ms() const { return now_ms_; }
    std::uint32_t frame_ms() const { return frame_ms_; }
    std::uint64_t frames() const { return frames_; }

    void AdvanceFrame() {
        now_ms_ += frame_ms_;
        ++frames_;
    }

    std::uint32_t TimerA() const { return static_cast<std::uint32_t>(now_ms_) - timer_a_base_; }
    std::uint32_t TimerB() const { return static_cast<std::uint32_t>(now_ms_) - timer_b_base_; }
    void SetTimerA(std::uint32_t value_ms) {
        timer_a_base_ = static_cast<std::uint32_t>(now_ms_) - value_ms;
    }
    void SetTimerB(std::uint32_t value_ms) {
        timer_b_base_ = static_cast<std::uint32_t>(now_ms_) - value_ms;
    }

  private:
    std::uint64_t now_ms_ = 0;
    std::uint64_t frames_ = 0;
    std::uint32_t frame_ms_;
    // Both timers start at 0 with the script, as a game's timers do.
    std::uint32_t timer_a_base_ = 0;
    std::uint32_t timer_b_base_ = 0;
};

} // namespace sim
