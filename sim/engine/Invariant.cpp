#include "engine/Invariant.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

void InvariantBroken(const char* invariant, const char* file, int line) {
    // stderr is unbuffered; the message is out before the program stops.
    std::fprintf(stderr, "korva host: invariant broken: %s (%s:%d)\n", invariant, file, line);
    std::abort();
}

} // namespace sim
