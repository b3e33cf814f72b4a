// The level the program's builds are chosen for: the running processor's, capped by the build.
#include "cpu/cpu_level.hpp"

#include <algorithm>

namespace primelist {

cpu_level chosen_cpu_level() noexcept {
#ifdef PRIMELIST_MAX_CPU_LEVEL
  constexpr cpu_level cap = cpu_level::PRIMELIST_MAX_CPU_LEVEL;  // the build's cap
#else
  constexpr auto cap = static_cast<cpu_level>(cpu_level_count - 1);
#endif
  // Read once, though each hot loop asks when the program starts: in a virtual machine every
  // CPUID and XGETBV traps to the hypervisor.
  static const cpu_level chosen = std::min(running_cpu_level(), cap);
  return chosen;
}

}  // namespace primelist
