// The key wait on a real pseudo-terminal, with the program run as a shell runs a job: in its own
// process group, in the terminal's foreground, under a session leader.

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/terminal_job.hpp"
#include "support/texts.hpp"

namespace primelist {
namespace {

using std::chrono::milliseconds;
using testing::same_mode;
using testing::terminal_job;
using clock = std::chrono::steady_clock;

// Whether this build, and so the program it tests, has AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)  // GCC's name
#define PRIMELIST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)  // clang's
#if __has_feature(address_sanitizer)
#define PRIMELIST_ADDRESS_SANITIZER 1
#endif
#endif

const testing::terminal_options input_from_file{.input = "50\nn\n"};
// What the program writes for input_from_file.
const std::string written_for_50 =
    testing::number_prompt + testing::listing_50 + testing::continue_prompt;

struct key_case {
  const char* name;
  std::string bytes;
};

TEST(KeyWait, WaitsForOneKeyAndLeavesTheTerminalAsItWas) {
  const key_case cases[] = {
      {"F5", "\x1b[15~"},
      {"letter", "q"},
      {"Enter", "\r"},
      {"Ctrl-C", "\x03"},
      {"Ctrl-Z", "\x1a"},
      {"Ctrl-S", "\x13"},
      {"Up", "\x1b[A"},
      {"Ctrl+Up", "\x1b[1;5A"},
      {"F1", "\x1bOP"},
      {"Escape", "\x1b"},
      {"euro sign", "\xe2\x82\xac"},
      // Bursts whose every byte must be taken or discarded: none may reach the shell.
      {"a paste", "x touch f\r"},
      {"Alt+Up", "\x1b\x1b[A"},
      {"Alt+Escape, which ends the wait without another key", "\x1b\x1b"},
      {"Shift+F1, SS3 with a parameter", "\x1bO2P"},
      {"X10 mouse report", "\x1b[M !!"},
  };
  for (const auto& kc : cases) {
    terminal_job job(input_from_file);
    ASSERT_TRUE(job.wait_until_raw()) << kc.name << ": did not wait for the key";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(job.ended()) << kc.name << ": ended without a key";
    job.type(kc.bytes);
    EXPECT_EQ(job.finish(), 0) << kc.name << " (128 + n: ended by signal n)";
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << kc.name;
    EXPECT_EQ(job.queued(), 0) << kc.name << ": bytes left for the shell";
    EXPECT_EQ(job.screen(), "") << kc.name << ": the key was echoed";
  }
}

TEST(KeyWait, ASessionTypedAtTheTerminalShowsEachQuestionAnswerAndListing) {
  terminal_job job({});
  for (const auto& [prompt, answer] : {std::pair{"ente rnumber :", "50"},
                                       {"continue(y/n):", "yes"},
                                       {"ente rnumber :", "9"},
                                       {"continue(y/n):", "n"}}) {
    EXPECT_TRUE(job.wait_until_shown(prompt)) << prompt << ": not shown while it waits";
    job.type(std::string(answer) + "\r");  // Enter
  }
  ASSERT_TRUE(job.wait_until_raw());
  job.type("\x1b[15~");
  EXPECT_EQ(job.finish(), 0);
  // The terminal shows line ends as \r\n, and echoes what is typed, but not the final key.
  EXPECT_EQ(job.screen(),
            "ente rnumber :50\r\n\r\n47\r\n43\r\n41\r\n37\r\n31\r\n29\r\n23\r\n19\r\n17\r\n13\r\n11"
            "\r\ncontinue(y/n):yes\r\n"
            "ente rnumber :9\r\n\r\n7\r\n5\r\n3\r\ncontinue(y/n):n\r\n");
  EXPECT_TRUE(same_mode(job.mode(), job.before));
}

TEST(KeyWait, ATerminalThatHangsUpEndsTheWait) {
  terminal_job job(input_from_file);
  ASSERT_TRUE(job.wait_until_raw());
  job.hang_up();
  EXPECT_EQ(job.finish(), 0) << "(128 + n: ended by signal n)";
}

// Why the tests that send the waiting program a signal it handles skip themselves under qemu-user.
constexpr const char* signals_crash_qemu =
    "qemu-user crashes a program that takes a signal in a handler while it waits";

TEST(KeyWait, ASignalDuringTheWaitEndsItByThatSignalWithTheTerminalGivenBack) {
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << signals_crash_qemu;
  }
  // Every signal the wait handles: each whose default action ends the program, and every
  // real-time one, the highest included.
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT,
                              SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE,
                              SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                              SIGSYS,  SIGSTKFLT, SIGIO,   SIGPWR};
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    signals.push_back(s);
  }
  for (const int s : signals) {
    terminal_job job(input_from_file);
    ASSERT_TRUE(job.wait_until_raw()) << s;
    job.signal(s);
    EXPECT_EQ(job.finish(), 128 + s) << "signal " << s;
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << "signal " << s;
  }
}

