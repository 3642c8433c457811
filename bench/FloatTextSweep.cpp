// FloatTextSweep.cpp - compares the float formatter (sim/engine/FloatText)
// with the C++ library's std::to_chars over every one of the 2^32 floats,
// or over every Nth, on every core.
//
//   korva_float_text_sweep [--every N]
//
// Prints how many were compared and the first few that differ; exit status
// 1 when any does. All 2^32 take a few minutes on 15 cores.

#include "engine/FloatText.h"

#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    std::uint64_t every = 1;
    if (argc == 3 && std::strcmp(argv[1], "--every") == 0) {
        every = std::strtoull(argv[2], nullptr, 10);
    }
    if (every == 0 || (argc != 1 && argc != 3)) {
        std::fprintf(stderr, "usage: korva_float_text_sweep [--every N]\n");
        return 2;
    }
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> compared{0};
    std::atomic<std::uint64_t> differ{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            std::uint64_t mine = 0;
            for (std::uint64_t bits = t * every; bits < (1ull << 32); bits += threads * every) {
                float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
                char ours[sim::kFloatTextBytes];
                std::size_t n = sim::FloatText(v, ours);
                char theirs[64];
                auto r = std::to_chars(theirs, theirs + sizeof theirs, v);
                auto m = static_cast<std::size_t>(r.ptr - theirs);
                ++mine;
                if ((n != m || std::memcmp(ours, theirs, n) != 0) && differ++ < 10) {
                    std::printf("0x%08llx: %.*s, to_chars %.*s\n",
                                static_cast<unsigned long long>(bits), static_cast<int>(n), ours,
                                static_cast<int>(m), theirs);
                }
            }
            compared += mine;
        });
    }
    for (std::thread& t : pool) {
        t.join();
    }
    std::printf("float text: %llu floats compared with std::to_chars, %llu differ\n",
                static_cast<unsigned long long>(compared.load()),
                static_cast<unsigned long long>(differ.load()));
    return differ.load() == 0 ? 0 : 1;
}
