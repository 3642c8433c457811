// ScriptSchedulerWin.cpp - the script stack and the switch, for 32-bit
// Windows: the script is a fiber, and Wait is a switch back to the fiber of
// the host's frame loop.
//
// Both fibers are made with FIBER_FLAG_FLOAT_SWITCH, so each side keeps its
// own floating-point control words across the switch, as the x86-64 switch
// of the native build does.

#include "engine/Invariant.h"
#include "engine/ScriptScheduler.h"

#include <windows.h>
// winbase.h defines Yield() away as an empty macro (a relic of 16-bit
// Windows); the scheduler's method of that name must stay visible.
#undef Yield

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace sim {

struct ScriptScheduler::Impl {
    ScriptScheduler* self = nullptr;
    void* host_fiber = nullptr;
    void* script_fiber = nullptr;
    // The thread was a plain thread until this scheduler made it a fiber;
    // it is made a thread again when the scheduler goes.
    bool converted_thread = false;
    std::size_t stack_bytes = 0;
    Entry entry = nullptr;
};

namespace {

void WINAPI ScriptFiberMain(void* param) {
    auto* impl = static_cast<ScriptScheduler::Impl*>(param);
    impl->entry();
    // The plug-in's entry never returns; a script that does is over.
    impl->self->Abandon();
}

// GetCurrentFiber, read straight from the thread's information block (the
// fiber data at fs:0x10 on 32-bit x86): the header's inline version trips
// GCC 12's array-bounds check, a false alarm that -Werror would make fatal.
void* CurrentFiber() {
    void* fiber = nullptr;
    asm volatile("movl %%fs:0x10, %0" : "=r"(fiber));
    return fiber;
}

[[noreturn]] void FiberFailure(const char* what) {
    std::fprintf(stderr, "korva host: %s failed (Windows error %lu)\n", what,
                 static_cast<unsigned long>(GetLastError()));
    std::abort();
}

} // namespace

ScriptScheduler::ScriptScheduler(std::size_t stack_bytes) : impl_(std::make_unique<Impl>()) {
    KORVA_INVARIANT(stack_bytes >= 64 * 1024,
                    "the script stack holds the plug-in's deepest wait (64 KiB at least)");
    impl_->self = this;
    impl_->stack_bytes = stack_bytes;
}

ScriptScheduler::~ScriptScheduler() {
    KORVA_INVARIANT(!in_script_, "a scheduler is destroyed only from outside its script");
    // An abandoned script's frames are simply dropped: the plug-in keeps
    // nothing on its stack that needs unwinding.
    if (impl_->script_fiber != nullptr) {
        DeleteFiber(impl_->script_fiber);
    }
    if (impl_->converted_thread) {
        ConvertFiberToThread();
    }
}

void ScriptScheduler::Start(Entry entry) {
    KORVA_INVARIANT(!started_ && entry != nullptr, "a scheduler starts one script, once");
    started_ = true;
    impl_->entry = entry;
    // The stack is reserved in full and committed as it grows; Windows puts
    // a guard page below it, so an overflow is a clean fault.
    impl_->script_fiber = CreateFiberEx(0, impl_->stack_bytes, FIBER_FLAG_FLOAT_SWITCH,
                                        &ScriptFiberMain, impl_.get());
    if (impl_->script_fiber == nullptr) {
        FiberFailure("CreateFiberEx for the script");
    }
}

void ScriptScheduler::Resume() {
    // Switching into a stack that is running would overwrite its frames.
    KORVA_INVARIANT(started_ && !in_script_,
                    "only a started script that is not running is resumed");
    if (over_) {
        return;
    }
    if (impl_->host_fiber == nullptr) {
        // The host's frame loop becomes a fiber on its first switch; a thread
        // that already is one (a host inside a fiber of its own) is used as is.
        impl_->host_fiber = ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
        if (impl_->host_fiber != nullptr) {
            impl_->converted_thread = true;
        } else if (GetLastError() == ERROR_ALREADY_FIBER) {
            impl_->host_fiber = CurrentFiber();
        } else {
            FiberFailure("ConvertThreadToFiberEx for the host");
        }
    }
    // Debug-only: every frame passes here, and the host's one frame loop is
    // its only caller.
    assert(CurrentFiber() == impl_->host_fiber && "Resume from the host's own fiber only");
    in_script_ = true;
    // The script clears in_script_ as it leaves (Yield, Abandon).
    SwitchToFiber(impl_->script_fiber);
}

void ScriptScheduler::Yield() {
    // Debug-only: Yield sits on every frame's path and is reached only from
    // Wait, whose call plumbing already refuses a call from outside the
    // script (NativeCall's OutsideScript).
    assert(in_script_);
    in_script_ = false;
    SwitchToFiber(impl_->host_fiber);
}

void ScriptScheduler::Abandon() {
    // Debug-only: reached only through Host::AbandonScript, from inside a
    // native call, which the call plumbing has already placed in the script.
    assert(in_script_);
    over_ = true;
    in_script_ = false;
    SwitchToFiber(impl_->host_fiber);
    // Over() keeps Resume from switching here again.
    std::abort();
}

} // namespace sim