TEST(KeyWait, ASignalIgnoredWhenTheWaitBeginsStaysIgnored) {
  // As under nohup: the hang-up signal changes nothing, and the key still ends the wait. And a
  // job of its own that inherited SIGINT and SIGQUIT ignored (from a shell started with &) is
  // still a job in the foreground: it waits, and the interrupt changes nothing.
  struct ignored_case {
    std::vector<int> ignored;
    int sent;
  };
  const ignored_case cases[] = {{{SIGHUP}, SIGHUP}, {{SIGINT, SIGQUIT}, SIGINT}};
  for (const auto& ic : cases) {
    terminal_job job({.input = "50\nn\n", .ignored_signals = ic.ignored});
    ASSERT_TRUE(job.wait_until_raw()) << "signal " << ic.sent << ": did not wait";
    job.signal(ic.sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(job.ended()) << "signal " << ic.sent;
    job.type("q");
    EXPECT_EQ(job.finish(), 0) << "signal " << ic.sent;
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << "signal " << ic.sent;
  }
}

TEST(KeyWait, AScriptsBackgroundCommandLeavesTheTerminalAlone) {
  // A script's primelist < answers &: a shell without job control starts it with SIGINT and
  // SIGQUIT ignored, in the script's own process group, the terminal's foreground while the
  // script runs. It is no foreground job: it ends at once, as without a terminal, and never sets
  // the mode that the shell would find when the script ends.
  terminal_job job(
      {.input = "50\nn\n", .ignored_signals = {SIGINT, SIGQUIT}, .parent_in_job = true});
  EXPECT_EQ(job.finish(), 0) << "(137: it waited for a key)";
  EXPECT_TRUE(same_mode(job.mode(), job.before)) << "it set the wait's mode";
}

TEST(KeyWait, AWrapperThatIgnoresInterruptsItselfStillGetsTheWait) {
  // signal(SIGINT, SIG_IGN); signal(SIGQUIT, SIG_IGN); subprocess.run(["primelist"]), or a
  // script's trap '' INT QUIT before primelist: the program inherits both ignored from a parent
  // that ignores them too and waits for it. It is the terminal's foreground job, and waits for
  // the key, which stays off the shell.
  terminal_job job({.input = "50\nn\n",
                    .ignored_signals = {SIGINT, SIGQUIT},
                    .parent_in_job = true,
                    .parent_ignored_signals = {SIGINT, SIGQUIT}});
  ASSERT_TRUE(job.wait_until_raw()) << "it took itself for a script's background command";
  job.type("q");
  EXPECT_EQ(job.finish(), 0);
  EXPECT_TRUE(same_mode(job.mode(), job.before));
  EXPECT_EQ(job.queued(), 0) << "the key was left for the shell";
}

TEST(KeyWait, WhenItsParentEndsDuringTheWaitTheModeIsGivenBackAndTheWaitEnds) {
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << signals_crash_qemu;  // the parent's end comes as SIGCHLD to a handler
  }
  // A launcher that started it without waiting and exits (subprocess.Popen, then the end of the
  // script), or the script that runs it killed during the wait: the shell takes the terminal
  // back at once, and may keep the mode it finds then (bash does). The program no longer belongs
  // to the foreground job: it gives the mode back as the parent ends, before the shell has taken
  // the terminal, ends without a key, and leaves what the user types at the prompt to the shell,
  // which sets no mode of its own here (dash).
  for (const int s : {SIGTERM, SIGKILL}) {
    terminal_job job({.input = "50\nn\n", .parent_in_job = true});
    ASSERT_TRUE(job.wait_until_raw()) << "signal " << s;
    job.end_parent(s);
    // Before the shell has taken the terminal back: the program is still its foreground.
    for (const auto until = clock::now() + testing::patience;
         !same_mode(job.mode(), job.before) && clock::now() < until;) {
      std::this_thread::sleep_for(milliseconds{1});
    }
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << "signal " << s << ": left the wait's mode";
    job.take_foreground();
    job.type("ls\r");
    EXPECT_EQ(job.finish(), 0) << "signal " << s << " (137: it went on waiting)";
    EXPECT_TRUE(job.wait_until_queued(3)) << "signal " << s << ": took the shell's input";
  }
}

