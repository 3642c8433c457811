// ChaosAnswers.h - a host whose every answer is drawn from a seed.
//
// The plug-in trusts the host: it tests no result for failure. A chaos run
// checks that this trust never turns into a crash, a hang of the host or a
// fault, whatever the host says: every boolean is drawn (three times in four
// the one that lets the script go on), the player
// index is often negative, handles are 0, small or have the top bit set,
// armour and the maximum sit at, around and far from every cost, key states
// are held, up, toggle bit only or top bit only, and timers read at and
// around every threshold the plug-in compares them with, or wrap. The same
// seed gives the same answers, and so the same trace.

#pragma once

#include "engine/AnswerSource.h"
#include "engine/Random.h"

#include <cstdint>

namespace sim {

class ChaosAnswers : public AnswerSource {
  public:
    explicit ChaosAnswers(std::uint64_t seed) : random_(seed ^ 0xC4A05C4A05ull) {}

    bool Bool(const char* fn, bool settle) override;
    std::int32_t PlayerIndex() override;
    std::uint32_t Handle(const char* fn) override;
    std::uint32_t Armour() override;
    std::int32_t MaxArmour() override;
    std::uint16_t KeyState(int virtual_key) override;
    std::uint32_t Timer(std::uint32_t real_ms) override;
    std::int32_t Int(const char* fn, std::int32_t min, std::int32_t max) override;
    float Float(const char* fn, float min, float max) override;

    std::uint64_t answers() const { return answers_; }

  private:
    // An index below n.
    std::uint32_t Below(std::uint32_t n) {
        return static_cast<std::uint32_t>(random_.Next64() % n);
    }

    Random random_;
    std::uint64_t answers_ = 0;
};

} // namespace sim
