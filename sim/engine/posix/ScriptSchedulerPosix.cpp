// ScriptSchedulerPosix.cpp - the script stack and the switch, for x86-64 Linux.
//
// The switch saves the callee-saved registers and the floating-point control
// words on the current stack, stores the stack pointer, and loads the other
// side's. It costs a handful of instructions; no signal mask is touched
// (unlike swapcontext), so a Wait round trip stays in the tens of
// nanoseconds.

#include "engine/ScriptScheduler.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KORVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVA_ASAN 1
#endif
#endif

#if defined(KORVA_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if !defined(__x86_64__)
#error "the stand-in host's script switch is written for x86-64"
#endif

extern "C" __attribute__((visibility("hidden"))) void korva_switch_stack(void** save_sp,
                                                                         void* load_sp);
extern "C" __attribute__((visibility("hidden"))) void korva_script_trampoline();

// Layout pushed by korva_switch_stack, from the saved stack pointer upwards:
// fp control words (8 bytes: mxcsr, x87 control word, two zero bytes), r15,
// r14, r13, r12, rbx, rbp, return address. Loading the control words is
// slow, and both sides nearly always run with the same modes, so they are
// loaded only when the other side's differ from the current ones.
asm(R"(
    .text
    .globl korva_switch_stack
    .hidden korva_switch_stack
    .type korva_switch_stack,@function
korva_switch_stack:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    movq $0, (%rsp)
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq (%rsp), %rax
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    cmpq (%rsp), %rax
    je 1f
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
1:
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size korva_switch_stack, .-korva_switch_stack

    .globl korva_script_trampoline
    .hidden korva_script_trampoline
    .type korva_script_trampoline,@function
korva_script_trampoline:
    andq $-16, %rsp
    call korva_script_body
    ud2
    .size korva_script_trampoline, .-korva_script_trampoline
)");

namespace sim {

struct ScriptScheduler::Impl {
    ScriptScheduler* self = nullptr;
    void* host_sp = nullptr;
    void* script_sp = nullptr;
    void* stack = nullptr; // mapping, guard page first
    std::size_t stack_bytes = 0;
    std::size_t map_bytes = 0;
    Entry entry = nullptr;
    bool entered = false; // the entry has begun on the script stack
    bool closing = false; // the scheduler is going: a resumed script leaves for good
#if defined(KORVA_ASAN)
    void* host_fake_stack = nullptr;
    void* script_fake_stack = nullptr;
    const void* host_stack_bottom = nullptr;
    std::size_t host_stack_size = 0;
#endif
};

namespace {
// The script that korva_script_body starts. Only one script is being entered
// at any moment on this thread.
// Initial-exec: Resume sets it every time, and the default model for a
// shared library would make that a call into the dynamic loader.
thread_local __attribute__((tls_model("initial-exec"))) ScriptScheduler::Impl* g_entering = nullptr;
} // namespace

} // namespace sim

extern "C" void korva_script_body() {
    sim::ScriptScheduler::Impl* impl = sim::g_entering;
#if defined(KORVA_ASAN)
    __sanitizer_finish_switch_fiber(nullptr, &impl->host_stack_bottom, &impl->host_stack_size);
#endif
    impl->entered = true;
    impl->entry();
    // The plug-in's entry never returns; a script that does is over.
    impl->self->Abandon();
}

