// The level the program's builds are chosen for: the running processor's, capped by the build
// and lowered by the environment.
#include "cpu/cpu_level.hpp"

#include <algorithm>
#include <cstdlib>

namespace primelist {

namespace {

// The build's cap: the highest level it chooses.
#ifdef PRIMELIST_MAX_CPU_LEVEL
constexpr cpu_level cap = cpu_level::PRIMELIST_MAX_CPU_LEVEL;
#else
constexpr auto cap = static_cast<cpu_level>(cpu_level_count - 1);
#endif

}  // namespace

cpu_level chosen_cpu_level() noexcept {
  // Read once, though each hot loop asks when the program starts: in a virtual machine every
  // CPUID and XGETBV traps to the hypervisor.
  static const cpu_level chosen = [] {
    // Read when the program starts, on its one thread.
    const char* const request = std::getenv(cpu_level_variable);  // NOLINT(concurrency-mt-unsafe)
    return lowered_cpu_level(std::min(running_cpu_level(), cap), request != nullptr ? request : "");
  }();
  return chosen;
}

}  // namespace primelist
