// SchedulerContract.cpp - the contract every platform's script stack and
// switch keeps (sim/engine/ScriptScheduler.h), as one program built and run
// by each build: natively (ctest sim.scheduler_contract), under node
// (wasm.scheduler_contract) and under Wine (windows.scheduler_contract).
// Exit status 0 when every check holds; each failed check is printed.
//
//   States        Started, InScript and Over before the start, inside the
//                 script, after a yield, after the entry returns and after
//                 an abandon; a Resume of a script that is over does nothing
//   Faults        a fault deep in the script's calls ends the script at that
//                 call: nothing after it runs, now or at a later frame
//   Entry returns the run stops with the same message on every platform
//   Stacks        the script's locals, its own stack (cells a native writes)
//                 and a recursion's frames live across waits, while the
//                 host resumes it from different depths and scribbles over
//                 its own stack between frames
//
// Each platform switches its own way (a switch of stack pointers, fibers,
// Asyncify's unwind and rewind of the script's side alone); these are the
// cases where getting any of that wrong shows.

#include "engine/ScriptScheduler.h"
#include "host/ScriptNatives.h"
#include "natives/Host.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

//-----------------------------------------------------------------------------
// States
//-----------------------------------------------------------------------------

sim::ScriptScheduler* g_scheduler = nullptr;
int g_yields = 0;
bool g_in_script_inside = false;

void YieldingEntry() {
    for (;;) {
        g_in_script_inside = g_scheduler->InScript();
        ++g_yields;
        g_scheduler->Yield();
    }
}

void ReturningAfterAYield() {
    g_scheduler->Yield();
}

void AbandoningAfterAYield() {
    g_scheduler->Yield();
    g_scheduler->Abandon();
}

bool StateIs(const sim::ScriptScheduler& s, bool started, bool in_script, bool over) {
    return s.Started() == started && s.InScript() == in_script && s.Over() == over;
}

void States() {
    {
        sim::ScriptScheduler s;
        g_scheduler = &s;
        g_yields = 0;
        Check(StateIs(s, false, false, false), "a new scheduler has not started");
        s.Start(&YieldingEntry);
        Check(StateIs(s, true, false, false), "started, the script has not run yet");
        Check(g_yields == 0, "Start runs nothing of the script");
        for (int i = 1; i <= 3; ++i) {
            g_in_script_inside = false;
            s.Resume();
            Check(g_in_script_inside, "the script runs in the script");
            Check(StateIs(s, true, false, false), "after a yield: back on the host, not over");
            Check(g_yields == i, "each Resume runs the script to its next yield");
        }
    }
    {
        sim::ScriptScheduler s;
        g_scheduler = &s;
        s.Start(&ReturningAfterAYield);
        s.Resume();
        Check(StateIs(s, true, false, false), "before the entry returns: not over");
        s.Resume();
        Check(StateIs(s, true, false, true), "an entry that returned is over, off the script");
        s.Resume();
        Check(StateIs(s, true, false, true), "a Resume of a script that is over does nothing");
    }
    {
        sim::ScriptScheduler s;
        g_scheduler = &s;
        s.Start(&AbandoningAfterAYield);
        s.Resume();
        s.Resume();
        Check(StateIs(s, true, false, true), "an abandoned script is over, off the script");
        s.Resume();
        Check(StateIs(s, true, false, true), "and is never run again");
    }
    g_scheduler = nullptr;
}

//-----------------------------------------------------------------------------
// Faults
//-----------------------------------------------------------------------------

int g_after_fault = 0;

// Not on the way to Wait, so not instrumented: the throw that leaves the
// script passes through it.
[[gnu::noinline]] void FaultBelow(int depth) {
    if (depth == 0) {
        IsCharOnFire(0xDEADu);
    } else {
        FaultBelow(depth - 1);
    }
    ++g_after_fault;
}

void FaultEntry() {
    Wait(0);
    Wait(0);
    FaultBelow(6);
    g_after_fault = 100;
    for (;;) {
        Wait(0);
    }
}

