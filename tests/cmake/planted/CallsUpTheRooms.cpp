// Planted: a function of the session room declared by hand and called from
// a lower room. It compiles and, since all rooms end in one library, links.
#include <string>

namespace sim {
std::string FireText(bool on_fire);
std::string PlantedCallUp() { return FireText(true); }
} // namespace sim
