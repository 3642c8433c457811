// AllocationTest.cpp - the plug-in takes no memory from the heap: not in a
// steady frame, not in a jump, not in a car, not inside any ability.
//
// What counts as the plug-in's allocation. Every heap allocation of this
// test binary passes through the malloc family defined below. While a test
// watches, each allocation's call stack is walked from the allocation
// outwards to the first frame that lies in the plug-in module or in the
// stand-in host (libalice); frames of the C and C++ runtime in between are
// passed over. If that frame is the plug-in's, the plug-in asked for the
// memory, directly or through the standard library, and it is counted. If
// it is the host's, a native (or the host's frame loop) took the memory for
// its own bookkeeping - a trace line, the world's record of a blast, a new
// character - and it is not the plug-in's doing. Allocations with neither
// on the stack (the test itself) are not counted either.
//
// A control case runs a script that does allocate, from code marked as
// "plug-in" for the occasion, next to a native that allocates for itself,
// so the count is shown to see the one and not the other.
//
// Under a sanitizer the runtime owns malloc, so these tests are skipped.

#include "support/HostFixture.h"

#include "host/ScriptNatives.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <link.h>
#include <string>
#include <unwind.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVA_ALLOC_HOOKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) ||                         \
    __has_feature(thread_sanitizer)
#define KORVA_ALLOC_HOOKS 0
#endif
#endif
#if !defined(KORVA_ALLOC_HOOKS)
#define KORVA_ALLOC_HOOKS 1
#endif

namespace {

// Address ranges of executable code. Fixed size: the hooks must not
// allocate while they classify.
struct CodeRanges {
    static constexpr int kMax = 8;
    std::uintptr_t lo[kMax] = {};
    std::uintptr_t hi[kMax] = {};
    int n = 0;
    void Add(std::uintptr_t a, std::uintptr_t b) {
        if (n < kMax) {
            lo[n] = a;
            hi[n] = b;
            ++n;
        }
    }
    bool Has(std::uintptr_t ip) const {
        for (int i = 0; i < n; ++i) {
            if (ip >= lo[i] && ip < hi[i]) {
                return true;
            }
        }
        return false;
    }
};

CodeRanges g_plugin_code;
CodeRanges g_host_code;
std::atomic<bool> g_watching{false};
std::atomic<std::uint64_t> g_plugin_allocs{0};
std::atomic<std::uintptr_t> g_first_plugin_site{0};
thread_local int g_in_hook = 0;

enum class Owner { Nobody, Plugin, Host };

_Unwind_Reason_Code ClassifyFrame(_Unwind_Context* context, void* arg) {
    auto* owner = static_cast<Owner*>(arg);
    std::uintptr_t ip = _Unwind_GetIP(context);
    if (g_plugin_code.Has(ip)) {
        *owner = Owner::Plugin;
        if (g_first_plugin_site.load(std::memory_order_relaxed) == 0) {
            g_first_plugin_site.store(ip, std::memory_order_relaxed);
        }
        return _URC_END_OF_STACK;
    }
    if (g_host_code.Has(ip)) {
        *owner = Owner::Host;
        return _URC_END_OF_STACK;
    }
    return _URC_NO_REASON;
}

[[maybe_unused]] void NoteAllocation() {
    if (!g_watching.load(std::memory_order_relaxed) || g_in_hook != 0) {
        return;
    }
    ++g_in_hook;
    Owner owner = Owner::Nobody;
    _Unwind_Backtrace(&ClassifyFrame, &owner);
    if (owner == Owner::Plugin) {
        g_plugin_allocs.fetch_add(1, std::memory_order_relaxed);
    }
    --g_in_hook;
}

} // namespace

#if KORVA_ALLOC_HOOKS

// The malloc family of the whole test binary: glibc's own allocator, with a
// note of each allocation. operator new reaches malloc through these.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
    NoteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    NoteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    NoteAllocation();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    NoteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
void free(void* p) noexcept {
    __libc_free(p);
}
}

#endif

// The control's "plug-in": code in a section of its own, so its addresses
// can be told from the rest of the test binary.
extern "C" char __start_korva_alloc_control[];
extern "C" char __stop_korva_alloc_control[];

namespace {

void* volatile g_sink = nullptr;

__attribute__((section("korva_alloc_control"), noinline)) void AllocatingScript() {
    for (;;) {
        // Kept through a volatile, so the allocation cannot be elided.
        g_sink = std::malloc(48);
        std::free(g_sink);
        // The host records this text in its world: its allocation, not ours.
        PrintStringWithLiteralStringNow("STRING", "A text too long to sit inside a string.", 1000,
                                        0);
        Wait(0);
    }
}

__attribute__((section("korva_alloc_control"), noinline)) void QuietScript() {
    for (;;) {
        PrintStringWithLiteralStringNow("STRING", "A text too long to sit inside a string.", 1000,
                                        0);
        Wait(0);
    }
}

// The executable segments of the loaded object that contains addr, or of
// the object loaded by the given path.
struct FindCode {
    std::uintptr_t addr = 0;
    const char* path = nullptr;
    CodeRanges* out = nullptr;
};

int CollectCode(dl_phdr_info* info, std::size_t, void* arg) {
    auto* find = static_cast<FindCode*>(arg);
    bool match = find->path != nullptr && info->dlpi_name != nullptr &&
                 std::string(info->dlpi_name) == find->path;
    for (int i = 0; i < info->dlpi_phnum && !match && find->addr != 0; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        std::uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && find->addr >= lo && find->addr < lo + ph.p_memsz) {
            match = true;
        }
    }
    if (!match) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) != 0) {
            std::uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
            find->out->Add(lo, lo + ph.p_memsz);
        }
    }
    return 1;
}

