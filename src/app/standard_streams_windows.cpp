// Standard input and output on Windows, as the process's standard handles: a file, a pipe or
// the console.
#include <windows.h>

#include "app/standard_streams.hpp"

namespace primelist {
namespace {

constexpr char ctrl_z = 0x1A;

std::size_t read_input(void* /*context*/, char* buffer, std::size_t capacity) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD read = 0;
  const auto wanted = static_cast<DWORD>(capacity < 0x10000000 ? capacity : 0x10000000);
  if (::ReadFile(input, buffer, wanted, &read, nullptr) == 0) {
    return 0;  // the end of a pipe (ERROR_BROKEN_PIPE) or an error: the end of input
  }
  // At the console, Ctrl-Z then Enter is the end of input, as for every console program.
  DWORD mode = 0;
  if (read > 0 && buffer[0] == ctrl_z && ::GetConsoleMode(input, &mode) != 0) {
    return 0;
  }
  return read;
}

bool write_output(void* /*context*/, const char* data, std::size_t size) {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (size > 0) {
    const auto chunk = static_cast<DWORD>(size < 0x10000000 ? size : 0x10000000);
    DWORD written = 0;
    if (::WriteFile(output, data, chunk, &written, nullptr) == 0 || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

// A console program's output piped into another that reads the console (more) is left as it is:
// there is no Windows counterpart of the look at the job here, and the wait goes on.
bool end_output_for_key_wait(void* /*context*/) { return true; }

std::string_view text_line_end() noexcept { return "\r\n"; }

byte_source standard_input() { return {read_input, nullptr}; }

byte_sink standard_output() { return {write_output, nullptr}; }

}  // namespace primelist
