// The contracts the app's headers state are checked where the build checks contracts (the Debug
// and the sanitizer builds, the only ones that build these tests): a call that breaks one ends
// the program, naming the condition, or the precondition in the header's words.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "app/input_reader.hpp"
#include "app/output_buffer.hpp"
#include "app/prime_lines.hpp"
#include "support/memory_io.hpp"

namespace primelist {
namespace {

TEST(Contracts, ACallThatBreaksOneEndsTheProgram) {
  if (PRIMELIST_CHECK_CONTRACTS == 0) {
    GTEST_SKIP() << "this build takes the contracts on trust (Release)";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::text_sink sink;
  testing::text_source empty{""};
  const auto out = std::make_unique<output_buffer>(sink.sink());
  const auto in = std::make_unique<input_reader>(empty.source());
  EXPECT_DEATH(out->reserve(output_buffer::most_reserved + 1), "size <= most_reserved");
  EXPECT_DEATH(
      {
        static_cast<void>(in->peek());  // the end of input
        in->advance();
      },
      "peek[(][)] returned a byte, not end_of_input");
  EXPECT_DEATH(
      {
        static_cast<void>(out->reserve(16));
        out->commit(17);
      },
      "size is at most the room that reserve[(][)] gave");
  EXPECT_DEATH(
      {
        static_cast<void>(out->reserve(16));
        out->commit(16);
        out->commit(1);  // the room was used up
      },
      "size is at most the room that reserve[(][)] gave");
  EXPECT_DEATH(output_buffer(sink.sink(), "\r\n\n"), "line_end ==");
  EXPECT_DEATH(prime_line_writer(4, "\n"), "min_digits");
  EXPECT_DEATH(prime_line_writer(10, "\r\n\n"), "line_end ==");
  EXPECT_DEATH(static_cast<void>(short_listing(1, 10001, "\n")), "short_listing_limit");
}

}  // namespace
}  // namespace primelist
