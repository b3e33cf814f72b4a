#pragma once

// What every harness that runs the built program shares: starting it (under its runner, an
// emulator, and under peak_memory), waiting for it within `patience`, how it ended, and the
// plumbing of its descriptors. Plain POSIX. Linking this file also makes the test binary ignore
// SIGPIPE, and its children take SIGPIPE's default back (see child_process.cpp).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace primelist::testing {

// How long a test waits for something it expects (a question on the screen, the raw mode, the
// end): long enough for a sanitizer build on a busy machine, short enough that a fault fails fast.
constexpr auto patience = std::chrono::seconds(10);

// More than any test expects the program to write when its output is captured whole: a program
// that writes on past it is taken to be looping.
constexpr std::size_t most_captured = std::size_t{64} << 20;

// `text` with each "\n" written as the program under test writes a line end.
std::string as_written(const std::string& text);

// The Windows build that the tests run under wine (PRIMELIST_WINDOWS_PROGRAM) as wine's cmd names
// it: its path on wine's drive Z:, quoted. Empty when the build has none.
std::string windows_program_for_cmd();

// True when the program under test runs under an emulator (qemu-user, wine). qemu-user 7.2
// cannot run some of what the tests do: qemu-x86_64 crashes a program that takes a signal in a
// handler during a blocking read, and neither qemu keeps SIGPIPE ignored for the program it runs.
// Such tests skip themselves there, saying why.
bool program_is_emulated();

// In a forked child: replaces it with the program under test, under its runner. Exits with
// status 127 when that cannot be started.
[[noreturn]] void exec_program();

// In a forked child: as exec_program(), under peak_memory, which writes the program's peak
// resident memory (KiB) to the file at `report`.
[[noreturn]] void exec_measured_program(const char* report);

// Waits at most `patience` for the child `pid` to end: true, with its status as waitpid gives it,
// when it has; false when it is still running (or is not this process's child).
bool wait_for_end(pid_t pid, int& status);

// How a child ended, from its waitpid status: its exit code, or 128 + the signal that ended it.
int exit_code_of(int status);

// A descriptor for reading a new file that holds `content`, already unlinked; throws when the
// file cannot be made.
int input_file(const std::string& content);

// In a forked child: limits its stack to `kib` KiB (ulimit -s). On Linux it also turns off the
// random offset (up to 8 KiB) of the stack's start, which would otherwise take a random share of
// so small a limit: /bin/cat itself fails one start in four at 12 KiB with it.
void limit_stack(long kib);

// A stack limit as small as /bin/cat runs on: 12 KiB. Under an emulator 64 KiB, since the limit
// is then the emulator's own (qemu-user itself needs more than 12 KiB) and not the program's.
long small_stack_kib();

// Puts `fd` in non-blocking mode, keeping its other status flags.
void set_nonblocking(int fd);

// The last bytes of `text`, for a failure's report.
std::string last_of(const std::string& text);

// True when `text` stands in `shown` from `seen` on; `seen` then moves past it.
bool found_after(const std::string& shown, const std::string& text, std::size_t& seen);

}  // namespace primelist::testing
