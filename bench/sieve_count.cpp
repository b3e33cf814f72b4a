// sieve_count LOW HIGH: sieves [LOW, HIGH] with the program's sieve, a segment at a time, and
// prints how many primes it holds, counted by popcount of the segments' words. It writes no
// lines, so that timing it as a whole process times the sieve alone (presieve, crossing off,
// the words' byte order), e.g. against `primesieve LOW HIGH -t1 -c -q`.
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>

#include "cpu/cpu_builds.hpp"
#include "numbers/descending_primes.hpp"

namespace {

bool parse(const char* text, std::int32_t& value) {
  const char* const end = text + std::strlen(text);
  const auto [rest, error] = std::from_chars(text, end, value);
  return error == std::errc{} && rest == end;
}

// The set bits of `words`: with the POPCNT instruction where the processor has it, since the
// baseline's popcount is a library call that would take a tenth of the time measured.
using bit_counter = std::uint64_t (*)(std::span<const std::uint64_t> words);

[[gnu::always_inline]] inline std::uint64_t count_bits(std::span<const std::uint64_t> words) {
  std::uint64_t count = 0;
  for (const std::uint64_t word : words) {
    count += static_cast<std::uint64_t>(std::popcount(word));
  }
  return count;
}

std::uint64_t count_bits_baseline(std::span<const std::uint64_t> words) {
  return count_bits(words);
}

#if PRIMELIST_BUILDS_x86_64_v2
[[PRIMELIST_TARGET_x86_64_v2]] std::uint64_t count_bits_x86_64_v2(
    std::span<const std::uint64_t> words) {
  return count_bits(words);
}
#endif

constexpr primelist::cpu_build<bit_counter> bit_counters[] = {
    {primelist::cpu_level::baseline, count_bits_baseline},  // popcount by the library
    PRIMELIST_BUILD(x86_64_v2, count_bits_x86_64_v2)        // POPCNT
};

}  // namespace

int main(int argc, char** argv) {
  std::int32_t low = 0;
  std::int32_t high = 0;
  if (argc != 3 || !parse(argv[1], low) || !parse(argv[2], high)) {
    // Exit status 2 whether or not the usage could be written.
    static_cast<void>(
        std::fputs("usage: sieve_count LOW HIGH (whole numbers up to 2147483647)\n", stderr));
    return 2;
  }
  const auto primes = std::make_unique<primelist::descending_primes>();
  primes->start(low, high);
  const bit_counter count_words = primelist::build_for(bit_counters, primelist::chosen_cpu_level());
  std::uint64_t count = 0;
  for (auto s = primes->next_segment(); !s.words.empty(); s = primes->next_segment()) {
    count += count_words(s.words);
  }
  for (const std::int32_t p : {2, 3, 5}) {  // the primes the wheel leaves out
    count += low <= p && p <= high ? 1 : 0;
  }
  return std::printf("%llu\n", static_cast<unsigned long long>(count)) < 0 ? 1 : 0;
}
