// Prints the CPU levels the hot loops are built for, and the features each adds to the one
// below, one level a line ("x86-64-v2 cx16 lahf_lm popcnt ..."), in the names /proc/cpuinfo and
// qemu's -cpu use, so that a script can run the program on processors without one of them.
// With --running, the running processor's level and the level the program chooses.
#include <cstdio>
#include <cstring>
#include <string>

#include "cpu/cpu_level.hpp"

int main(int argc, char** argv) {
  using primelist::cpu_level;
  if (argc > 1 && std::strcmp(argv[1], "--running") == 0) {
    std::printf("running %s\nchosen %s\n",
                std::string(primelist::cpu_level_name(primelist::running_cpu_level())).c_str(),
                std::string(primelist::cpu_level_name(primelist::chosen_cpu_level())).c_str());
    return 0;
  }
  for (std::size_t l = 1; l < primelist::cpu_level_count; ++l) {
    const auto level = static_cast<cpu_level>(l);
    std::string line(primelist::cpu_level_name(level));
    for (const primelist::cpu_feature f : primelist::cpu_level_adds(level)) {
      line += ' ';
      line += primelist::cpu_feature_name(f);
    }
    std::puts(line.c_str());
  }
  return 0;
}
