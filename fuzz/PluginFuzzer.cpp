// PluginFuzzer.cpp - the plug-in against a host whose every answer comes
// from the fuzz input.
//
// Input: the first byte picks the frame length, the rest feeds the answers
// (FuzzAnswers.h). Every call is checked as it closes (PluginInvariants.h).
// A run ends a few frames after the input is spent and the frame loop is
// back at its top; a run that does not get there, a fault of the host and
// a broken invariant all abort, so the fuzzer keeps the input.

#include "FuzzAnswers.h"
#include "FuzzInput.h"
#include "PluginInput.h"
#include "PluginInvariants.h"
#include "PluginState.h"

#include "plugin/Korva.h"
#include "natives/Host.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Far beyond any input's reach: each byte of input holds the script for at
// most one 5000 ms wait.
constexpr std::uint64_t kRunLimitMs = 24ull * 60 * 60 * 1000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    sim::HostOptions options;
    options.frame_ms = fuzz::FrameLengthMs(input.Byte());
    options.trace_in_memory = false;

    fuzz::ResetPluginState();
    fuzz::FuzzAnswers answers(input, options.frame_ms);
    fuzz::PluginInvariants invariants(answers);

    sim::Host host(options);
    host.SetAnswers(&answers);
    host.SetCallObserver(&invariants);
    host.UseEntry(KorvaMain);
    host.RunUntil(kRunLimitMs);

    if (!host.ok()) {
        fuzz::PluginInvariants::Broken("the host faulted: " + host.fault(), nullptr);
    }
    if (answers.stuck()) {
        fuzz::PluginInvariants::Broken(
            "the script did not get back to its frame loop on settled answers", nullptr);
    }
    if (!answers.spent() || host.clock().now_ms() >= kRunLimitMs) {
        fuzz::PluginInvariants::Broken("the run did not end", nullptr);
    }
    return 0;
}
