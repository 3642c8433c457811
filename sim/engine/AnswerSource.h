// AnswerSource.h - answers for the natives from somewhere other than the world.
//
// Normally every native answers from the simulated world. For robustness
// runs (a seeded chaos host, a fuzzer) the host is given an AnswerSource
// instead: then every boolean, every value written through a pointer, every
// timer reading and every key state comes from it, and the world is left
// alone. Each question carries the answer that lets the script's waits end
// ("settle"), so a source that has run dry can make every run finish.

#pragma once

#include <cstdint>

namespace sim {

class AnswerSource {
  public:
    virtual ~AnswerSource() = default;

    virtual bool Bool(const char* fn, bool settle) = 0;
    virtual std::int32_t PlayerIndex() = 0;
    virtual std::uint32_t Handle(const char* fn) = 0;
    virtual std::uint32_t Armour() = 0;
    virtual std::int32_t MaxArmour() = 0;
    virtual std::uint16_t KeyState(int virtual_key) = 0;
    // A reading of TimerA or TimerB; real_ms is what the clock says.
    virtual std::uint32_t Timer(std::uint32_t real_ms) = 0;
    virtual std::int32_t Int(const char* fn, std::int32_t min, std::int32_t max) = 0;
    virtual float Float(const char* fn, float min, float max) = 0;
    // Whether the run should stop now (the source is spent and the script
    // has had its chance to settle); checked once per frame.
    virtual bool Done() { return false; }
};

} // namespace sim
