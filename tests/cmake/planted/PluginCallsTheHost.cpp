// Planted: the plug-in calling a function of the stand-in host that is no
// native. The native module would resolve it when loaded.
#include <string>

namespace sim {
std::string FireText(bool on_fire);
}

void PlantedPluginCall() { sim::FireText(true); }
