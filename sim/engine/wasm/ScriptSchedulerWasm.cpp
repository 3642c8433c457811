// ScriptSchedulerWasm.cpp - the script stack and the switch, for
// WebAssembly: the script runs on a C stack of its own, and Wait unwinds it
// back to Resume with Asyncify.
//
// WebAssembly cannot swap stacks, so the build is made with Asyncify
// (binaryen's pass), driven from inside the program through the pass's own
// controls (the asyncify.* imports below, which the pass turns into calls of
// the functions it adds):
//
//   Resume   calls the script's entry: the first time from its start, later
//            with a rewind of the frames saved at the last switch.
//   Yield    starts an unwind: each of the script's frames saves its locals
//            in the script's buffer and returns, up to Resume, which stops
//            the unwind and returns to the host. At the next Resume the
//            rewind comes back into Yield, which stops it, and the script
//            runs on from its Wait.
//
// Only the script's side is ever unwound. The host's frames (the frame loop,
// the session, the program, the JavaScript that called it) stay where they
// are, are never instrumented, and return their results as usual. Asyncify
// instruments only the functions that can be on the script's stack at a
// switch: those that reach Yield by direct calls, found by the pass itself,
// and the ones that make an indirect call on the way there, which
// cmake/Wasm.cmake lists (ASYNCIFY_ADD). The natives, which are not among
// them, run as plain WebAssembly.
//
// The C stack (the __stack_pointer of WebAssembly, for locals whose address
// is taken) is not part of what Asyncify saves: the script has a stack of
// its own, and Resume points __stack_pointer at it while the script runs.
// emscripten's checks of the stack pointer against the program's stack
// (-sSTACK_OVERFLOW_CHECK=2) would take that for an overflow; this build
// does not use them.
//
// Abandon leaves the script for good from wherever it is, natives included,
// which Asyncify cannot unwind: it throws (ScriptSwitch.js), past the
// script's frames, to the one JavaScript call through which Resume enters
// the script. The frames in between are dropped without running anything
// more of them, as the native build drops the script's stack.
//
// Yield's half of the controls (the function that starts the unwind and
// stops the rewind) must stay a function of its own: whatever function holds
// those calls is left uninstrumented and is run again from its start at each
// rewind, so if it were inlined into Wait, the rewind would run the rest of
// Wait (its trace line) a second time. It is exported, which keeps binaryen's
// inliner off it as noinline keeps LLVM's.

#include "engine/Invariant.h"
#include "engine/ScriptScheduler.h"

#include <emscripten/emscripten.h>
#include <emscripten/stack.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

#define KORVA_ASYNCIFY(name) __attribute__((import_module("asyncify"), import_name(name)))

extern "C" {
KORVA_ASYNCIFY("start_unwind") void korva_asyncify_start_unwind(void* data);
KORVA_ASYNCIFY("stop_unwind") void korva_asyncify_stop_unwind();
KORVA_ASYNCIFY("start_rewind") void korva_asyncify_start_rewind(void* data);
KORVA_ASYNCIFY("stop_rewind") void korva_asyncify_stop_rewind();
// compiler-rt's setter of __stack_pointer (emscripten_stack_get_current
// reads it).
void stackRestore(std::uintptr_t sp);
// ScriptSwitch.js: calls entry, and says 1 when the script was abandoned on
// the way, else 0; and the abandoning throw.
int korva_script_run(void (*entry)());
[[noreturn]] void korva_script_abandon();
}

namespace sim {

namespace {

// What Asyncify keeps of the script while the host runs: the call indexes
// and live locals of every frame from the entry to Yield. The plug-in's
// deepest wait is a few frames; this leaves a wide margin, and an overflow
// stops the program at the next switch (the pass's own check).
constexpr std::size_t kSavedBytes = 64 * 1024;

// The header the pass reads and writes: where the next saved byte goes, and
// the end of the buffer.
struct AsyncifyData {
    void* next;
    void* end;
};

} // namespace

struct ScriptScheduler::Impl {
    std::unique_ptr<char[]> stack;
    std::size_t stack_bytes = 0;
    std::unique_ptr<char[]> saved;
    AsyncifyData data{};
    std::uintptr_t script_sp = 0; // the script's __stack_pointer at its last switch
    Entry entry = nullptr;
    bool entered = false;   // the entry has begun
    bool unwinding = false; // Yield started an unwind that Resume has not stopped
    bool rewinding = false; // Resume started a rewind that Yield has not stopped
};

namespace {
// The scheduler whose script is running: one at a time, on the one thread.
ScriptScheduler::Impl* g_running = nullptr;
} // namespace

} // namespace sim