TEST(KeyWait, StandardInputClosedStillWaitsOnTheTerminal) {
  // primelist <&- | cat: the terminal opened for the wait would be the first free descriptor, 0,
  // which the end of the standard streams puts /dev/null over.
  terminal_job job(
      {.input = "50\nn\n", .input_closed = true, .output = testing::output_reader::filter});
  ASSERT_TRUE(job.wait_until_raw()) << "no wait for the key";
  job.type("q");
  EXPECT_EQ(job.finish(), 0);
  EXPECT_TRUE(same_mode(job.mode(), job.before));
  EXPECT_EQ(job.queued(), 0) << "the key was left for the shell";
}

TEST(KeyWait, AReaderOutsideTheJobThatKeepsItsOutputOpenGetsItWholeBeforeTheWait) {
  // Output to a FIFO that another command line reads and keeps open (while :; do cat; done <
  // fifo): the reader is none of the job's, and the program does not wait for it to end, only
  // for it to read the output, which it starts to do a moment later.
  terminal_job job({.input = "50\nn\n",
                    .output = testing::output_reader::elsewhere,
                    .pager_delay = milliseconds{300}});
  std::this_thread::sleep_for(milliseconds{150});
  EXPECT_TRUE(same_mode(job.mode(), job.before)) << "it waited before the output was read";
  EXPECT_EQ(job.output_read(), written_for_50.size());
  ASSERT_TRUE(job.wait_until_raw()) << "it waited for the reader to end";
  job.type("q");
  EXPECT_EQ(job.finish(), 0);
  EXPECT_TRUE(same_mode(job.mode(), job.before));
}

TEST(KeyWait, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
  // TSTP, TTIN, TTOU (kill -TSTP, -TTIN, -TTOU): the program gives the terminal back itself.
  // STOP cannot be caught: the parent puts a mode of its own (a shell's, here with a different
  // erase key each time), and the continue must take the terminal again all the same, and give
  // that mode back at the end. Two rounds in one wait. Each with a signalfd to tell of a pending
  // stop, and without one (no descriptor left for it, as where the system has none), where the
  // wait looks for a pending stop every 50 ms.
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << signals_crash_qemu;
  }
  for (const int limit : {0, 6}) {
    const bool signalfd = limit == 0;
    SCOPED_TRACE(signalfd ? "with a signalfd" : "without a signalfd");
    for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP}) {
      terminal_job job({.input = "50\nn\n", .descriptor_limit = limit});
      ASSERT_TRUE(job.wait_until_raw()) << stop;
      ASSERT_EQ(job.descriptors().find("signalfd") != std::string::npos, signalfd)
          << job.descriptors();
      termios given_back = job.before;
      for (const cc_t erase : {cc_t{8}, cc_t{'#'}}) {
        ASSERT_TRUE(job.wait_until_raw()) << stop;
        job.signal(stop);
        ASSERT_TRUE(job.wait_until_stopped()) << stop;
        if (stop == SIGSTOP) {
          given_back.c_cc[VERASE] = erase;
          job.set_mode(given_back);
        }
        EXPECT_TRUE(same_mode(job.mode(), given_back)) << "stopped by " << stop;
        job.signal(SIGCONT);
      }
      ASSERT_TRUE(job.wait_until_raw()) << "continued after " << stop;
      EXPECT_FALSE(job.ended());
      job.type("\x03");  // Ctrl-C: a key again, not a signal
      EXPECT_EQ(job.finish(), 0) << stop;
      EXPECT_TRUE(same_mode(job.mode(), given_back)) << stop;
      EXPECT_EQ(job.screen(), "") << stop << ": the key was echoed";
    }
  }
}

