// The dialogue allocates nothing: its buffers are fixed, whatever the input. This test binary
// replaces the global operator new to count what is allocated while a dialogue runs.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "app/dialogue.hpp"
#include "support/memory_io.hpp"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }

namespace primelist {
namespace {

constexpr key_wait no_key{[](void* /*context*/) { return -1; }, nullptr};

TEST(NoAllocation, TheDialogueAllocatesNothing) {
  const std::string inputs[] = {
      "50\ny\n9999999\ny\n2147483647\ny\nabc yes -5 y " + std::string(100000, '7') + " y\n",
      std::string(1, 'y').append(200000, 'x').append(" 102 n"),
  };
  for (const auto& input : inputs) {
    testing::text_source source{input, 4096};
    // The sink discards: it stands for a descriptor, and must not allocate itself.
    const byte_sink discard{[](void*, const char*, std::size_t) { return true; }, nullptr};
    auto out = std::make_unique<output_buffer>(discard);
    auto in = std::make_unique<input_reader>(source.source(), out.get());
    auto primes = std::make_unique<descending_primes>();
    const long before = allocations;
    run_dialogue(*in, *out, *primes, no_key);
    EXPECT_EQ(allocations - before, 0) << input.substr(0, 40);
  }
}

}  // namespace
}  // namespace primelist
