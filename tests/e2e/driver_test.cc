// The run from start to end as the user sees it: the blank lines and banner, the
// closing line and bell, and a console that fails without taking the word list with
// it.
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

TEST(DriverE2e, EmptyDirectoryRunsToTheEnd) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool quiet;  // no bell after "Process complete."
  };
  const std::vector<Case> cases = {
      {"bell", {}, false},
      {"quiet", {"-q"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunOptions options;
    options.args = c.args;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, ConsoleStart() + ConsoleEnd("wordlist.lst", c.quiet));
    EXPECT_EQ(result.err, "qlmr: note: no file matches *.*\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.wordListExists);
  }
}

// A console that cannot be written to (closed, full, or a reader that went away)
// costs the console only: the word list is written exactly as with a working one,
// and the run still succeeds.
TEST(DriverE2e, FailingConsoleKeepsTheWordList) {
  struct Case {
    std::string name;
    StdoutMode mode;
    size_t closeAfterBytes;
  };
  const std::vector<Case> cases = {
      {"closed", StdoutMode::kClosed, 0},
      {"full", StdoutMode::kDevFull, 0},
      {"reader gone", StdoutMode::kPipeClosedAfter, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("in.txt", "alpha beta gamma\r\ndelta epsilon\r\n");
    RunOptions options;
    options.args = {"in.txt"};
    const RunResult expected = RunQlmr(dir, options);
    ASSERT_EQ(expected.exitStatus, 0);
    ASSERT_TRUE(expected.wordListExists);
    ASSERT_EQ(std::remove(dir.Path("wordlist.lst").c_str()), 0);

    options.stdoutMode = c.mode;
    options.closeAfterBytes = c.closeAfterBytes;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // With descriptor 1 closed, a file opened by the run must not take its number and
    // catch the console text.
    EXPECT_EQ(result.wordList, expected.wordList);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.txt", "wordlist.lst"}));
  }
}

}  // namespace
}  // namespace qlmr_e2e