void Faults() {
    g_after_fault = 0;
    sim::HostOptions options;
    options.trace_in_memory = true;
    sim::Host host(options);
    host.UseEntry(&FaultEntry);
    Check(!host.RunFrames(10), "a fault stops the run");
    Check(Contains(host.fault(), "IsCharOnFire: unknown character handle 57005"),
          "the fault names the call");
    Check(g_after_fault == 0, "nothing after the faulting call runs");
    std::vector<std::string> lines = host.trace().Lines();
    Check(!lines.empty() && Contains(lines.back(), "\"fn\":\"IsCharOnFire\""),
          "the faulting call is the trace's last");
    std::size_t n = lines.size();
    Check(!host.RunFrames(10), "the run stays stopped");
    Check(host.trace().Lines().size() == n && g_after_fault == 0,
          "the abandoned script never runs again");
}

//-----------------------------------------------------------------------------
// Entry returns
//-----------------------------------------------------------------------------

void ReturningEntry() {
    Wait(0);
    Wait(100);
}

void EntryReturns() {
    sim::Host host;
    host.UseEntry(&ReturningEntry);
    Check(!host.RunFrames(20), "an entry that returns stops the run");
    Check(host.fault() == "the script's entry returned; main must run for as long as the game",
          "with the native build's message");
}

//-----------------------------------------------------------------------------
// Stacks
//-----------------------------------------------------------------------------

constexpr int kCells = 256;
constexpr int kDepth = 12;
int g_stack_errors = 0;
int g_rounds = 0;

// Each frame's local lives across the waits below it and its own.
int RecurseAcrossWaits(int n) {
    int local = n * 7 + 3;
    if (n == 0) {
        Wait(0);
        return local;
    }
    int below = RecurseAcrossWaits(n - 1);
    Wait(0);
    return below + local;
}

void StackEntry() {
    // Cells in memory, on the script's own stack: written here, by a
    // native, and read back after frames of the host.
    volatile std::uint32_t cells[kCells];
    for (int i = 0; i < kCells; ++i) {
        cells[i] = static_cast<std::uint32_t>(i) * 2654435761u;
    }
    std::uint32_t armour = 0;
    GetCharArmour(sim::kFirstCharHandle, &armour);
    const std::uint32_t armour_then = armour;
    std::uint32_t sum = 0;
    int expected = 0;
    for (int n = 0; n <= kDepth; ++n) {
        expected += n * 7 + 3;
    }
    for (;;) {
        sum += static_cast<std::uint32_t>(g_rounds);
        Wait(0);
        if (RecurseAcrossWaits(kDepth) != expected) {
            ++g_stack_errors;
        }
        for (int i = 0; i < kCells; ++i) {
            if (cells[i] != static_cast<std::uint32_t>(i) * 2654435761u) {
                ++g_stack_errors;
                break;
            }
        }
        if (armour != armour_then) {
            ++g_stack_errors;
        }
        ++g_rounds;
        // A local held in the function's own locals across the waits.
        if (sum != static_cast<std::uint32_t>(g_rounds * (g_rounds - 1) / 2)) {
            ++g_stack_errors;
        }
    }
}

// The host's side: frames run from deeper and deeper in its own stack,
// with its stack written over before each.
[[gnu::noinline]] bool RunFromDepth(sim::Host& host, int depth) {
    volatile std::uint8_t scribble[2048];
    for (std::size_t i = 0; i < sizeof(scribble); ++i) {
        scribble[i] = static_cast<std::uint8_t>(0xA5 ^ i ^ static_cast<std::size_t>(depth));
    }
    if (depth > 0) {
        return RunFromDepth(host, depth - 1) && scribble[depth] != 0xFFu;
    }
    return host.RunFrames(kDepth + 2);
}

void Stacks() {
    g_stack_errors = 0;
    g_rounds = 0;
    sim::Host host;
    host.UseEntry(&StackEntry);
    bool ran = true;
    for (int depth = 0; depth < 8; ++depth) {
        ran = RunFromDepth(host, depth * 3) && ran;
    }
    Check(ran && host.ok(), "the stack script runs without a fault");
    Check(g_rounds >= 6, "the stack script went round its loop");
    Check(g_stack_errors == 0, "the script's locals and stack live across waits");
}

} // namespace

int main() {
    States();
    Faults();
    EntryReturns();
    Stacks();
    // A run after the others, in the same program: the switch is set up
    // anew with each host.
    Faults();
    if (g_failures != 0) {
        std::printf("%d checks failed\n", g_failures);
        return 1;
    }
    std::printf("scheduler contract: every check holds\n");
    return 0;
}
