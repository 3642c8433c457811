// ScriptSchedulerPosix.cpp - the script stack and the switch, for x86-64 Linux.
//
// The switch saves the callee-saved registers and the floating-point control
// words on the current stack, stores the stack pointer, and loads the other
// side's. It costs a handful of instructions; no signal mask is touched
// (unlike swapcontext), so a Wait round trip takes about as long as Boost's
// jump_fcontext round trip (bench/HostBench.cpp measures both).

#include "engine/Invariant.h"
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

// Two copies of one switch: korva_switch_to_script (Resume) and
// korva_switch_to_host (Yield, Abandon), so that each ends in a jump of its
// own whose target the processor learns (the host's resume point, the
// script's wait).
extern "C" __attribute__((visibility("hidden"))) void korva_switch_to_script(void** save_sp,
                                                                             void* load_sp);
extern "C" __attribute__((visibility("hidden"))) void korva_switch_to_host(void** save_sp,
                                                                           void* load_sp);
extern "C" __attribute__((visibility("hidden"))) void korva_script_trampoline();

// The frame a switch leaves on the stack it leaves, from the saved stack
// pointer upwards: the floating-point control words (8 bytes: mxcsr, the x87
// control word, two bytes unused), r12, r13, r14, r15, rbx, rbp, and the
// return address (64 bytes in all).
//
// The switch goes on at the other side's return address with a jump rather
// than a return: the processor predicts a return from its own record of
// calls, which a switch of stacks always contradicts, while the jump's
// target is the same every time. (The returns cost about ten nanoseconds a
// round trip.)
//
// mxcsr is loaded every time: reading back what stmxcsr has just stored,
// to load it only when it differs, costs more than loading it, since the
// processor does not forward that store to a load. The x87 control word is
// read back with a load of its own width, which is forwarded, and loaded
// (slowly) only when the other side's differs. A wide load of both words
// would wait for both stores to reach the cache.
asm(R"(
    .macro KORVA_SWITCH name
    .text
    .globl \name
    .hidden \name
    .type \name,@function
    .p2align 4
\name:
    subq $0x38, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %r12, 0x08(%rsp)
    movq %r13, 0x10(%rsp)
    movq %r14, 0x18(%rsp)
    movq %r15, 0x20(%rsp)
    movq %rbx, 0x28(%rsp)
    movq %rbp, 0x30(%rsp)
    movzwl 4(%rsp), %ecx
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    cmpw 4(%rsp), %cx
    jne 2f
1:
    movq 0x38(%rsp), %rdx
    movq 0x08(%rsp), %r12
    movq 0x10(%rsp), %r13
    movq 0x18(%rsp), %r14
    movq 0x20(%rsp), %r15
    movq 0x28(%rsp), %rbx
    movq 0x30(%rsp), %rbp
    addq $0x40, %rsp
    jmp *%rdx
2:
    fldcw 4(%rsp)
    jmp 1b
    .size \name, .-\name
    .endm

    KORVA_SWITCH korva_switch_to_script
    KORVA_SWITCH korva_switch_to_host

    .globl korva_script_trampoline
    .hidden korva_script_trampoline
    .type korva_script_trampoline,@function
korva_script_trampoline:
    movq %r12, %rdi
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

} // namespace sim

// The first switch to a script lands in the trampoline, which hands on the
// scheduler that Start left in the frame's r12.
extern "C" __attribute__((visibility("hidden"))) void
korva_script_body(sim::ScriptScheduler::Impl* impl) {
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
    KORVA_INVARIANT(!started_ && entry != nullptr, "a scheduler starts one script, once");
    started_ = true;
    impl_->entry = entry;
    // The frame a switch would have left (see the switch above), the last
    // word of the mapping kept free so the trampoline starts aligned.
    char* top = static_cast<char*>(impl_->stack) + impl_->map_bytes;
    auto* sp = reinterpret_cast<std::uint64_t*>(top) - 9;
    for (int i = 0; i < 9; ++i) {
        sp[i] = 0;
    }
    sp[1] = reinterpret_cast<std::uint64_t>(impl_.get());              // r12, for the trampoline
    sp[7] = reinterpret_cast<std::uint64_t>(&korva_script_trampoline); // return address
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
    // Switching into a stack that is running would overwrite its frames.
    KORVA_INVARIANT(started_ && !in_script_,
                    "only a started script that is not running is resumed");
    if (over_) {
        return;
    }
    in_script_ = true;
#if defined(KORVA_ASAN)
    __sanitizer_start_switch_fiber(&impl_->host_fake_stack, impl_->stack, impl_->map_bytes);
#endif
    // The script clears in_script_ as it leaves (Yield, Abandon), so that
    // the switch is this function's last act: its return goes straight to
    // the host's frame loop, one unpredictable return fewer per frame.
    korva_switch_to_script(&impl_->host_sp, impl_->script_sp);
#if defined(KORVA_ASAN)
    __sanitizer_finish_switch_fiber(impl_->host_fake_stack, nullptr, nullptr);
#endif
}

void ScriptScheduler::Yield() {
    // Debug-only: Yield sits on every frame's path and is reached only from
    // Wait, whose call plumbing already refuses a call from outside the
    // script (NativeCall's OutsideScript).
    assert(in_script_);
    in_script_ = false;
#if defined(KORVA_ASAN)
    __sanitizer_start_switch_fiber(&impl_->script_fake_stack, impl_->host_stack_bottom,
                                   impl_->host_stack_size);
#endif
    // Without the sanitizer the switch is the last act here too: the
    // script's return goes straight to whoever called Yield's caller, when
    // that caller ends with the call (as Wait does).
    korva_switch_to_host(&impl_->script_sp, impl_->host_sp);
#if defined(KORVA_ASAN)
    __sanitizer_finish_switch_fiber(impl_->script_fake_stack, &impl_->host_stack_bottom,
                                    &impl_->host_stack_size);
    if (impl_->closing) {
        Abandon();
    }
#endif
}

void ScriptScheduler::Abandon() {
    // Debug-only: reached only through Host::AbandonScript, from inside a
    // native call, which the call plumbing has already placed in the script.
    assert(in_script_);
    over_ = true;
    in_script_ = false;
#if defined(KORVA_ASAN)
    // nullptr: this stack is never switched to again.
    __sanitizer_start_switch_fiber(nullptr, impl_->host_stack_bottom, impl_->host_stack_size);
#endif
    korva_switch_to_host(&impl_->script_sp, impl_->host_sp);
    __builtin_unreachable();
}

} // namespace sim
