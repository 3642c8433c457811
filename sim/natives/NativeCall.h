// NativeCall.h - what every native does on entry and exit.
//
// A native opens its trace line on entry, adds its arguments in the host's
// parameter order, then its result and its output cells, and the line is
// closed when the native returns. Handles are looked up here, so that a
// handle the world never gave out stops the run with a message naming the
// call, instead of touching memory it should not. A plain call (CallMode.h)
// records, asks and checks nothing.
//
// Index
//   NativeCall            entry and exit, and what the native reads there
//     PlainCallHost,      for a native's own plain-call shortcut
//     CharShortcut
//     U32 .. Str          arguments
//     Ret, RetI32, RetU32 the result
//     OutU32 .. InOutCell output cells
//     CharAt .. CheckPlayer  handle lookups and the player index
//     (private)           opening the line; the rare paths, out of line
//   QueryKeyState         the keyboard query the module is given

#pragma once

#include "engine/Invariant.h"
#include "natives/Host.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sim {

class NativeCall {
  public:
    // What a native does on every call is inlined into it, and the call's
    // state stays in registers: nothing here hands out the address of the
    // object itself (the observed arguments are kept by the host), so the
    // compiler need not build it on the stack. In a plain call entry and
    // exit are one test each, and every test of the arguments and the
    // result folds away.
    // The native's name is a literal, so its length and its place among
    // the natives (NativeNames.h) are known here.
    [[gnu::always_inline]] explicit NativeCall(NativeName name)
        : NativeCall(name, Current(name.text)) {}
    [[gnu::always_inline]] ~NativeCall() {
        // The mode is read again: a fault in the call ends a plain one too.
        if (!recorded_ && host.PlainNow(native_)) {
            return;
        }
        if (recorded_) {
            tr.End();
            if (observer_ != nullptr) {
                Notify(host, *observer_, fn_, now_ms, args_from_);
            }
        }
        // A call that faulted ends the script here, once everything it built
        // on the script's stack has been destroyed.
        if (!host.ok() && host.InScript()) [[unlikely]] {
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

    // For a native's own shortcut in a plain call: the host when the call
    // is plain, else nullptr, and the call takes the whole road.
    [[gnu::always_inline]] static Host* PlainCallHost() { return Host::PlainCallHost(); }
    // A native's shortcut on a character: runs work(character of handle)
    // when the call may skip the whole road (it is plain, or would be but
    // for an observer that does not read this native) and the character is
    // found at once and exists. True when work did the call's whole work;
    // false, and the call takes the whole road through a NativeCall, which
    // decides what the handle is. A shortcut taken while an observer is set
    // counts its call, as a NativeCall would.
    template <typename Work>
    [[gnu::always_inline]] static bool CharShortcut(NativeName name, std::uint32_t handle,
                                                    Work&& work) {
        if (Host* h = Host::PlainCallHost()) [[likely]] {
            Character* c = FoundAtOnce(*h, handle);
            return c != nullptr && work(*c);
        }
        Host* h = Host::UnobservedCallHost(name.index);
        if (h == nullptr) {
            return false;
        }
        Character* c = FoundAtOnce(*h, handle);
        if (c == nullptr || !work(*c)) {
            return false;
        }
        h->CountUnobservedCall();
        return true;
    }

    // Arguments, in parameter order. In a call that is not recorded (the
    // common case) each is one test of a flag already in a register, and
    // the tests of one native fold into one.
    void U32(std::uint32_t v) {
        if (recorded_) {
            tr.ArgU32(v);
            if (observer_ != nullptr) {
                host.KeepObservedArg(CallArg::Kind::U32).u32 = v;
            }
        }
    }
    void I32(std::int32_t v) {
        if (recorded_) {
            tr.ArgI32(v);
            if (observer_ != nullptr) {
                host.KeepObservedArg(CallArg::Kind::I32).i32 = v;
            }
        }
    }
    void F32(float v) {
        if (recorded_) {
            tr.ArgF32(v);
            if (observer_ != nullptr) {
                host.KeepObservedArg(CallArg::Kind::F32).f32 = v;
            }
        }
    }
    void Str(const char* s) {
        if (recorded_) {
            tr.ArgStr(s);
            if (observer_ != nullptr) {
                host.KeepObservedArg(CallArg::Kind::Str).str = s;
            }
        }
    }

    // The result.
    bool Ret(bool v) {
        if (recorded_) {
            tr.RetBool(v);
        }
        return v;
    }
    std::int32_t RetI32(std::int32_t v) {
        if (recorded_) {
            tr.RetI32(v);
        }
        return v;
    }
    std::uint32_t RetU32(std::uint32_t v) {
        if (recorded_) {
            tr.RetU32(v);
        }
        return v;
    }

    // Output cells: written, then traced.
    // A null cell is a fault, and nothing is written through it.
    void OutU32(std::uint32_t* cell, std::uint32_t v) {
        if (Check(cell)) {
            *cell = v;
        }
        if (recorded_) {
            tr.OutU32(v);
        }
    }
    void OutI32(std::int32_t* cell, std::int32_t v) {
        if (Check(cell)) {
            *cell = v;
        }
        if (recorded_) {
            tr.OutI32(v);
        }
    }
    void OutF32(float* cell, float v) {
        if (Check(cell)) {
            *cell = v;
        }
        if (recorded_) {
            tr.OutF32(v);
        }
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
    [[gnu::always_inline]] Character& CharAt(std::uint32_t handle) {
        Character* c = world.FindChar(handle);
        if (c == nullptr) [[unlikely]] {
            Bad(host, fn_, "character", handle);
            return Scratch<Character>();
        }
        if (!c->exists) [[unlikely]] {
            ++world.stale_handle_calls;
        }
        return *c;
    }
    CarState& CarAt(std::uint32_t handle) {
        CarState* c = world.FindCar(handle);
        if (c == nullptr) [[unlikely]] {
            Bad(host, fn_, "car", handle);
            return Scratch<CarState>();
        }
        return *c;
    }
    BlipState& BlipAt(std::uint32_t handle) {
        BlipState* b = world.FindBlip(handle);
        if (b == nullptr) [[unlikely]] {
            Bad(host, fn_, "blip", handle);
            return Scratch<BlipState>();
        }
        return *b;
    }
    GroupState& GroupAt(std::uint32_t handle) {
        GroupState* g = world.FindGroup(handle);
        if (g == nullptr) [[unlikely]] {
            Bad(host, fn_, "group", handle);
            return Scratch<GroupState>();
        }
        return *g;
    }
    // The player index must be the one GetPlayerId gave.
    void CheckPlayer(std::int32_t index) {
        if (index != world.player.index || index < 0) [[unlikely]] {
            BadPlayer(host, fn_, index);
        }
    }

  private:
    // The character of handle if it is where it was given out and exists.
    [[gnu::always_inline]] static Character* FoundAtOnce(Host& host, std::uint32_t handle) {
        // World::FindChar's own first test, without its slower search: a
        // handle that is not where it was given out takes the whole road.
        std::vector<Character>& chars = host.world().chars;
        Character* c = chars.data();
        // The player's character, the first handle given out, is always the
        // first and is never dropped (World::player_char), so most calls need
        // no bound.
        // Debug-only: every native on a character passes here.
        assert(!chars.empty());
        if (handle != kFirstCharHandle) [[unlikely]] {
            // The bound is compared in bytes, which spares a division by the
            // size of a character.
            std::size_t i = static_cast<std::uint32_t>(handle - kFirstCharHandle);
            auto bytes = static_cast<std::size_t>(
                reinterpret_cast<const char*>(chars.data() + chars.size()) -
                reinterpret_cast<const char*>(chars.data()));
            if (i * sizeof(Character) >= bytes) {
                return nullptr;
            }
            c += i;
        }
        return c->handle == handle && c->exists ? c : nullptr;
    }
    [[gnu::always_inline]] NativeCall(NativeName name, Host& h)
        : NativeCall(name, h, h.CallModeOf(name.index)) {}
    [[gnu::always_inline]] NativeCall(NativeName name, Host& h, CallMode mode)
        : host(h), world(h.world()), tr(h.trace()), ans(mode.plain() ? nullptr : h.answers()),
          now_ms(h.clock().now_ms()), fn_(name.text), fn_chars_(name.chars), native_(name.index),
          observer_(mode.observed() ? h.call_observer() : nullptr), recorded_(mode.recorded()) {
        if (!mode.plain()) {
            Open();
        }
    }
    void Open() {
        if (recorded_) {
            tr.Begin(now_ms, fn_, fn_chars_);
            if (observer_ != nullptr) {
                args_from_ = host.ObservedArgsTop();
            }
        }
        if (!host.InScript()) [[unlikely]] {
            OutsideScript(host, fn_);
        }
    }
    static Host& Current(const char* fn) {
        Host* h = Host::Current();
        if (h == nullptr) [[unlikely]] {
            NoHost(fn);
        }
        return *h;
    }
    // The rare paths stay out of line and take what they need by value, so
    // that what every native does on every call is small enough to be
    // inlined into it.
    [[gnu::noinline, gnu::cold, noreturn]] static void NoHost(const char* fn) {
        // Only a program that calls a native with no host at all gets
        // here; there is no run to stop, so say so and stop the program.
        std::fprintf(stderr, "korva host: %s called with no host running\n", fn);
        std::abort();
    }
    [[gnu::noinline, gnu::cold]] static void OutsideScript(Host& host, const char* fn) {
        host.Fault(std::string(fn) + " called from outside the script");
    }
    [[gnu::noinline]] static void Notify(Host& host, CallObserver& observer, const char* fn,
                                         std::uint64_t t_ms, std::size_t args_from) {
        observer.OnCall(ObservedCall{fn, t_ms, host.ObservedArgs(args_from),
                                     host.ObservedArgsTop() - args_from});
        host.DropObservedArgs(args_from);
    }
    bool Check(const void* cell) {
        if (cell == nullptr) [[unlikely]] {
            NullCell(host, fn_);
            return false;
        }
        return true;
    }
    [[gnu::noinline, gnu::cold]] static void NullCell(Host& host, const char* fn) {
        host.Fault(std::string(fn) + ": null output cell");
    }
    [[gnu::noinline, gnu::cold]] static void Bad(Host& host, const char* fn, const char* what,
                                                 std::uint32_t handle) {
        host.Fault(std::string(fn) + ": unknown " + what + " handle " + std::to_string(handle));
    }
    [[gnu::noinline, gnu::cold]] static void BadPlayer(Host& host, const char* fn,
                                                       std::int32_t index) {
        host.Fault(std::string(fn) + ": unknown player index " + std::to_string(index));
    }

    // Something to hand back for an unknown handle once the fault is
    // recorded, when the call came from outside the script and so returns.
    template <typename T> [[gnu::noinline, gnu::cold]] static T& Scratch() {
        static T thing;
        thing = T{};
        return thing;
    }

    const char* fn_;
    std::size_t fn_chars_;
    std::size_t native_; // its place in kNativeNames
    CallObserver* observer_;
    // The call is traced or observed (CallMode::recorded, as it opened).
    bool recorded_;
    // Where this call's arguments begin among those the host keeps for the
    // observer.
    std::size_t args_from_ = 0;
};

// The keyboard query the module gets instead of the platform's.
short QueryKeyState(int virtual_key);

} // namespace sim
