// korva-play - plays the game in the stand-in host ALICE.ASI with the
// shipped module KORVA.EXT, frame by frame, writing the call trace.
// (Provisional: runs for a fixed time until the scenario reader lands.)

#include "sim/Host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: korva-play MODULE TRACE UNTIL_MS\n");
        return 2;
    }
    sim::HostOptions options;
    options.trace_path = argv[2];
    sim::Host host(options);
    if (!host.LoadModule(argv[1])) {
        std::fprintf(stderr, "korva-play: %s\n", host.fault().c_str());
        return 1;
    }
    if (!host.RunUntil(std::strtoull(argv[3], nullptr, 10))) {
        std::fprintf(stderr, "korva-play: %s\n", host.fault().c_str());
        return 1;
    }
    return 0;
}
