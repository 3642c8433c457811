// NativeCall.h - what every native does on entry and exit.
//
// A native opens its trace line on entry, adds its arguments in the host's
// parameter order, then its result and its output cells, and the line is
// closed when the native returns. Handles are looked up here, so that a
// handle the world never gave out stops the run with a message naming the
// call, instead of touching memory it should not.

#pragma once

#include "Host.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sim {

class NativeCall {
  public:
    explicit NativeCall(const char* fn)
        : host(Current(fn)), world(host.world()), tr(host.trace()), ans(host.answers()),
          now_ms(host.clock().now_ms()), fn_(fn), observer_(host.call_observer()) {
        tr.Begin(now_ms, fn);
        if (!host.InScript()) {
            OutsideScript(host, fn);
        }
    }
    ~NativeCall() {
        tr.End();
        if (observer_ != nullptr) {
            observer_->OnCall(ObservedCall{fn_, now_ms, args_, argc_});
        }
        // A call that faulted ends the script here, once everything it built
        // on the script's stack has been destroyed.
        if (!host.ok() && host.InScript()) {
            host.AbandonScript();
        }
    }
    NativeCall(const NativeCall&) = delete;
    NativeCall& operator=(const NativeCall&) = delete;

    Host& host;
    World& world;
    TraceWriter& tr;
    AnswerSource* ans;
    std::uint64_t now_ms;

    const char* fn() const { return fn_; }

    // Arguments, in parameter order.
    void U32(std::uint32_t v) {
        tr.ArgU32(v);
        if (observer_ != nullptr) {
            Keep(CallArg::Kind::U32).u32 = v;
        }
    }
    void I32(std::int32_t v) {
        tr.ArgI32(v);
        if (observer_ != nullptr) {
            Keep(CallArg::Kind::I32).i32 = v;
        }
    }
    void F32(float v) {
        tr.ArgF32(v);
        if (observer_ != nullptr) {
            Keep(CallArg::Kind::F32).f32 = v;
        }
    }
    void Str(const char* s) {
        tr.ArgStr(s);
        if (observer_ != nullptr) {
            Keep(CallArg::Kind::Str).str = s;
        }
    }

    // The result.
    bool Ret(bool v) {
        tr.RetBool(v);
        return v;
    }
    std::int32_t RetI32(std::int32_t v) {
        tr.RetI32(v);
        return v;
    }
    std::uint32_t RetU32(std::uint32_t v) {
        tr.RetU32(v);
        return v;
    }

    // Output cells: written, then traced.
    // A null cell is a fault, and nothing is written through it.
    void OutU32(std::uint32_t* cell, std::uint32_t v) {
        if (Check(cell)) {
            *cell = v;
        }
        tr.OutU32(v);
    }
    void OutI32(std::int32_t* cell, std::int32_t v) {
        if (Check(cell)) {
            *cell = v;
        }
        tr.OutI32(v);
    }
    void OutF32(float* cell, float v) {
        if (Check(cell)) {
            *cell = v;
        }
        tr.OutF32(v);
    }
    // A cell the native reads on entry (its handle goes into args); a null
    // cell reads as handle 0.
    std::uint32_t InOutCell(std::uint32_t* cell) {
        std::uint32_t v = Check(cell) ? *cell : 0;
        U32(v);
        return v;
    }

    // Lookups. A handle the world never gave out is a fault. A character
    // that existed but is gone (deleted, removed by the game) is tolerated,
    // as the game tolerates it, and counted as a stale call.
    Character& CharAt(std::uint32_t handle) {
        Character* c = world.FindChar(handle);
        if (c == nullptr) {
            Bad("character", handle);
            return Scratch<Character>();
        }
        if (!c->exists) {
            ++world.stale_handle_calls;
        }
        return *c;
    }
    CarState& CarAt(std::uint32_t handle) {
        CarState* c = world.FindCar(handle);
        if (c == nullptr) {
            Bad("car", handle);
            return Scratch<CarState>();
        }
        return *c;
    }
    BlipState& BlipAt(std::uint32_t handle) {
        BlipState* b = world.FindBlip(handle);
        if (b == nullptr) {
            Bad("blip", handle);
            return Scratch<BlipState>();
        }
        return *b;
    }
    GroupState& GroupAt(std::uint32_t handle) {
        GroupState* g = world.FindGroup(handle);
        if (g == nullptr) {
            Bad("group", handle);
            return Scratch<GroupState>();
        }
        return *g;
    }
    // The player index must be the one GetPlayerId gave.
    void CheckPlayer(std::int32_t index) {
        if (index != world.player.index || index < 0) {
            host.Fault(std::string(fn_) + ": unknown player index " + std::to_string(index));
        }
    }

  private:
    static Host& Current(const char* fn) {
        Host* h = Host::Current();
        if (h == nullptr) {
            NoHost(fn);
        }
        return *h;
    }
    // The rare paths stay out of line, so that what every native does on
    // every call is small enough to be inlined into it.
    [[gnu::noinline, gnu::cold, noreturn]] static void NoHost(const char* fn) {
        // Only a program that calls a native with no host at all gets
        // here; there is no run to stop, so say so and stop the program.
        std::fprintf(stderr, "korva host: %s called with no host running\n", fn);
        std::abort();
    }
    [[gnu::noinline, gnu::cold]] static void OutsideScript(Host& host, const char* fn) {
        host.Fault(std::string(fn) + " called from outside the script");
    }
    bool Check(const void* cell) {
        if (cell == nullptr) {
            host.Fault(std::string(fn_) + ": null output cell");
            return false;
        }
        return true;
    }
    void Bad(const char* what, std::uint32_t handle) {
        host.Fault(std::string(fn_) + ": unknown " + what + " handle " + std::to_string(handle));
    }

    // Something to hand back for an unknown handle once the fault is
    // recorded, when the call came from outside the script and so returns.
    template <typename T> static T& Scratch() {
        static T thing;
        thing = T{};
        return thing;
    }

    CallArg& Keep(CallArg::Kind kind) {
        assert(argc_ < ObservedCall::kMaxArgs);
        CallArg& a = args_[argc_++];
        a.kind = kind;
        return a;
    }

    const char* fn_;
    CallObserver* observer_;
    // The arguments, kept only while someone observes the calls.
    CallArg args_[ObservedCall::kMaxArgs];
    std::size_t argc_ = 0;
};

// The keyboard query the module gets instead of the platform's.
short QueryKeyState(int virtual_key);

} // namespace sim
