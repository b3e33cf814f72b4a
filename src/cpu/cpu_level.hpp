#pragma once

// The levels of instructions that the program's hot loops are built for, and which of them the
// processor it runs on has. The levels are those of the x86-64 psABI, each with all of the one
// below; a processor has a level when it has every feature of that level and of the levels
// below, and its operating system saves the registers the level uses. On other processors every
// build is the baseline's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

namespace primelist {

// The levels of cpu_level_table.def, after the baseline: any processor the build targets (on
// x86-64, SSE2).
enum class cpu_level : std::uint8_t {
  baseline,
#define PRIMELIST_CPU_LEVEL(level, target, ...) level,
#include "cpu/cpu_level_table.def"
#undef PRIMELIST_CPU_LEVEL
};

namespace detail {

// A level's name as compilers and the psABI write it, made from its enumerator: x86_64_v3 is
// "x86-64-v3".
struct level_name {
  std::array<char, 16> text{};
  std::size_t size = 0;
};
constexpr level_name name_of(std::string_view enumerator) {
  level_name name;
  for (const char c : enumerator) {
    name.text.at(name.size++) = c == '_' ? '-' : c;
  }
  return name;
}
constexpr level_name level_names[] = {
    name_of("baseline"),
#define PRIMELIST_CPU_LEVEL(level, target, ...) name_of(#level),
#include "cpu/cpu_level_table.def"
#undef PRIMELIST_CPU_LEVEL
};

}  // namespace detail

// How many levels there are, the baseline with them.
constexpr std::size_t cpu_level_count = std::size(detail::level_names);

// The level's name as compilers and the psABI write it: "baseline", "x86-64-v2", ...
constexpr std::string_view cpu_level_name(cpu_level level) {
  const detail::level_name& name = detail::level_names[static_cast<std::size_t>(level)];
  return {name.text.data(), name.size};
}

// What the choice of a level looks for. os_ymm_state and os_zmm_state: the operating system
// saves the AVX registers, and the AVX-512 ones (XGETBV's XCR0), without which a program that
// uses them would find them clobbered after every switch of task.
enum class cpu_feature : std::uint8_t {
  cx16,
  lahf_lm,
  popcnt,
  sse3,
  ssse3,
  sse4_1,
  sse4_2,
  avx,
  avx2,
  bmi1,
  bmi2,
  f16c,
  fma,
  lzcnt,
  movbe,
  os_ymm_state,
  avx512f,
  avx512bw,
  avx512cd,
  avx512dq,
  avx512vl,
  avx512vbmi,
  avx512vbmi2,
  os_zmm_state,
  count,
};

// The feature's name as Linux's /proc/cpuinfo writes it (and qemu's -cpu takes it);
// os_ymm_state is qemu's "xsave", which turns it off.
constexpr std::string_view cpu_feature_name(cpu_feature feature) {
  constexpr std::array<std::string_view, static_cast<std::size_t>(cpu_feature::count)> names = {
      "cx16",     "lahf_lm",  "popcnt",   "pni",        "ssse3",        "sse4_1",
      "sse4_2",   "avx",      "avx2",     "bmi1",       "bmi2",         "f16c",
      "fma",      "abm",      "movbe",    "xsave",      "avx512f",      "avx512bw",
      "avx512cd", "avx512dq", "avx512vl", "avx512vbmi", "avx512_vbmi2", "xsave-avx512"};
  return names[static_cast<std::size_t>(feature)];
}

// A set of features, one bit each.
struct cpu_features {
  std::uint32_t bits = 0;

  [[nodiscard]] constexpr bool has(cpu_feature f) const {
    return (bits >> static_cast<unsigned>(f) & 1U) != 0;
  }
  constexpr cpu_features& add(cpu_feature f) {
    bits |= 1U << static_cast<unsigned>(f);
    return *this;
  }
  constexpr cpu_features& remove(cpu_feature f) {
    bits &= ~(1U << static_cast<unsigned>(f));
    return *this;
  }
};
static_assert(static_cast<std::size_t>(cpu_feature::count) <= 32);

// The features each level adds to the one below (the baseline adds none).
namespace cpu_requirements {
using enum cpu_feature;
#define PRIMELIST_CPU_LEVEL(level, target, ...) constexpr std::array level = {__VA_ARGS__};
#include "cpu/cpu_level_table.def"
#undef PRIMELIST_CPU_LEVEL
constexpr std::array<std::span<const cpu_feature>, cpu_level_count> by_level = {
    std::span<const cpu_feature>{},
#define PRIMELIST_CPU_LEVEL(level, target, ...) std::span<const cpu_feature>(level),
#include "cpu/cpu_level_table.def"
#undef PRIMELIST_CPU_LEVEL
};
}  // namespace cpu_requirements

// The features `level` adds to the level below.
constexpr std::span<const cpu_feature> cpu_level_adds(cpu_level level) {
  return cpu_requirements::by_level[static_cast<std::size_t>(level)];
}

// The highest level whose features, and those of every level below, are all in `features`.
constexpr cpu_level cpu_level_of(cpu_features features) {
  cpu_level reached = cpu_level::baseline;
  for (std::size_t l = 1; l < cpu_level_count; ++l) {
    const auto level = static_cast<cpu_level>(l);
    for (const cpu_feature f : cpu_level_adds(level)) {
      if (!features.has(f)) {
        return reached;
      }
    }
    reached = level;
  }
  return reached;
}

// The features of the processor the program runs on, as far as the levels ask about them (none
// on a processor that is not x86-64).
cpu_features running_cpu_features() noexcept;

// The level of the processor the program runs on.
inline cpu_level running_cpu_level() noexcept { return cpu_level_of(running_cpu_features()); }

// The environment variable that lowers the chosen level, so that one build runs and measures
// every level its processor has: PRIMELIST_CPU_LEVEL=x86-64-v2, say.
constexpr const char* cpu_level_variable = "PRIMELIST_CPU_LEVEL";

// `level`, lowered to the level named `request` (a name as cpu_level_name writes it) when that
// one is lower. A name of no level changes nothing, and neither does a level above `level`.
constexpr cpu_level lowered_cpu_level(cpu_level level, std::string_view request) {
  for (std::size_t l = 0; l < cpu_level_count; ++l) {
    const auto named = static_cast<cpu_level>(l);
    if (cpu_level_name(named) == request) {
      return named < level ? named : level;
    }
  }
  return level;
}

// The level whose builds the program uses: the running processor's, but no higher than the
// build's cap (PRIMELIST_MAX_CPU_LEVEL) and the level cpu_level_variable names, so that a lower
// level can be measured on a newer processor. Read once, when it is first asked for.
cpu_level chosen_cpu_level() noexcept;

}  // namespace primelist
