// The key wait of the Windows build on wine's console, in a pseudo-terminal that is also the
// program's standard input and output (wine attaches its console to the terminal only then).
// Wine draws its console with escape sequences and moves the cursor over spaces, so the screen
// is compared as text: without escape sequences and white space.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/screen_text.hpp"
#include "support/terminal_job.hpp"

namespace primelist {
namespace {

struct key_case {
  const char* name;
  std::string bytes;
};

TEST(WineConsole, ASessionTypedThereThenOneKeyPressEndsIt) {
  const key_case cases[] = {{"an arrow", "\x1b[A"}, {"a letter", "q"}};
  for (const auto& kc : cases) {
    testing::terminal_job job({});
    for (const auto& [prompt, answer] : {std::pair{"rnumber", "50"}, {"continue(y/n):", "n"}}) {
      ASSERT_TRUE(job.wait_until_shown(prompt)) << kc.name << ": " << prompt << " not shown\n"
                                                << job.screen();
      // Wine takes the terminal (no echo, no line editing) when the program first reads.
      ASSERT_TRUE(job.wait_until_raw()) << kc.name;
      job.type(std::string(answer) + "\r");
    }
    // The release of the last Enter comes after the answer was read: it must not end the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(job.ended()) << kc.name << ": ended without a key";
    job.type(kc.bytes);
    EXPECT_EQ(job.finish(), 0) << kc.name;
    const std::string text = testing::text_of(job.screen());
    EXPECT_NE(text.find("enternumber:50"), std::string::npos) << kc.name << ": " << text;
    EXPECT_NE(text.find("4743413731292319171311continue(y/n):n"), std::string::npos)
        << kc.name << ": " << text;
  }
}

}  // namespace
}  // namespace primelist
