// Planted: a function of the session room declared by hand and called from
// a lower room. It compiles and, since all rooms end in one library, links.
#include <string>

namespace sim {
std::string Fixed(double v, int digits);
std::string PlantedCallUp() { return Fixed(1.0, 2); }
} // namespace sim