TEST(KeyWait, TwoStopsThatComeTogetherStopItOnce) {
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << signals_crash_qemu;
  }
  terminal_job job(input_from_file);
  // The second TSTP follows the first by a little more each round, so that it meets the first
  // one's handling at each of its stages.
  for (int round = 0; round < 400; ++round) {
    ASSERT_TRUE(job.wait_until_raw()) << "round " << round << ": still stopped after a continue";
    job.signal(SIGTSTP);
    for (const auto until = clock::now() + std::chrono::nanoseconds(100 * round);
         clock::now() < until;) {
    }
    job.signal(SIGTSTP);
    ASSERT_TRUE(job.wait_until_stopped()) << "round " << round;
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << "round " << round;
    job.signal(SIGCONT);
  }
  ASSERT_TRUE(job.wait_until_raw()) << "still stopped after the last continue";
  job.type("q");
  EXPECT_EQ(job.finish(), 0);
  EXPECT_TRUE(same_mode(job.mode(), job.before));
}

TEST(KeyWait, AContinueRightAfterAStopNeverLeavesItStopped) {
  // kill -TSTP, then kill -CONT 0 to 400 microseconds later (a little later each round), so that
  // the continue meets the stop's handling at each of its stages: however close it comes, the
  // continue undoes the stop, and the wait goes on. A round that leaves the program stopped for
  // good shows as a terminal that does not come back to the wait's mode.
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << signals_crash_qemu;
  }
  terminal_job job(input_from_file);
  for (int round = 0; round < 400; ++round) {
    ASSERT_TRUE(job.wait_until_raw())
        << "left stopped by a TSTP that a CONT followed " << std::max(round - 1, 0) << " us later";
    job.signal(SIGTSTP);
    for (const auto until = clock::now() + std::chrono::microseconds(round);
         clock::now() < until;) {
    }
    job.signal(SIGCONT);
  }
  ASSERT_TRUE(job.wait_until_raw()) << "left stopped by the last round";
  job.type("q");
  EXPECT_EQ(job.finish(), 0);
  EXPECT_TRUE(same_mode(job.mode(), job.before));
}

TEST(KeyWait, AModeChangedDuringTheWaitAndAContinueWithoutAStopLeaveTheModeToGiveBack) {
  // Another program changes one setting while the program waits (stty erase ^H), then a
  // continue comes with no stop before it: the terminal still has the wait's mode, which is
  // never the one to give back.
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << signals_crash_qemu;
  }
  terminal_job job(input_from_file);
  ASSERT_TRUE(job.wait_until_raw());
  termios edited = job.mode();
  edited.c_cc[VERASE] = 8;
  job.set_mode(edited);
  job.signal(SIGCONT);
  job.type("q");
  EXPECT_EQ(job.finish(), 0);
  EXPECT_TRUE(same_mode(job.mode(), job.before)) << "the wait's own mode was given back";
}

TEST(KeyWait, StartedInTheBackgroundItStopsWithTheTerminalUntouchedAndASignalEndsIt) {
  // A stopped process takes a signal only once continued: a shell's kill, and timeout, send
  // CONT after the signal.
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
    terminal_job job({.input = "50\nn\n", .background = true});
    const termios found = job.mode();
    ASSERT_TRUE(job.wait_until_stopped()) << s << ": did not wait for the foreground";
    EXPECT_TRUE(same_mode(job.mode(), found)) << s;
    job.signal(s);
    job.signal(SIGCONT);
    EXPECT_EQ(job.finish(), 128 + s) << "signal " << s << " (137: it could only be killed)";
    EXPECT_TRUE(same_mode(job.mode(), found)) << s;
  }
}

TEST(KeyWait, StartedInTheBackgroundItWaitsForTheForegroundAndGivesBackTheModeItFindsThere) {
  // While the job starts, the terminal has the shell's line-editor mode; the shell gives the
  // job its own mode (here with erase ^H) when it brings it to the foreground.
  terminal_job job({.input = "50\nn\n", .background = true});
  ASSERT_TRUE(job.wait_until_stopped()) << "did not wait for the foreground";
  termios job_mode = job.before;
  job_mode.c_cc[VERASE] = 8;
  job.set_mode(job_mode);
  job.bring_to_foreground();
  ASSERT_TRUE(job.wait_until_raw());
  job.type("q");
  EXPECT_EQ(job.finish(), 0);
  EXPECT_TRUE(same_mode(job.mode(), job_mode)) << "it gave back a mode it read in the background";
  EXPECT_EQ(job.queued(), 0);
}

