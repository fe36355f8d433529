// The command line seen from outside: the help screen, file names that hold an "h",
// the refusal to replace a file that is no word list, and the note on arguments that
// the shell's expansion left over.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

// Runs the built qlmr in temporary directories and compares its console text, error text, exit
// status and files with what is expected. A test writes its input files, fills a RunOptions and
// passes both to RunQlmr; where the word list itself is checked, options.wordList names the same
// file as the output argument. Looped cases each get a new TempDir, so a list left by one case
// cannot change how the next one ends. The text built here is what the help cases expect after
// ConsoleStart().
std::string HelpScreen() {
  return CrLfLines({
      "",
      "QLMr 1.00 - Quillmare word list builder",
      "",
      "Usage: qlmr [-smXlXtXrXoXpgnicqdh?]",
      "            <infile>[^excludefile] <outfile>",
      "",
      "OPTIONS :",
      "",
      "-s     : do not sort the output file",
      "-mX    : only use words X or more characters long (default 04)",
      "-lX    : only use words X or less characters long (default 50)",
      "-tX    : truncate words to X characters",
      "-rX    : remark character 'X' (default '#')",
      "-oX    : max X repeated characters in a row (default 03)",
      "-p     : truncate word when punctuation found",
      "-g     : ignore non-alphanumeric",
      "-i     : ignore case",
      "-n     : ignore numbers",
      "-c     : disable comments in output file",
      "-q     : don't show progress",
      "-d     : check for duplicates while parsing",
      "-h, -? : this help.",
      "",
      "<infile> and <outfile> default to <*.*> and <WORDLIST.LST>",
      "",
      "Options can be set in the environment variable QLMR.",
  });
}

TEST(CommandLineE2e, HelpLetterShowsTheHelpScreen) {
  // The letter counts in either case and behind another option, as in "-sh". It also wins where -r
  // would take a character: "-rh" and "-r?" show the help and do not set a remark character. The
  // last case has valid file arguments too, and still no o.lst may appear.
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"-H"}, {"-?"}, {"-sh"}, {"-rh"}, {"-r?"}, {"-p?"}, {"-q", "-h", "a.txt", "o.lst"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    TempDir dir;
    dir.WriteFile("a.txt", "alpha beta\r\n");
    // Listed after a.txt is written, so an equal list after the run means that no word list was
    // created.
    const std::vector<std::string> before = dir.List();
    RunOptions options;
    options.args = args;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.out, ConsoleStart() + HelpScreen());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.List(), before);
  }
}

TEST(CommandLineE2e, HInAFileArgumentIsAName) {
  TempDir dir;
  dir.WriteFile("house.txt", "house garden\r\n");
  RunOptions options;
  options.args = {"h*.txt", "h.lst"};
  options.wordList = "h.lst";
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.wordListExists);
  // The input has house before garden, so this order also shows the sorting. A search is used
  // because comment lines may stand around the words.
  EXPECT_NE(result.wordList.find("garden\r\nhouse\r\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Usage:"), std::string::npos);
}

TEST(CommandLineE2e, FileThatIsNoWordListIsNotReplaced) {
  struct RefuseCase {
    std::string name;
    bool unreadable;
  };
  // These lines open like a word list of qlmr's own, so in the unreadable case the refusal comes
  // from the file mode and not from the text.
  const std::string kept = "#\r\n#            Wordlist produced by QLMr 1.00\r\n";
  for (const RefuseCase& c :
       std::vector<RefuseCase>{{"text file", false}, {"unreadable word list", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("a.txt", "alpha beta\n");
    const std::string original = c.unreadable ? kept : "notes\nnot a word list\n";
    dir.WriteFile("b.txt", original);
    if (c.unreadable) {
      ASSERT_EQ(chmod(dir.Path("b.txt").c_str(), 0), 0);
    }
    const std::vector<std::string> before = dir.List();
    RunOptions options;
    options.args = {"a.txt", "b.txt"};
    // Root may read a file of mode 0 through its capabilities, so without this the unreadable case
    // would not hold when the tests run as root.
    options.dropReadCapabilities = c.unreadable;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.err, "qlmr: " + RealPath(dir.path()) +
                              "/b.txt exists and is not a word list; not replaced (quote the "
                              "mask so that the shell does not expand it)\n");
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, ConsoleStart());
    EXPECT_EQ(dir.List(), before);
    // The mode is given back before ReadFile, which could not open the file otherwise.
    if (c.unreadable) chmod(dir.Path("b.txt").c_str(), 0644);
    EXPECT_EQ(dir.ReadFile("b.txt"), original);
  }
}

TEST(CommandLineE2e, WordListOrEmptyFileIsReplaced) {
  // A list must be known again whichever remark character begins its comment lines.
  for (const std::string remark : {"-r#", "-r;"}) {
    SCOPED_TRACE(remark);
    TempDir dir;
    dir.WriteFile("a.txt", "alpha beta\n");
    RunOptions options;
    options.args = {remark, "a.txt", "out.lst"};
    options.wordList = "out.lst";
    const RunResult first = RunQlmr(dir, options);
    ASSERT_EQ(first.exitStatus, 0);
    // New words tell the second list from the first.
    dir.WriteFile("a.txt", "gamma delta\n");
    const RunResult second = RunQlmr(dir, options);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_NE(second.wordList.find("delta\r\ngamma\r\n"), std::string::npos);
  }
  // An empty file has no header to be known by, yet it may be replaced.
  TempDir dir;
  dir.WriteFile("a.txt", "alpha beta\n");
  dir.WriteFile("out.lst", "");
  RunOptions options;
  options.args = {"a.txt", "out.lst"};
  options.wordList = "out.lst";
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.wordList.find("alpha\r\nbeta\r\n"), std::string::npos);
}

TEST(CommandLineE2e, ArgumentsAfterTheOutputAreNoted) {
  // The count is the arguments less input and output: 3 - 2 = 1, 4 - 2 = 2. The extra names need
  // not exist as files.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"a.txt", "out.lst", "c.txt"},
       "qlmr: note: 1 argument after the output file is ignored; quote a mask so that the "
       "shell does not expand it\n"},
      {{"a.txt", "out.lst", "c.txt", "d.txt"},
       "qlmr: note: 2 arguments after the output file are ignored; quote a mask so that the "
       "shell does not expand it\n"},
  };
  for (const auto& [args, note] : cases) {
    SCOPED_TRACE(args.size());
    TempDir dir;
    dir.WriteFile("a.txt", "alpha beta\n");
    RunOptions options;
    options.args = args;
    options.wordList = "out.lst";
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.err, note);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.wordListExists);
  }
}

}  // namespace
}  // namespace qlmr_e2e
