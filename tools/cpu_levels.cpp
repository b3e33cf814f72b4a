// Prints the CPU levels the hot loops are built for, and the features each adds to the one
// below, one level a line ("x86-64-v2 cx16 lahf_lm popcnt ..."), in the names /proc/cpuinfo and
// qemu's -cpu use, so that a script can run the program on processors without one of them.
// --built: the levels this build makes builds for, a line each, the baseline first.
// --targets: each level and the target features its builds are compiled with ("x86-64-v2
// cx16,sahf,..."), so that a script can ask the compiler which levels it could build.
// --running: the running processor's level and the level the program chooses.
#include <cstdio>
#include <cstring>
#include <string>

#include "cpu/cpu_builds.hpp"
#include "cpu/cpu_level.hpp"

namespace {

void print_level_line(primelist::cpu_level level, const std::string& rest) {
  std::printf("%s%s\n", std::string(primelist::cpu_level_name(level)).c_str(), rest.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using primelist::cpu_level;
  const std::string option = argc > 1 ? argv[1] : "";
  if (option == "--running") {
    std::printf("running %s\nchosen %s\n",
                std::string(primelist::cpu_level_name(primelist::running_cpu_level())).c_str(),
                std::string(primelist::cpu_level_name(primelist::chosen_cpu_level())).c_str());
    return 0;
  }
  if (option == "--built") {
    print_level_line(cpu_level::baseline, "");
#define PRIMELIST_CPU_LEVEL(level, target, ...) \
  if (PRIMELIST_BUILDS_##level != 0) {          \
    print_level_line(cpu_level::level, "");     \
  }
#include "cpu/cpu_level_table.def"
#undef PRIMELIST_CPU_LEVEL
    return 0;
  }
  if (option == "--targets") {
    std::string features;
#define PRIMELIST_CPU_LEVEL(level, target, ...) \
  features += features.empty() ? "" : ",";      \
  features += (target);                         \
  print_level_line(cpu_level::level, " " + features);
#include "cpu/cpu_level_table.def"
#undef PRIMELIST_CPU_LEVEL
    return 0;
  }
  for (std::size_t l = 1; l < primelist::cpu_level_count; ++l) {
    const auto level = static_cast<cpu_level>(l);
    std::string line;
    for (const primelist::cpu_feature f : primelist::cpu_level_adds(level)) {
      line += ' ';
      line += primelist::cpu_feature_name(f);
    }
    print_level_line(level, line);
  }
  return 0;
}
