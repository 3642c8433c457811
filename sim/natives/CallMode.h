// CallMode.h - how a native call made now is handled, as one value.
//
// Most calls in a long run are plain calls: the script is running, and
// there is nothing to record (tracing off, no call observer), nothing to ask
// (no answer source) and nothing to act on (no fault). A plain call does its
// work on the world and returns; every other call takes the whole road
// through NativeCall, which records, asks and checks.
//
// The mode is kept as the set of reasons a call now cannot be plain. The
// host holds it (Host::call_mode) and changes each reason where its cause
// changes: recorded as the trace's sinks and the observer are set, answered
// as the answer source is set, faulted as a fault is recorded, and outside
// the script from the moment the host stops running the script until it
// resumes it. Nothing else decides whether a call is plain.

#pragma once

#include <cstdint>

namespace sim {

class CallMode {
  public:
    enum Reason : std::uint8_t {
        kRecorded = 1u << 0,      // the trace is on, or a call observer is set
        kAnswered = 1u << 1,      // an answer source stands in for the world
        kFaulted = 1u << 2,       // the run has a fault
        kOutsideScript = 1u << 3, // the script is not running
    };

    // A host starts outside the script, with nothing else set.
    constexpr CallMode() = default;

    // None of the reasons: the call records, asks and checks nothing.
    bool plain() const { return reasons_ == 0; }
    // The call is traced or observed.
    bool recorded() const { return (reasons_ & kRecorded) != 0; }
    // Recorded, and for no other reason taken the whole road: the world
    // answers, the run has no fault, the script is running.
    bool recorded_only() const { return reasons_ == kRecorded; }
    bool Has(Reason r) const { return (reasons_ & r) != 0; }

    void Set(Reason r, bool on) {
        reasons_ = static_cast<std::uint8_t>(on ? reasons_ | r : reasons_ & ~r);
    }

  private:
    std::uint8_t reasons_ = kOutsideScript;
};

} // namespace sim