void FindHostCode() {
    g_host_code = CodeRanges{};
    FindCode find;
    find.addr = reinterpret_cast<std::uintptr_t>(dlsym(RTLD_DEFAULT, "Wait"));
    find.out = &g_host_code;
    dl_iterate_phdr(&CollectCode, &find);
}

void FindPluginCode() {
    g_plugin_code = CodeRanges{};
    FindCode find;
    find.path = KORVA_MODULE_PATH;
    find.out = &g_plugin_code;
    dl_iterate_phdr(&CollectCode, &find);
}

// Counts the plug-in's allocations while it runs.
std::uint64_t PluginAllocationsDuring(const std::function<void()>& run) {
    g_plugin_allocs.store(0);
    g_first_plugin_site.store(0);
    g_watching.store(true);
    run();
    g_watching.store(false);
    return g_plugin_allocs.load();
}

std::string Site() {
    std::uintptr_t ip = g_first_plugin_site.load();
    if (ip == 0) {
        return "none";
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(ip), &info) != 0 && info.dli_sname != nullptr) {
        return std::string(info.dli_sname) + " in " + (info.dli_fname ? info.dli_fname : "?");
    }
    return "an address without a symbol";
}

} // namespace

namespace korva_test {
namespace {

constexpr int kKeypad5 = 101;
constexpr int kKeypad9 = 105;
constexpr int kKeypad8 = 104;
constexpr int kKeypad7 = 103;
constexpr int kKeypad6 = 102;
constexpr int kKeypad3 = 99;
constexpr int kKeypad2 = 98;

// The plug-in in its steady frame loop: start-up, the fire step and the
// first korva tick are behind it.
constexpr std::uint64_t kSteadyMs = 20000;
// What is watched runs from kSteadyMs to kSteadyMs + kWatchMs.
constexpr std::uint64_t kWatchMs = 8000;

struct Case {
    const char* name;
    // Scripts the world over the watched stretch; t0 is its first frame.
    std::function<void(sim::Timeline&, std::uint64_t t0)> script;
    // A call that shows the case took the road it names.
    const char* shows;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

void PressFor(sim::Timeline& tl, std::uint64_t at_ms, int key, std::uint64_t hold_ms) {
    tl.At(at_ms, "key down", [key](sim::World& w, std::uint64_t) { w.keys.Press(key); });
    tl.At(at_ms + hold_ms, "key up", [key](sim::World& w, std::uint64_t) { w.keys.Release(key); });
}

void FullKorva(sim::Timeline& tl, std::uint64_t at_ms) {
    tl.At(at_ms, "korva full", [](sim::World& w, std::uint64_t) {
        w.player_char().armour = static_cast<std::uint32_t>(w.player.max_armour);
    });
}

const Case kCases[] = {
    {"SteadyOnFootFrames", [](sim::Timeline&, std::uint64_t) {}, "SetCharAnimSpeed"},
    {"RunningAndStandingJumps",
     [](sim::Timeline& tl, std::uint64_t t0) {
         tl.At(t0 + 100, "running jump",
               [](sim::World& w, std::uint64_t now) { w.StartJump(sim::JumpKind::Running, now); });
         tl.At(t0 + 3000, "standing jump",
               [](sim::World& w, std::uint64_t now) { w.StartJump(sim::JumpKind::Standing, now); });
     },
     "SetCharVelocity"},
    {"IntoACarAndOut",
     [](sim::Timeline& tl, std::uint64_t t0) {
         tl.At(t0 + 100, "into a car", [](sim::World& w, std::uint64_t) { w.EnterCar(false); });
         tl.At(t0 + 2000, "out of it", [](sim::World& w, std::uint64_t) { w.LeaveCar(); });
     },
     "MarkCarAsNoLongerNeeded"},
    {"ShortOfKorva",
     [](sim::Timeline& tl, std::uint64_t t0) {
         tl.At(t0, "korva gone", [](sim::World& w, std::uint64_t) { w.player_char().armour = 0; });
         PressFor(tl, t0 + 33, kKeypad5, 500);
     },
     "PrintStringWithLiteralStringNow"},
    {"ExplosionRing",
     [](sim::Timeline& tl, std::uint64_t t0) {
         // Hands up long enough for the ring to grow while the key is held.
         tl.At(t0, "long hands-up", [](sim::World& w, std::uint64_t) {
             w.settings.anim_duration["PED/HANDSUP"] = 10000.0;
         });
         FullKorva(tl, t0);
         PressFor(tl, t0 + 33, kKeypad5, 1500);
     },
     "AddExplosion"},
    {"GroundSlam",
     [](sim::Timeline& tl, std::uint64_t t0) {
         FullKorva(tl, t0);
         PressFor(tl, t0 + 33, kKeypad9, 300);
         tl.At(t0 + 3000, "aiming",
               [](sim::World& w, std::uint64_t) { w.player.targetting = true; });
         FullKorva(tl, t0 + 3000);
         PressFor(tl, t0 + 3033, kKeypad9, 300);
     },
     "AddExplosion"},
    {"ShockTrail",
     [](sim::Timeline& tl, std::uint64_t t0) {
         FullKorva(tl, t0);
         PressFor(tl, t0 + 33, kKeypad8, 2500);
     },
     "AddExplosion"},
    {"StunPunchBlast",
     [](sim::Timeline& tl, std::uint64_t t0) {
         FullKorva(tl, t0);
         PressFor(tl, t0 + 33, kKeypad7, 300);
     },
     "AddExplosion"},
    {"BodyguardSquadSummonsAndDismisses",
     [](sim::Timeline& tl, std::uint64_t t0) {
         FullKorva(tl, t0);
         PressFor(tl, t0 + 33, kKeypad6, 200);
         FullKorva(tl, t0 + 1000);
         PressFor(tl, t0 + 1033, kKeypad6, 200);
         FullKorva(tl, t0 + 2000);
         PressFor(tl, t0 + 2033, kKeypad6, 1500);
     },
     "TaskDie"},
    {"HiddenRocketShove",
     [](sim::Timeline& tl, std::uint64_t t0) {
         FullKorva(tl, t0);
         PressFor(tl, t0 + 33, kKeypad3, 300);
     },
     "DeleteChar"},
    {"WantedLevelReduction",
     [](sim::Timeline& tl, std::uint64_t t0) {
         tl.At(t0, "wanted", [](sim::World& w, std::uint64_t) { w.player.wanted_level = 2; });
         FullKorva(tl, t0);
         PressFor(tl, t0 + 33, kKeypad2, 300);
     },
     "AlterWantedLevel"},
    {"WantedLevelReductionNotWanted",
     [](sim::Timeline& tl, std::uint64_t t0) { PressFor(tl, t0 + 33, kKeypad2, 300); },
     "PrintStringWithLiteralStringNow"},
};

class AllocationTest : public HostTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        if (!KORVA_ALLOC_HOOKS) {
            GTEST_SKIP() << "a sanitizer owns malloc in this build";
        }
        HostTest::SetUp();
        FindHostCode();
        FindPluginCode();
        ASSERT_GT(g_host_code.n, 0) << "no code found for the stand-in host";
        ASSERT_GT(g_plugin_code.n, 0) << "no code found for " << KORVA_MODULE_PATH;
    }
};

TEST_P(AllocationTest, PluginMakesNoHeapAllocation) {
    const Case& c = GetParam();
    RunUntil(kSteadyMs);
    c.script(host().timeline(), kSteadyMs + 33);
    std::size_t watched_from = host().trace().text().size();
    std::uint64_t allocs = PluginAllocationsDuring([&] { RunUntil(kSteadyMs + kWatchMs); });
    EXPECT_EQ(allocs, 0u) << "first allocation from " << Site();
    std::string call = std::string("\"fn\":\"") + c.shows + "\"";
    EXPECT_NE(host().trace().text().find(call, watched_from), std::string_view::npos)
        << "the case never took its road: no " << c.shows << " call";
}

INSTANTIATE_TEST_SUITE_P(Roads, AllocationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The control: the count sees a script's own allocation and passes over
// the allocation a native makes for the host.
class AllocationCountControl : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!KORVA_ALLOC_HOOKS) {
            GTEST_SKIP() << "a sanitizer owns malloc in this build";
        }
        FindHostCode();
        g_plugin_code = CodeRanges{};
        g_plugin_code.Add(reinterpret_cast<std::uintptr_t>(__start_korva_alloc_control),
                          reinterpret_cast<std::uintptr_t>(__stop_korva_alloc_control));
    }

    static std::uint64_t AllocationsOf(void (*script)(), std::uint64_t frames) {
        sim::HostOptions options;
        options.trace_in_memory = true;
        sim::Host host(options);
        host.UseEntry(script);
        EXPECT_TRUE(host.RunFrames(1)) << host.fault();
        std::uint64_t allocs =
            PluginAllocationsDuring([&] { EXPECT_TRUE(host.RunFrames(frames)) << host.fault(); });
        EXPECT_GE(host.world().texts.size(), frames) << "the native did not record its texts";
        return allocs;
    }
};

TEST_F(AllocationCountControl, CountsTheScriptsOwnAllocations) {
    EXPECT_EQ(AllocationsOf(&AllocatingScript, 10), 10u);
}

TEST_F(AllocationCountControl, PassesOverWhatANativeAllocates) {
    EXPECT_EQ(AllocationsOf(&QuietScript, 10), 0u);
}

} // namespace
} // namespace korva_test
