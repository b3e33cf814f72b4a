// format_lines LOW HIGH: the listing's formatter timed apart from the sieve. It sieves [LOW,
// HIGH] once (LOW and HIGH of one digit count, five digits or more), keeping every segment's
// words, then formats them with each build of the formatter that this processor runs, as the
// dialogue does: a segment's words copied into a buffer first, as the sieve leaves them in the
// cache, then written 128 words at a time into a 256 KiB block that is started over whenever it
// is full, as if it were written out. It prints, a build a line, the build's level and the best
// of 7 rounds in milliseconds, and checks that every build wrote the same bytes.
#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/lines/builds.hpp"
#include "app/lines/portable.hpp"
#include "app/prime_lines.hpp"
#include "cpu/cpu_level.hpp"
#include "numbers/descending_primes.hpp"
#include "numbers/digits.hpp"

namespace {

using primelist::prime_line_writer;

bool parse(const char* text, std::int32_t& value) {
  const char* const end = text + std::strlen(text);
  const auto [rest, error] = std::from_chars(text, end, value);
  return error == std::errc{} && rest == end;
}

struct segment {
  std::uint32_t first_number;
  std::vector<std::uint64_t> words;
};

// The listing's bytes as a checksum (FNV-1a over 64-bit pieces), so that builds can be compared
// without keeping their output.
struct checksum {
  std::uint64_t value = 14695981039346656037ULL;
  std::uint64_t bytes = 0;
  void add(const char* data, std::size_t size) {
    bytes += size;
    for (std::size_t i = 0; i < size; ++i) {
      value = (value ^ static_cast<unsigned char>(data[i])) * 1099511628211ULL;
    }
  }
};

constexpr std::size_t chunk_words = 128;
constexpr std::size_t block_bytes = std::size_t{256} * 1024;

// Formats every segment with `write_words`; the time it took, in seconds. `sum`, when given,
// receives the bytes (outside the time: a checking round).
double format_all(const std::vector<segment>& segments, primelist::lines::words_writer write_words,
                  const primelist::lines::shape& shape, std::vector<std::uint64_t>& scratch,
                  std::vector<char>& block, checksum* sum) {
  primelist::lines::head head{};
  const std::size_t room =
      chunk_words * primelist::word_bits * shape.line_size + prime_line_writer::slack;
  std::size_t used = 0;
  double seconds = 0;
  for (const segment& s : segments) {
    std::copy(s.words.begin(), s.words.end(), scratch.begin());
    const primelist::sieved_words words{
        s.first_number, std::span<const std::uint64_t>(scratch.data(), s.words.size())};
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t end = s.words.size(); end > 0;) {
      const std::size_t n = std::min(chunk_words, end);
      end -= n;
      if (block.size() - used < room) {
        if (sum != nullptr) {
          sum->add(block.data(), used);
        }
        used = 0;
      }
      char* const out = block.data() + used;
      used += static_cast<std::size_t>(write_words(shape, head, words.part(end, n), out) - out);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (sum != nullptr) {
    sum->add(block.data(), used);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::int32_t low = 0;
  std::int32_t high = 0;
  if (argc != 3 || !parse(argv[1], low) || !parse(argv[2], high) || low < 10000 || low > high ||
      primelist::count_digits(low) != primelist::count_digits(high)) {
    static_cast<void>(std::fputs(
        "usage: format_lines LOW HIGH (of one digit count, from 10000 to 2147483647)\n", stderr));
    return 2;
  }
  const auto sieve = std::make_unique<primelist::descending_primes>();
  sieve->start(low, high);
  std::vector<segment> segments;
  for (auto s = sieve->next_segment(); !s.words.empty(); s = sieve->next_segment()) {
    segments.push_back({s.first_number, {s.words.begin(), s.words.end()}});
  }
  std::vector<std::uint64_t> scratch(primelist::descending_primes::segment_bytes / 8);
  std::vector<char> block(block_bytes);
  const primelist::lines::shape shape =
      primelist::lines::shape_for(primelist::count_digits(high), "\n");
  // The builds this processor runs, each checked against the baseline's bytes, then timed in
  // rounds that take every build in turn, so that a change in the machine's speed weighs on all.
  std::vector<primelist::cpu_build<primelist::lines::words_writer>> builds;
  for (const auto& build : primelist::lines::write_words_builds()) {
    if (build.level <= primelist::running_cpu_level()) {
      builds.push_back(build);
    }
  }
  int status = 0;
  checksum expected;
  for (const auto& build : builds) {
    checksum sum;
    format_all(segments, build.function, shape, scratch, block, &sum);
    if (build.level == primelist::cpu_level::baseline) {
      expected = sum;
    } else if (sum.value != expected.value || sum.bytes != expected.bytes) {
      std::fprintf(stderr, "format_lines: the %s build writes other bytes than the baseline's\n",
                   std::string(primelist::cpu_level_name(build.level)).c_str());
      status = 1;
    }
  }
  std::vector<double> best(builds.size(), 1e9);
  for (int round = 0; round < 7; ++round) {
    for (std::size_t b = 0; b < builds.size(); ++b) {
      best[b] = std::min(best[b],
                         format_all(segments, builds[b].function, shape, scratch, block, nullptr));
    }
  }
  for (std::size_t b = 0; b < builds.size(); ++b) {
    std::printf("%s %.2f\n", std::string(primelist::cpu_level_name(builds[b].level)).c_str(),
                best[b] * 1e3);
  }
  return status;
}
