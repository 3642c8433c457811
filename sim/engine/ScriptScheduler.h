// ScriptScheduler.h - runs the plug-in's entry as a script on a stack of its
// own, on the host's thread: one of the stand-in host's platform seams,
// implemented once for each platform in
// engine/<platform>/ScriptScheduler<Platform>.cpp (linux, win, wasm).
//
// Wait is a user-space context switch: the script saves its registers, the
// host's frame loop carries on where it left off, and a later Resume() puts
// the script back exactly where it waited. No threads, no locks. There is one
// script per scheduler, and a script that never returns (as the plug-in's
// entry never does) is simply abandoned when the host is done with it.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sim {

class ScriptScheduler {
  public:
    using Entry = void (*)();

    static constexpr std::size_t kDefaultStackBytes = 256 * 1024;

    explicit ScriptScheduler(std::size_t stack_bytes = kDefaultStackBytes);
    ~ScriptScheduler();
    ScriptScheduler(const ScriptScheduler&) = delete;
    ScriptScheduler& operator=(const ScriptScheduler&) = delete;

    // Prepares the script; the first Resume() calls entry on the script stack.
    void Start(Entry entry);

    // Host side: runs the script until it yields, returns or is abandoned.
    void Resume();

    // Script side: back to the host; returns at the next Resume().
    void Yield();

    // Script side: back to the host for good; never returns. Used when the
    // host cannot go on with the script (a call it cannot make sense of).
    [[noreturn]] void Abandon();

    // True from Resume's switch into the script until the script gives the
    // host its turn back (it yields, returns or is abandoned); each platform
    // clears it on the script's side as the script leaves, but for an entry
    // that returned, which leaves no frame of the script's to do it from.
    // The contract is one program that every build runs
    // (tests/sim/engine/SchedulerContract.cpp).
    bool InScript() const { return in_script_; }
    bool Started() const { return started_; }
    // The entry returned or the script was abandoned: it will never run again.
    bool Over() const { return over_; }

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    bool in_script_ = false;
    bool started_ = false;
    bool over_ = false;
    friend struct Impl;
};

} // namespace sim
