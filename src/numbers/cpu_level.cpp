#include "numbers/cpu_level.hpp"

namespace primelist {

#if PRIMELIST_CPU_LEVELS
cpu_level running_cpu_level() noexcept {
  __builtin_cpu_init();  // may run before the compiler's own start-up code has asked
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")) {
    return cpu_level::avx2;
  }
  if (__builtin_cpu_supports("popcnt") && __builtin_cpu_supports("sse4.2")) {
    return cpu_level::popcnt;
  }
  return cpu_level::baseline;
}
#else
cpu_level running_cpu_level() noexcept { return cpu_level::baseline; }
#endif

}  // namespace primelist
