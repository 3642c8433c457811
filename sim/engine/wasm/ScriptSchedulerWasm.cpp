// ScriptSchedulerWasm.cpp - the script stack and the switch, for
// WebAssembly: the script is an emscripten fiber, and Wait is a switch back
// to the fiber of the host's frame loop.
//
// WebAssembly has no way to swap stacks, so the build is made with Asyncify:
// a switch unwinds the side that leaves into a buffer of its own and rewinds
// the other side from its buffer. The host's side is wherever Resume is
// called from; an exported function that ends up switching returns to its
// JavaScript caller only once everything it started is done, but its return
// value is lost at the first switch, so such functions hand results back
// through memory.

#include "engine/ScriptScheduler.h"

#include <emscripten/fiber.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sim {

namespace {

// What Asyncify keeps of one side while the other runs: the locals of every
// frame from the fiber's bottom to the switch. The plug-in's deepest wait
// and the host's frame loop are a few frames each; this leaves a wide
// margin.
constexpr std::size_t kUnwindBytes = 64 * 1024;

} // namespace

struct ScriptScheduler::Impl {
    ScriptScheduler* self = nullptr;
    emscripten_fiber_t host{};
    emscripten_fiber_t script{};
    bool host_ready = false;
    std::unique_ptr<char[]> script_stack;
    std::size_t stack_bytes = 0;
    std::unique_ptr<char[]> script_unwind;
    std::unique_ptr<char[]> host_unwind;
    Entry entry = nullptr;
};

namespace {

void ScriptFiberMain(void* param) {
    auto* impl = static_cast<ScriptScheduler::Impl*>(param);
    impl->entry();
    // The plug-in's entry never returns; a script that does is over.
    impl->self->Abandon();
}

} // namespace

ScriptScheduler::ScriptScheduler(std::size_t stack_bytes) : impl_(std::make_unique<Impl>()) {
    assert(stack_bytes >= 64 * 1024 && "the plug-in's deepest wait needs more than a few pages");
    impl_->self = this;
    impl_->stack_bytes = stack_bytes;
    impl_->script_stack = std::make_unique<char[]>(stack_bytes);
    impl_->script_unwind = std::make_unique<char[]>(kUnwindBytes);
    impl_->host_unwind = std::make_unique<char[]>(kUnwindBytes);
}

// An abandoned or suspended script's frames are simply dropped with its
// buffers: the plug-in keeps nothing on its stack that needs unwinding.
ScriptScheduler::~ScriptScheduler() {
    assert(!in_script_);
}

void ScriptScheduler::Start(Entry entry) {
    assert(!started_ && entry != nullptr);
    started_ = true;
    impl_->entry = entry;
    emscripten_fiber_init(&impl_->script, &ScriptFiberMain, impl_.get(), impl_->script_stack.get(),
                          impl_->stack_bytes, impl_->script_unwind.get(), kUnwindBytes);
}

void ScriptScheduler::Resume() {
    assert(started_ && !in_script_);
    if (over_) {
        return;
    }
    if (!impl_->host_ready) {
        // The host's side is the program's own stack, whoever calls Resume.
        emscripten_fiber_init_from_current_context(&impl_->host, impl_->host_unwind.get(),
                                                   kUnwindBytes);
        impl_->host_ready = true;
    }
    in_script_ = true;
    emscripten_fiber_swap(&impl_->host, &impl_->script);
    in_script_ = false;
}

void ScriptScheduler::Yield() {
    assert(in_script_);
    emscripten_fiber_swap(&impl_->script, &impl_->host);
}

void ScriptScheduler::Abandon() {
    assert(in_script_);
    over_ = true;
    emscripten_fiber_swap(&impl_->script, &impl_->host);
    // Over() keeps Resume from switching here again.
    std::fprintf(stderr, "korva host: an abandoned script was resumed\n");
    std::abort();
}

} // namespace sim