TEST(KeyWait, PutInTheBackgroundAfterAStopItWaitsForTheForegroundAgain) {
  // kill -TSTP (or -STOP, after which the shell puts its own mode back), then bg: continued in
  // the background, it must not take the terminal from there, and stays killable while it waits
  // for the foreground. Brought back, it takes the terminal, and a later stop still gives it back.
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << signals_crash_qemu;
  }
  for (const int stop : {SIGTSTP, SIGSTOP}) {
    for (const bool killed : {true, false}) {
      terminal_job job(input_from_file);
      ASSERT_TRUE(job.wait_until_raw());
      job.signal(stop);
      ASSERT_TRUE(job.wait_until_stopped());
      job.take_foreground();  // as a shell does when its job stops
      if (stop == SIGSTOP) {
        job.set_mode(job.before);
      }
      job.signal(SIGCONT);  // bg
      ASSERT_TRUE(job.wait_until_stopped()) << stop << ": did not wait for the foreground again";
      EXPECT_TRUE(same_mode(job.mode(), job.before)) << stop << ": took the terminal from there";
      if (killed) {
        job.signal(SIGTERM);
        job.signal(SIGCONT);
        EXPECT_EQ(job.finish(), 128 + SIGTERM) << stop << " (137: it could only be killed)";
      } else {
        job.bring_to_foreground();
        ASSERT_TRUE(job.wait_until_raw()) << stop;
        job.signal(SIGTSTP);
        ASSERT_TRUE(job.wait_until_stopped()) << stop << ": a TSTP no longer stops it";
        EXPECT_TRUE(same_mode(job.mode(), job.before)) << stop << ": stopped in the wait's mode";
        job.bring_to_foreground();
        ASSERT_TRUE(job.wait_until_raw()) << stop;
        job.type("q");
        EXPECT_EQ(job.finish(), 0) << stop;
      }
      EXPECT_TRUE(same_mode(job.mode(), job.before))
          << stop << (killed ? ": killed" : ": in the foreground");
    }
  }
}

TEST(KeyWait, ATerminalTakenBackWithoutAStopIsLeftToTheShell) {
  // The shell takes the terminal back while the program waits, without stopping it, sets its own
  // mode (here with erase ^H) and the user types at its prompt. Orphaned: a script started the
  // program with & and has ended, and no shell can ever give the job the terminal again, so the
  // program ends with no key. Not orphaned: another job was given the terminal, and the program
  // waits for the foreground until the shell brings it back. Either way the shell's mode and
  // every byte typed stay the shell's.
  for (const bool orphaned : {true, false}) {
    terminal_job job({.input = "50\nn\n", .parent_in_job = orphaned});
    ASSERT_TRUE(job.wait_until_raw()) << "orphaned: " << orphaned;
    if (orphaned) {
      job.end_parent();
    }
    job.take_foreground();
    termios shell = job.before;
    shell.c_cc[VERASE] = 8;
    job.set_mode(shell);
    job.type("ls\r");
    if (orphaned) {
      EXPECT_EQ(job.finish(), 0) << "(137: it went on waiting)";
    } else {
      EXPECT_TRUE(job.wait_until_stopped()) << "did not wait for the foreground";
    }
    EXPECT_TRUE(same_mode(job.mode(), shell)) << "orphaned: " << orphaned << ": set a mode";
    EXPECT_TRUE(job.wait_until_queued(3))
        << "orphaned: " << orphaned << ": took what the user typed (" << job.queued() << ")";
    if (!orphaned) {
      EXPECT_EQ(job.read_typed(), "ls\n");  // the shell reads its line
      job.bring_to_foreground();
      ASSERT_TRUE(job.wait_until_raw()) << "did not take the terminal in the foreground";
      job.type("q");
      EXPECT_EQ(job.finish(), 0);
      EXPECT_TRUE(same_mode(job.mode(), shell)) << "did not give back the shell's mode";
      EXPECT_EQ(job.screen(), "ls\r\n") << "only the shell's line is echoed";
    }
  }
}

