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
// key wait's before_key_wait; `context` is unused). When standard output is a pipe, it is ended
// (/dev/null takes its place, and standard input's too), so that its readers see its end, and
// this waits until the programs that read it have ended: a pager after the program in a pipeline
// has quit, and given the terminal back its mode, before the wait takes it. Where another process
// may also write to the pipe (a wrapper that started the program), its readers would see no end
// while this waits: it waits then only until the pipe has been read empty or its readers have
// gone, as it does on systems other than Linux. Signals meanwhile take their default course.
void end_output_for_key_wait(void* context);

// The process's standard output as a byte_sink: every byte is written, waiting for room when
// the descriptor is non-blocking and full; false when a write fails. When it is a pipe, asks for
// the pipe to hold a whole output block or more, so that the reader takes it in fewer turns.
byte_sink standard_output();

}  // namespace primelist
