// sieve_count LOW HIGH: sieves [LOW, HIGH] with the program's sieve, a segment at a time, and
// prints how many primes it holds, counted by popcount of the segments' words. It writes no
// lines, so that timing it as a whole process times the sieve alone (presieve, crossing off,
// the words' byte order), e.g. against `primesieve LOW HIGH -t1 -c -q`.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "numbers/descending_primes.hpp"

namespace {

bool parse(const char* text, std::int32_t& value) {
  const char* const end = text + std::strlen(text);
  const auto [rest, error] = std::from_chars(text, end, value);
  return error == std::errc{} && rest == end;
}

}  // namespace

int main(int argc, char** argv) {
  std::int32_t low = 0;
  std::int32_t high = 0;
  if (argc != 3 || !parse(argv[1], low) || !parse(argv[2], high)) {
    std::fputs("usage: sieve_count LOW HIGH (whole numbers up to 2147483647)\n", stderr);
    return 2;
  }
  const auto primes = std::make_unique<primelist::descending_primes>();
  primes->start(low, high);
  std::uint64_t count = 0;
  for (auto s = primes->next_segment(); !s.words.empty(); s = primes->next_segment()) {
    for (const std::uint64_t word : s.words) {
      count += static_cast<std::uint64_t>(std::popcount(word));
    }
  }
  count += primes->off_wheel_primes().size();
  std::printf("%llu\n", static_cast<unsigned long long>(count));
  return 0;
}
