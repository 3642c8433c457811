// Planted: the plug-in calling a function of the stand-in host that is no
// native. The native module would resolve it when loaded.
#include <string>

namespace sim {
std::string Fixed(double v, int digits);
}

void PlantedPluginCall() { sim::Fixed(1.0, 2); }