TEST(KeyWait, APagerAnywhereInThePipelineHasTheTerminalUntilItQuits) {
  // less sets its own mode when it starts and gives back the one it found when it quits. The
  // program ends its output, so that the programs that read it see its end, and takes the
  // terminal only once the pager has quit: then it waits for the key, and gives back the mode the
  // pager gave back. The pager may come after another program (tee), be in a process
  // substitution, or be started late by a shell on a busy machine, which holds the pipeline's
  // pipes meanwhile.
  struct pager_case {
    const char* name;
    milliseconds pager_delay;
    testing::output_reader reader;
    bool parent_writes;
  };
  const pager_case cases[] = {
      {"primelist < answers | less", milliseconds{0}, testing::output_reader::pager, false},
      {"primelist < answers | tee f | less", milliseconds{0},
       testing::output_reader::filter_then_pager, false},
      {"primelist < answers > >(less)", milliseconds{0}, testing::output_reader::substitution,
       false},
      {"| less, started late", milliseconds{300}, testing::output_reader::pager, false},
      {"| tee f | less, less started late", milliseconds{300},
       testing::output_reader::filter_then_pager, false},
  };
  for (const auto& pc : cases) {
    terminal_job job({.input = "50\nn\n",
                      .parent_in_job = pc.parent_writes,
                      .output = pc.reader,
                      .parent_writes_output = pc.parent_writes,
                      .pager_delay = pc.pager_delay});
    if (!pc.parent_writes) {
      EXPECT_EQ(job.output_read(), written_for_50.size()) << pc.name << ": the pager saw no end";
    }
    std::this_thread::sleep_for(milliseconds{200});
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << pc.name << ": it took the pager's terminal";
    termios pager = job.before;
    pager.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    job.set_mode(pager);
    std::this_thread::sleep_for(milliseconds{100});
    EXPECT_TRUE(same_mode(job.mode(), pager)) << pc.name << ": it took the pager's terminal";
    EXPECT_FALSE(job.ended()) << pc.name << ": it ended while the pager had the terminal";
    job.set_mode(job.before);
    job.end_reader();
    ASSERT_TRUE(job.wait_until_raw()) << pc.name << ": no wait for the key once the pager quit";
    job.type("q");
    EXPECT_EQ(job.finish(), 0) << pc.name;
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << pc.name;
  }
}

TEST(KeyWait, WhereAPagerMayNeedTheTerminalUntilTheEndItLeavesItWithoutAWait) {
  // /proc unmounted, or hiding the other programs: the program cannot tell whether a pager reads
  // its output. A pager that reads a pipe that the program's parent writes to as well
  // ({ primelist < answers; echo; } | less) sees its end, and can be quit, only once the program
  // has ended. Either way the program does not wait for a key at all, and leaves the terminal to
  // the pager. With /proc hidden but no pipe at its output, nothing can be reading it, and it
  // waits.
  struct pager_case {
    const char* name;
    testing::output_reader reader;
    bool proc_hidden;
    bool parent_writes;
    bool by_dev_tty;
  };
  const pager_case cases[] = {
      {"/proc hidden: primelist < answers | less", testing::output_reader::pager, true, false,
       false},
      {"/proc hidden: primelist < answers", testing::output_reader::none, true, false, false},
      {"{ primelist < answers; echo; } | less", testing::output_reader::pager, false, true, false},
      {"{ primelist < answers; echo; } | fzf", testing::output_reader::pager, false, true, true},
  };
  for (const auto& pc : cases) {
    if (pc.proc_hidden && !testing::proc_can_be_hidden()) {
      GTEST_SKIP() << "no mount namespace here, to hide /proc";
    }
#ifdef PRIMELIST_ADDRESS_SANITIZER
    // LeakSanitizer fails a program without /proc, where it reads even its options.
    if (pc.proc_hidden) {
      continue;
    }
#endif
    terminal_job job({.input = "50\nn\n",
                      .proc_hidden = pc.proc_hidden,
                      .parent_in_job = pc.parent_writes,
                      .output = pc.reader,
                      .parent_writes_output = pc.parent_writes,
                      .pager_opens_dev_tty = pc.by_dev_tty});
    termios pager = job.before;
    if (pc.reader == testing::output_reader::none) {
      ASSERT_TRUE(job.wait_until_raw()) << pc.name << ": no wait, with no pipe at its output";
      job.type("q");
    } else {
      pager.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      job.set_mode(pager);
    }
    EXPECT_EQ(job.finish(), 0) << pc.name << " (137: it waited for a key while the pager ran)";
    EXPECT_TRUE(same_mode(job.mode(), pager)) << pc.name;
    EXPECT_EQ(job.queued(), 0) << pc.name;
  }
}

