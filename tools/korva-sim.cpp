// korva-sim - runs the plug-in in the stand-in host without the game.
#include "sim/Host.h"

#include <cstdio>

int main() {
    sim::Host host;
    std::printf("placeholder\n");
    return 0;
}
