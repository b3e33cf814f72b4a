#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace primelist {

// Extra bytes write_prime_lines may store past the end it returns (it stores 8 bytes at a time).
constexpr std::size_t prime_lines_slack = 8;

// Writes each value as a line end followed by its decimal digits ("\n%d"). Every value must have
// exactly `digits` digits (1 to 10), so each line is digits + 1 bytes. `out` must have room for
// values.size() * (digits + 1) + prime_lines_slack bytes. Returns the end of what it wrote.
char* write_prime_lines(std::span<const std::uint32_t> values, int digits, char* out);

}  // namespace primelist