TEST(KeyWait, ReadersOfItsOutputThatCannotEndFirstDoNotKeepItFromTheKey) {
  // x=$(primelist < answers): the shell that reads the output is the program's parent, and waits
  // for it to end. { primelist < answers; } | cat, or time primelist < answers | cat: the parent
  // writes to the pipe too, so that cat sees no end while the program waits; the program waits
  // only until the pipe has been read empty. Either way it waits for the key, not for the reader.
  struct reader_case {
    const char* name;
    testing::output_reader reader;
    bool parent_writes;
    bool in_subshell;
  };
  const reader_case cases[] = {
      {"the parent reads it", testing::output_reader::parent, false, false},
      {"the parent writes to it too", testing::output_reader::filter, true, false},
      {"{ primelist < answers; } | { cat; }", testing::output_reader::filter, true, true},
  };
  for (const auto& rc : cases) {
    terminal_job job({.input = "50\nn\n",
                      .parent_in_job = true,
                      .output = rc.reader,
                      .parent_writes_output = rc.parent_writes,
                      .reader_in_subshell = rc.in_subshell});
    ASSERT_TRUE(job.wait_until_raw()) << rc.name << ": it waited for the reader";
    job.type("q");
    EXPECT_EQ(job.finish(), 0) << rc.name;
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << rc.name;
    if (rc.reader == testing::output_reader::parent) {
      EXPECT_EQ(job.output_read(), written_for_50.size()) << rc.name;
    }
  }
}

// Types `pieces` with `pause` between them; the longest time from the start of one piece to the
// end of the next, which a loaded machine may stretch well beyond the pause.
milliseconds type_with_pauses(const terminal_job& job, const std::vector<std::string>& pieces,
                              milliseconds pause) {
  milliseconds longest{0};
  auto started = clock::now();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(pause);
    }
    const auto this_one = clock::now();
    job.type(pieces[i]);
    if (i > 0) {
      longest = std::max(longest, std::chrono::duration_cast<milliseconds>(clock::now() - started));
    }
    started = this_one;
  }
  return longest;
}

TEST(KeyWait, AKeyOrAPasteThatArrivesInPiecesIsTakenWhole) {
  // As over a slow ssh link, or a paste that the terminal splits. The program waits 500 ms for a
  // key's next byte, and for 50 ms of quiet after the key: a round whose pauses came out longer
  // than that (a loaded machine) proves nothing, and is tried again.
  struct paced_case {
    const char* name;
    std::vector<std::string> pieces;
    milliseconds pause;
    milliseconds proves_nothing_from;
  };
  const paced_case cases[] = {
      {"a paste in two pieces",
       {"echo pasted\r", "touch FILE\r"},
       milliseconds{3},
       milliseconds{35}},
      {"Up, a byte at a time", {"\x1b", "[", "A"}, milliseconds{200}, milliseconds{400}},
      {"F5 in two pieces", {"\x1b[1", "5~"}, milliseconds{200}, milliseconds{400}},
      {"euro sign in two pieces", {"\xe2", "\x82\xac"}, milliseconds{200}, milliseconds{400}},
  };
  for (const auto& pc : cases) {
    bool proven = false;
    for (int attempt = 0; attempt < 5 && !proven; ++attempt) {
      terminal_job job(input_from_file);
      ASSERT_TRUE(job.wait_until_raw()) << pc.name;
      proven = type_with_pauses(job, pc.pieces, pc.pause) < pc.proves_nothing_from;
      EXPECT_EQ(job.finish(), 0) << pc.name;
      if (proven) {
        EXPECT_TRUE(same_mode(job.mode(), job.before)) << pc.name;
        EXPECT_EQ(job.queued(), 0) << pc.name << ": bytes left for the shell";
        EXPECT_EQ(job.screen(), "") << pc.name << ": echoed";
      }
    }
    EXPECT_TRUE(proven) << pc.name << ": the machine was too busy to type it with its pauses";
  }
}

TEST(KeyWait, NothingOfALargePasteIsLeftForTheShell) {
  terminal_job job(input_from_file);
  ASSERT_TRUE(job.wait_until_raw());
  std::string paste;
  while (paste.size() < (std::size_t{1} << 20)) {
    paste += "touch FILE\r";
  }
  bool pasted = false;
  std::thread typist([&] { pasted = job.paste(paste); });
  EXPECT_EQ(job.finish(), 0);
  typist.join();
  EXPECT_TRUE(pasted) << "the terminal stopped taking the paste in";
  EXPECT_EQ(job.queued(), 0) << "bytes left for the shell";
  EXPECT_TRUE(same_mode(job.mode(), job.before));
}

