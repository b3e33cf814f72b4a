// The features of an x86-64 processor, read with CPUID, and whether its operating system saves
// the AVX and AVX-512 registers, read with XGETBV: CPUID lists what the processor can do, but
// only the system's XCR0 says that the registers' upper halves survive a switch of task. XGETBV
// itself exists only where CPUID's OSXSAVE says the system has turned it on.
#include <cpuid.h>

#include <cstdint>

#include "cpu/cpu_level.hpp"

namespace primelist {
namespace {

struct cpuid_words {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
};

// The words of CPUID's leaf (and subleaf); all zero where the processor has no such leaf.
cpuid_words read_cpuid(unsigned leaf, unsigned subleaf = 0) {
  cpuid_words w;
  if (__get_cpuid_count(leaf, subleaf, &w.eax, &w.ebx, &w.ecx, &w.edx) == 0) {
    return {};
  }
  return w;
}

// XCR0: the register states the operating system saves and restores.
std::uint64_t read_xcr0() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return std::uint64_t{high} << 32 | low;
}

constexpr bool bit(unsigned word, unsigned n) { return (word >> n & 1U) != 0; }

// XCR0's bits: SSE (1) and AVX (2) states; AVX-512's opmask (5), ZMM0-15's upper halves (6) and
// ZMM16-31 (7).
constexpr std::uint64_t ymm_state = 0x6;
constexpr std::uint64_t zmm_state = 0xE0;

}  // namespace

cpu_features running_cpu_features() noexcept {
  using enum cpu_feature;
  const cpuid_words one = read_cpuid(1);
  const cpuid_words seven = read_cpuid(7);
  const cpuid_words extended = read_cpuid(0x80000001U);
  cpu_features f;
  const auto add_if = [&f](bool present, cpu_feature feature) {
    if (present) {
      f.add(feature);
    }
  };
  add_if(bit(one.ecx, 0), sse3);
  add_if(bit(one.ecx, 9), ssse3);
  add_if(bit(one.ecx, 12), fma);
  add_if(bit(one.ecx, 13), cx16);
  add_if(bit(one.ecx, 19), sse4_1);
  add_if(bit(one.ecx, 20), sse4_2);
  add_if(bit(one.ecx, 22), movbe);
  add_if(bit(one.ecx, 23), popcnt);
  add_if(bit(one.ecx, 28), avx);
  add_if(bit(one.ecx, 29), f16c);
  add_if(bit(extended.ecx, 0), lahf_lm);
  add_if(bit(extended.ecx, 5), lzcnt);
  add_if(bit(seven.ebx, 3), bmi1);
  add_if(bit(seven.ebx, 5), avx2);
  add_if(bit(seven.ebx, 8), bmi2);
  add_if(bit(seven.ebx, 16), avx512f);
  add_if(bit(seven.ebx, 17), avx512dq);
  add_if(bit(seven.ebx, 28), avx512cd);
  add_if(bit(seven.ebx, 30), avx512bw);
  add_if(bit(seven.ebx, 31), avx512vl);
  add_if(bit(seven.ecx, 1), avx512vbmi);
  add_if(bit(seven.ecx, 6), avx512vbmi2);
  if (bit(one.ecx, 27)) {  // OSXSAVE: XGETBV may be used
    const std::uint64_t xcr0 = read_xcr0();
    add_if((xcr0 & ymm_state) == ymm_state, os_ymm_state);
    add_if((xcr0 & (ymm_state | zmm_state)) == (ymm_state | zmm_state), os_zmm_state);
  }
  return f;
}

}  // namespace primelist
