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

// The process's standard output as a byte_sink: every byte is written, waiting for room when
// the descriptor is non-blocking and full; false when a write fails. When it is a pipe, asks for
// the pipe to hold a whole output block or more, so that the reader takes it in fewer turns.
byte_sink standard_output();

}  // namespace primelist