namespace sim {

ScriptScheduler::ScriptScheduler(std::size_t stack_bytes) : impl_(std::make_unique<Impl>()) {
    long page = sysconf(_SC_PAGESIZE);
    std::size_t page_bytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
    stack_bytes = (stack_bytes + page_bytes - 1) / page_bytes * page_bytes;
    impl_->self = this;
    impl_->stack_bytes = stack_bytes;
    impl_->map_bytes = stack_bytes + page_bytes;
    void* map = mmap(nullptr, impl_->map_bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) {
        std::fprintf(stderr, "korva host: cannot map a %zu-byte script stack\n", stack_bytes);
        std::abort();
    }
    // A guard page below the stack turns an overflow into a clean fault
    // instead of silent corruption of the host's memory.
    mprotect(map, page_bytes, PROT_NONE);
    impl_->stack = map;
}

ScriptScheduler::~ScriptScheduler() {
    // An abandoned script's frames are simply dropped: the plug-in keeps
    // nothing on its stack that needs unwinding.
#if defined(KORVA_ASAN)
    if (impl_->entered && !over_ && !in_script_) {
        // The sanitizer keeps frames of a suspended script off-stack (its
        // "fake stack") until the script says it is leaving. Resume it once
        // so that it does, from Yield, without running any more of it.
        impl_->closing = true;
        Resume();
    }
    // The stack's shadow still marks the dropped frames' guard zones; the
    // next mapping at this address would inherit them as false reports.
    __asan_unpoison_memory_region(impl_->stack, impl_->map_bytes);
#endif
    munmap(impl_->stack, impl_->map_bytes);
}

void ScriptScheduler::Start(Entry entry) {
    assert(!started_ && entry != nullptr);
    started_ = true;
    impl_->entry = entry;
    char* top = static_cast<char*>(impl_->stack) + impl_->map_bytes;
    auto* sp = reinterpret_cast<std::uint64_t*>(top);
    *--sp = 0;                                                         // keeps alignment
    *--sp = reinterpret_cast<std::uint64_t>(&korva_script_trampoline); // return address
    for (int i = 0; i < 6; ++i) {
        *--sp = 0; // rbp rbx r12 r13 r14 r15
    }
    --sp;
    // Start the script with the host's current floating-point modes.
    std::uint32_t mxcsr = 0;
    std::uint16_t fpucw = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("fnstcw %0" : "=m"(fpucw));
    auto* words = reinterpret_cast<std::uint32_t*>(sp);
    words[0] = mxcsr;
    words[1] = fpucw;
    impl_->script_sp = sp;
}

void ScriptScheduler::Resume() {
    assert(started_ && !in_script_);
    if (over_) {
        return;
    }
    in_script_ = true;
    g_entering = impl_.get();
#if defined(KORVA_ASAN)
    __sanitizer_start_switch_fiber(&impl_->host_fake_stack, impl_->stack, impl_->map_bytes);
#endif
    // The script clears in_script_ as it leaves (Yield, Abandon), so that
    // the switch is this function's last act: its return goes straight to
    // the host's frame loop, one unpredictable return fewer per frame.
    korva_switch_stack(&impl_->host_sp, impl_->script_sp);
#if defined(KORVA_ASAN)
    __sanitizer_finish_switch_fiber(impl_->host_fake_stack, nullptr, nullptr);
#endif
}

void ScriptScheduler::Yield() {
    assert(in_script_);
    in_script_ = false;
#if defined(KORVA_ASAN)
    __sanitizer_start_switch_fiber(&impl_->script_fake_stack, impl_->host_stack_bottom,
                                   impl_->host_stack_size);
#endif
    // Without the sanitizer the switch is the last act here too: the
    // script's return goes straight to whoever called Yield's caller, when
    // that caller ends with the call (as Wait does).
    korva_switch_stack(&impl_->script_sp, impl_->host_sp);
#if defined(KORVA_ASAN)
    __sanitizer_finish_switch_fiber(impl_->script_fake_stack, &impl_->host_stack_bottom,
                                    &impl_->host_stack_size);
    if (impl_->closing) {
        Abandon();
    }
#endif
}

void ScriptScheduler::Abandon() {
    assert(in_script_);
    over_ = true;
    in_script_ = false;
#if defined(KORVA_ASAN)
    // nullptr: this stack is never switched to again.
    __sanitizer_start_switch_fiber(nullptr, impl_->host_stack_bottom, impl_->host_stack_size);
#endif
    korva_switch_stack(&impl_->script_sp, impl_->host_sp);
    __builtin_unreachable();
}

} // namespace sim
