#pragma once

// Standard input and output as the program's byte source and byte sink, and the platform's line
// end: one file per platform (standard_streams_posix.cpp, standard_streams_windows.cpp) behind
// this header.

#include <string_view>

#include "app/input_reader.hpp"
#include "app/output_buffer.hpp"

namespace primelist {

// What a line end is in a text on this platform: "\n", or "\r\n" on Windows.
std::string_view text_line_end() noexcept;

// The process's standard input as a byte_source: a read that must wait for data waits, also on
// a descriptor left non-blocking; an error or the end of input both count as the end.
byte_source standard_input();

// Called by the key wait once it knows it has a terminal to wait on, before it touches it (the
// key wait's before_key_wait; `context` is unused): true when the wait may go on. It waits while
// the shell still starts the program's pipeline, and until the output has been read empty when
// a program other than the program's ancestors reads it; then it ends the standard streams
// (/dev/null takes the place of standard input, and of standard output and error where they are
// a pipe, a FIFO or a socket; the pipes inherited above them are closed), so that the programs
// that read the output see its end, and waits until no other program of the job may still use
// the terminal (a pager after the program in a pipeline has quit, and given the terminal back
// its mode). False, without a wait, when a pager can end only after the program (it reads a
// pipe that the program's parent writes to as well), and, where the job's other programs cannot
// be seen (no /proc, or one that hides them, and on systems other than Linux), when the output
// or the error output is a pipe, a FIFO or a socket, which a pager may be reading. Signals
// meanwhile take their default course.
bool end_output_for_key_wait(void* context);

// The process's standard output as a byte_sink: every byte is written, waiting for room when
// the descriptor is non-blocking and full; false when a write fails. When it is a pipe, asks for
// the pipe to hold a whole output block or more, so that the reader takes it in fewer turns.
byte_sink standard_output();

}  // namespace primelist
