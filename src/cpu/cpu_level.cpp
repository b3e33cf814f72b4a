// The level the program's builds are chosen for: the running processor's, capped by the build.
#include "cpu/cpu_level.hpp"

#include <algorithm>

#ifndef PRIMELIST_MAX_CPU_LEVEL
#define PRIMELIST_MAX_CPU_LEVEL x86_64_v4
#endif

namespace primelist {

cpu_level chosen_cpu_level() noexcept {
  constexpr cpu_level cap = cpu_level::PRIMELIST_MAX_CPU_LEVEL;
  // Read once, though each hot loop asks when the program starts: in a virtual machine every
  // CPUID and XGETBV traps to the hypervisor.
  static const cpu_level chosen = std::min(running_cpu_level(), cap);
  return chosen;
}

}  // namespace primelist
