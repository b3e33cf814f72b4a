// The level the program's builds are chosen for: the running processor's, capped by the build.
#include "cpu/cpu_level.hpp"

#include <algorithm>

#ifndef PRIMELIST_MAX_CPU_LEVEL
#define PRIMELIST_MAX_CPU_LEVEL x86_64_v4
#endif

namespace primelist {

cpu_level chosen_cpu_level() noexcept {
  constexpr cpu_level cap = cpu_level::PRIMELIST_MAX_CPU_LEVEL;
  return std::min(running_cpu_level(), cap);
}

}  // namespace primelist
