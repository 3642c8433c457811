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
// changes: traced as the trace's sinks are set, observed as the observer
// is set (and then only for the natives the observer reads: a call it does
// not read is plain if nothing else stands in its way), answered
// as the answer source is set, faulted as a fault is recorded, and outside
// the script from the moment the host stops running the script until it
// resumes it. Nothing else decides whether a call is plain.

#pragma once

#include <cstdint>

namespace sim {

class CallMode {
  public:
    enum Reason : std::uint8_t {
        kTraced = 1u << 0,        // the trace is on
        kAnswered = 1u << 1,      // an answer source stands in for the world
        kFaulted = 1u << 2,       // the run has a fault
        kOutsideScript = 1u << 3, // the script is not running
        kObserved = 1u << 4,      // a call observer is set that reads this call
    };

    // A host starts outside the script, with nothing else set.
    constexpr CallMode() = default;

    // None of the reasons: the call records, asks and checks nothing.
    bool plain() const { return reasons_ == 0; }
    // The call is traced or observed.
    bool recorded() const { return (reasons_ & (kTraced | kObserved)) != 0; }
    bool observed() const { return (reasons_ & kObserved) != 0; }
    // Observed and for no other reason: plain for a call the observer does
    // not read.
    bool only_observed() const { return reasons_ == kObserved; }
    // Traced and for no other reason: the world answers, the run has no
    // fault, the script is running, and nothing observes the call.
    bool only_traced() const { return reasons_ == kTraced; }
    bool Has(Reason r) const { return (reasons_ & r) != 0; }

    // The same mode for a call the observer does not read.
    CallMode Unobserved() const {
        CallMode m = *this;
        m.Set(kObserved, false);
        return m;
    }

    void Set(Reason r, bool on) {
        reasons_ = static_cast<std::uint8_t>(on ? reasons_ | r : reasons_ & ~r);
    }

  private:
    std::uint8_t reasons_ = kOutsideScript;
};

} // namespace sim
