// On a processor that is not x86-64 every build is the baseline's: no feature is looked for.
#include "cpu/cpu_level.hpp"

namespace primelist {

cpu_features running_cpu_features() noexcept { return {}; }

}  // namespace primelist
