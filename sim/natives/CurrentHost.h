// CurrentHost.h - which host answers the natives now.
//
// The natives are plain functions that the module calls by name, with no
// host to hand, so which host they answer for is the one piece of
// process-wide state the stand-in host keeps, and it is kept here alone. A
// host claims it for its whole life (Host holds a Claim as its first
// member); a second host while one lives would silently take the natives
// over, so it stops the program, in every build.
//
// The platforms' own process-wide state (the script that is running, the
// linked-in module's one load) is their files' business, in engine/<platform>.

#pragma once

#include "engine/Invariant.h"

namespace sim {

class Host;

class CurrentHost {
  public:
    // The live host, or nullptr. Inline: every native starts here.
    static Host* Get() { return host_; }
    // The live host while a call made now is plain (CallMode.h), else
    // nullptr: a native's shortcut asks one question instead of two.
    static Host* Plain() { return plain_; }

    class Claim {
      public:
        explicit Claim(Host* host) {
            KORVA_INVARIANT(CurrentHost::host_ == nullptr, "one live host per process");
            CurrentHost::host_ = host;
        }
        ~Claim() {
            CurrentHost::host_ = nullptr;
            CurrentHost::plain_ = nullptr;
        }
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        // The claiming host while its calls take the plain path, else
        // nullptr (the host hands itself in: one load fewer on every frame).
        void SetPlain(Host* plain_host) { CurrentHost::plain_ = plain_host; }
    };

  private:
    static inline Host* host_ = nullptr;
    static inline Host* plain_ = nullptr; // host_ while its call mode is plain
};

} // namespace sim
