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
//
// Which values are boundaries is the plug-in's business, not the host's: the
// caller hands them in (for Korva, korva/KorvaBoundaries.h).

#pragma once

#include "engine/AnswerSource.h"
#include "engine/Random.h"

#include <cstdint>
#include <span>

namespace sim {

// The values a chaos host draws its answers from, besides random ones.
struct ChaosValues {
    std::span<const std::uint32_t> prices;     // armour is drawn at and around each
    std::span<const std::uint32_t> far_armour; // far from every price
    std::span<const std::int32_t> far_max;     // maxima far from every price
    std::span<const std::uint16_t> key_states;
    std::span<const std::uint32_t> timer_values; // every threshold a timer is compared with
    std::span<const std::uint32_t> handles;
};

class ChaosAnswers : public AnswerSource {
  public:
    // values must outlive the answers; each of its lists holds one value at least.
    ChaosAnswers(std::uint64_t seed, const ChaosValues& values);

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

    template <typename T> T Pick(std::span<const T> values) {
        return values[Below(static_cast<std::uint32_t>(values.size()))];
    }

    ChaosValues values_;
    Random random_;
    std::uint64_t answers_ = 0;
};

} // namespace sim
