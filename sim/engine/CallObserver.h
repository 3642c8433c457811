// CallObserver.h - a look at every native call as it closes.
//
// A checker that watches the plug-in call by call (the fuzzer's invariants:
// the roster's indices, the shooter deleted before the shove returns, only
// known waits and texts) needs each call's name and arguments at the moment
// it is made, without parsing the trace. The host hands every call to the
// observer it was given, once the call has closed: for Wait that is when the
// script is resumed, before its next call, so the order of calls is kept.
// An observer says which natives it reads (Reads); the others take the
// plain path, so that watching a few calls of the hundreds a frame makes
// costs those few. With no observer the calls cost one test each.

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

struct CallArg {
    enum class Kind : std::uint8_t { U32, I32, F32, Str };
    Kind kind;
    union {
        std::uint32_t u32;
        std::int32_t i32;
        float f32;
        const char* str; // as the plug-in passed it; may be null
    };
};

struct ObservedCall {
    // The most arguments a native takes (TaskPlayAnim's nine) and the handle
    // cell a native reads on entry.
    static constexpr std::size_t kMaxArgs = 10;

    const char* fn = nullptr; // the native's host name, "GetKeyState" for the key query
    std::uint64_t t_ms = 0;   // the host's clock when the call was made
    const CallArg* args = nullptr;
    std::size_t argc = 0; // the arguments the trace shows, in parameter order
};

class CallObserver {
  public:
    virtual ~CallObserver() = default;
    // Every call of a native it reads, as the call closes.
    virtual void OnCall(const ObservedCall& call) = 0;
    // The natives it reads, by the names ObservedCall::fn gives; empty, the
    // default, for every call.
    virtual std::span<const std::string_view> Reads() const { return {}; }
    // The script is about to start, at t_ms. (It runs again in each later
    // frame with Wait's return, which is a call.)
    virtual void BeforeScriptStarts(std::uint64_t t_ms) { (void)t_ms; }
};

} // namespace sim