// The switch's script side: see the top of this file for why it is a
// function of its own, and exported. It takes nothing, so that Yield, which
// only calls it, is small enough for binaryen to inline into Wait: one frame
// fewer to save and restore at every switch.
extern "C" [[gnu::noinline]] EMSCRIPTEN_KEEPALIVE void korva_script_switch() {
    sim::ScriptScheduler::Impl* impl = sim::g_running;
    if (impl->rewinding) {
        // Resumed: every frame is back, and the script goes on from here.
        impl->rewinding = false;
        korva_asyncify_stop_rewind();
        return;
    }
    impl->data.next = impl->saved.get();
    impl->data.end = impl->saved.get() + sim::kSavedBytes;
    impl->unwinding = true;
    korva_asyncify_start_unwind(&impl->data);
}

namespace sim {

namespace {

// Runs the script on its own stack until it yields, returns or is
// abandoned. The calls of stop_unwind and start_rewind make whichever
// function holds them (binaryen inlines this into Resume) the pass's
// "bottom-most runtime", left uninstrumented with everything that calls it.
void RunScript(ScriptScheduler::Impl* impl, bool* over) {
    std::uintptr_t host_sp = emscripten_stack_get_current();
    if (!impl->entered) {
        impl->entered = true;
        std::uintptr_t top =
            reinterpret_cast<std::uintptr_t>(impl->stack.get()) + impl->stack_bytes;
        stackRestore(top & ~static_cast<std::uintptr_t>(15));
    } else {
        stackRestore(impl->script_sp);
        impl->rewinding = true;
        korva_asyncify_start_rewind(&impl->data);
    }
    g_running = impl;
    if (korva_script_run(impl->entry) != 0) {
        *over = true;
    }
    g_running = nullptr;
    if (impl->unwinding) {
        // The script waits: keep where its stack stands for the rewind.
        korva_asyncify_stop_unwind();
        impl->unwinding = false;
        impl->script_sp = emscripten_stack_get_current();
        // WebAssembly has no guard page below the script's stack: a script
        // that ran past its bottom has written into the heap, and nothing
        // of this run can be trusted after that.
        KORVA_INVARIANT(impl->script_sp > reinterpret_cast<std::uintptr_t>(impl->stack.get()),
                        "the script stays within its stack");
    } else {
        // The plug-in's entry never returns; a script that does is over.
        *over = true;
    }
    stackRestore(host_sp);
}

} // namespace

ScriptScheduler::ScriptScheduler(std::size_t stack_bytes) : impl_(std::make_unique<Impl>()) {
    KORVA_INVARIANT(stack_bytes >= 64 * 1024,
                    "the script stack holds the plug-in's deepest wait (64 KiB at least)");
    impl_->stack_bytes = stack_bytes;
    impl_->stack = std::make_unique<char[]>(stack_bytes);
    impl_->saved = std::make_unique<char[]>(kSavedBytes);
}

// A suspended or abandoned script is simply dropped with its stack and its
// saved frames: the plug-in keeps nothing on its stack that needs unwinding.
ScriptScheduler::~ScriptScheduler() {
    KORVA_INVARIANT(!in_script_, "a scheduler is destroyed only from outside its script");
}

void ScriptScheduler::Start(Entry entry) {
    KORVA_INVARIANT(!started_ && entry != nullptr, "a scheduler starts one script, once");
    started_ = true;
    impl_->entry = entry;
}

void ScriptScheduler::Resume() {
    // Switching into a stack that is running would overwrite its frames.
    KORVA_INVARIANT(started_ && !in_script_,
                    "only a started script that is not running is resumed");
    if (over_) {
        return;
    }
    in_script_ = true;
    RunScript(impl_.get(), &over_);
    in_script_ = false;
}

void ScriptScheduler::Yield() {
    // Debug-only: Yield sits on every frame's path and is reached only from
    // Wait, whose call plumbing already refuses a call from outside the
    // script (NativeCall's OutsideScript).
    assert(in_script_ && impl_.get() == g_running);
    korva_script_switch();
}

void ScriptScheduler::Abandon() {
    // Debug-only: reached only through Host::AbandonScript, from inside a
    // native call, which the call plumbing has already placed in the script.
    assert(in_script_);
    korva_script_abandon();
}

} // namespace sim