TEST(KeyWait, AKeyHeldDownDoesNotKeepItWaiting) {
  // The key's autorepeat, every 30 ms, goes on for as long as the program waits (for `patience`
  // at most): after a letter, as a burst that follows the key; after ESC [ 1, as parameter bytes
  // that would keep an escape sequence open.
  for (const auto& kc : {key_case{"a letter", "x"}, key_case{"ESC [ 1", "\x1b[1"}}) {
    terminal_job job(input_from_file);
    ASSERT_TRUE(job.wait_until_raw());
    job.type(kc.bytes);
    for (const auto until = clock::now() + testing::patience;
         !job.ended() && clock::now() < until;) {
      job.type("1");
      std::this_thread::sleep_for(milliseconds{30});
    }
    EXPECT_TRUE(job.ended()) << "after " << kc.name << ", it waited as long as the key was held";
    EXPECT_EQ(job.finish(), 0);
  }
}

TEST(KeyWait, ItEndsSoonAfterTheKeyAndLeavesWhatIsTypedNextForTheShell) {
  // After a key that comes alone, the program waits only for the rest of its burst, which ends
  // once the terminal is briefly quiet: it ends well within a quarter of a second of the key. What
  // the user types 0.3 s after the key is for the shell, and is left queued on the terminal.
  terminal_job job(input_from_file);
  ASSERT_TRUE(job.wait_until_raw());
  const auto key = clock::now();
  job.type("q");
  const auto typed_next = key + milliseconds{300};
  while (!job.ended() && clock::now() < typed_next) {
    std::this_thread::sleep_for(milliseconds{1});
  }
  const auto took = std::chrono::duration_cast<milliseconds>(clock::now() - key);
  std::this_thread::sleep_until(typed_next);
  job.type("ls\r");
  EXPECT_EQ(job.finish(), 0);
  EXPECT_LT(took, milliseconds{250}) << "it ended only " << took.count() << " ms after the key";
  // The terminal takes typed bytes in a moment after they are written.
  for (const auto until = clock::now() + milliseconds{500};
       job.queued() < 3 && clock::now() < until;) {
    std::this_thread::sleep_for(milliseconds{1});
  }
  EXPECT_EQ(job.queued(), 3) << "it read what was typed 0.3 s after the key";
}

// The wait on a stack as small as /bin/cat runs on (small_stack_kib()); AddressSanitizer's checks
// need more, in frames of their own and around every array on the stack (the program itself runs
// on 12 KiB there when it does not wait).
long wait_stack_kib() {
#ifdef PRIMELIST_ADDRESS_SANITIZER
  return 32;
#else
  return testing::small_stack_kib();
#endif
}

TEST(KeyWait, ASmallStackHoldsTheWholeWait) {
  // A key, a stop and a continue, a signal that ends it: each handled on a small stack, and the
  // terminal given back.
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << signals_crash_qemu;
  }
  for (const int s : {0, SIGTSTP, SIGTERM}) {
    terminal_job job({.input = "50\nn\n", .stack_kib = wait_stack_kib()});
    ASSERT_TRUE(job.wait_until_raw()) << "signal " << s << " (ended with " << job.finish() << ")";
    if (s == SIGTSTP) {
      job.signal(s);
      ASSERT_TRUE(job.wait_until_stopped());
      EXPECT_TRUE(same_mode(job.mode(), job.before)) << "stopped in the wait's mode";
      job.signal(SIGCONT);
      ASSERT_TRUE(job.wait_until_raw());
    } else if (s != 0) {
      job.signal(s);
    }
    if (s != SIGTERM) {
      job.type("q");
    }
    EXPECT_EQ(job.finish(), s == SIGTERM ? 128 + s : 0) << "signal " << s << " (139: the stack)";
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << "signal " << s;
  }
}

TEST(KeyWait, ADevTtyThatIsNotATerminalMeansNoWait) {
  // As in a container whose /dev/tty is a FIFO: opening it must not block, and there is no wait.
  if (!testing::dev_tty_can_be_replaced()) {
    GTEST_SKIP() << "no mount namespace here, to put a FIFO at /dev/tty";
  }
  terminal_job job({.input = "50\nn\n", .dev_tty_fifo = true});
  EXPECT_EQ(job.finish(), 0) << "(137: it blocked)";
  EXPECT_TRUE(same_mode(job.mode(), job.before));
}

}  // namespace
}  // namespace primelist
