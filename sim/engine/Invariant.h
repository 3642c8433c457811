#pragma once
// KORVA_INVARIANT: a check that stays on in every build.
//
// The stand-in host's identity and memory rest on a few invariants (one
// live host per process, the live session's bookkeeping, the script stack's
// bounds). A broken one means the run can no longer be trusted, and the
// builds people run (release, wasm, the Windows stand-in) are exactly the
// ones where `assert` is compiled out. So these are checked always: the
// check names the invariant and stops the program.
//
// Plain `assert` remains for checks on paths too hot to pay for a branch in
// release; each such assert says why it may be debug-only.

namespace sim {

[[noreturn, gnu::cold, gnu::noinline]] void InvariantBroken(const char* invariant, const char* file,
                                                            int line);

} // namespace sim

#define KORVA_INVARIANT(cond, invariant)                                                           \
    do {                                                                                           \
        if (!(cond)) [[unlikely]] {                                                                \
            ::sim::InvariantBroken(invariant, __FILE__, __LINE__);                                 \
        }                                                                                          \
    } while (0)
