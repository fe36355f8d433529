// Finding and scanning the input files, seen from outside: the walk and its Skipping
// lines, masks in other directories, the run's own word list, files and directories
// that cannot be read, and the progress texts.
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

struct WalkCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // path and bytes
  std::vector<std::pair<std::string, mode_t>> modes;       // set after the files are written
  std::string workDir;
  std::vector<std::string> args;
  std::string scans;  // the console between the banner and "Now sorting..."
  std::string err;
  int exitStatus;
  std::string inputMask;  // as the header shows it
  std::string excludeMask;
  std::vector<std::string> words;
  FooterCounts footer;
};

void RunCases(const std::vector<WalkCase>& cases) {
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string real = RealPath(dir.path());
    for (const auto& [path, bytes] : c.files) dir.WriteFile(path, bytes);
    for (const auto& [path, mode] : c.modes) ASSERT_EQ(chmod(dir.Path(path).c_str(), mode), 0);
    RunOptions options;
    options.args = c.args;
    options.workDir = c.workDir;
    options.dropReadCapabilities = !c.modes.empty();
    const RunResult result = RunQlmr(dir, options);
    EXPECT_FALSE(result.timedOut);
    const bool quiet = !c.args.empty() && c.args[0] == "-q";
    EXPECT_EQ(result.out,
              ConsoleStart() + InDir(c.scans, real) + ConsoleEnd("wordlist.lst", quiet));
    EXPECT_EQ(result.err, InDir(c.err, real));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.wordList, WordListText({.options = {quiet ? "" : "NONE."},
                                             .inputMask = InDir(c.inputMask, real),
                                             .excludeMask = InDir(c.excludeMask, real),
                                             .words = c.words,
                                             .footer = c.footer}));
  }
}

TEST(WordsE2e, WalkPassesOverExcludedFiles) {
  std::vector<std::pair<std::string, std::string>> fiftyFiles;
  std::string fortyNineSkips;
  for (int file = 10; file < 60; ++file) {
    const std::string name = "x" + std::to_string(file) + ".txt";
    fiftyFiles.push_back({name, "file" + std::to_string(file) + "\n"});
    if (file < 59) fortyNineSkips += SkipLine(name);
  }
  RunCases({
      {"excluded files between others",
       {{"a.txt", "alpha\n"},
        {"b.old", "bravo\n"},
        {"c.txt", "charlie\n"},
        {"d.old", "delta\n"},
        {"e.txt", "echo\n"}},
       {},
       "",
       {"-q", "^*.old"},
       NameLine("a.txt") + SkipLine("b.old") + NameLine("c.txt") + SkipLine("d.old") +
           NameLine("e.txt"),
       "",
       0,
       "{dir}/*.*",
       "{dir}/*.old",
       {"alpha", "charlie", "echo"},
       {19, 3, 7}},
      {"every match excluded: no note",
       {{"a.old", "alpha\n"}, {"b.old", "bravo\n"}},
       {},
       "",
       {"-q", "*.old^*.old"},
       SkipLine("a.old") + SkipLine("b.old"),
       "",
       0,
       "{dir}/*.old",
       "{dir}/*.old",
       {},
       {}},
      {"the 50th exclusion match is scanned",
       fiftyFiles,
       {},
       "",
       {"-q", "*.txt^x*.txt"},
       fortyNineSkips + NameLine("x59.txt"),
       "",
       0,
       "{dir}/*.txt",
       "{dir}/x*.txt",
       {"file59"},
       {7, 1, 6}},
      {"no file matches",
       {},
       {},
       "",
       {"-q", "*.none"},
       "",
       "qlmr: note: no file matches {dir}/*.none\n",
       0,
       "{dir}/*.none",
       "",
       {},
       {}},
  });
}

TEST(WordsE2e, FilesAreReadWhereTheMaskPoints) {
  RunCases({
      {"a mask in another directory",
       {{"docs/one.txt", "alpha\n"},
        {"docs/two.txt", "bravo\n"},
        {"one.txt", "decoy\n"},
        {"two.txt", "decoy\n"}},
       {},
       "",
       {"-q", "docs/*.txt"},
       NameLine("one.txt") + NameLine("two.txt"),
       "",
       0,
       "{dir}/docs/*.txt",
       "",
       {"alpha", "bravo"},
       {12, 2, 5}},
      {"a hidden name with an exclusion",
       {{".profile", "hidden\n"}, {"other.txt", "visible\n"}},
       {},
       "",
       {"-q", ".profile^x"},
       NameLine(".profile"),
       "",
       0,
       "{dir}/.profile.*",
       "{dir}/x",
       {"hidden"},
       {7, 1, 6}},
  });
}

TEST(WordsE2e, UnreadableInputIsReportedAndPassedOver) {
  RunCases({
      {"a file that cannot be read",
       {{"a.txt", "alpha\n"}, {"b.txt", "bravo\n"}, {"c.txt", "charlie\n"}},
       {{"b.txt", 0}},
       "",
       {"-q", "*.txt"},
       NameLine("a.txt") + NameLine("b.txt") + NameLine("c.txt"),
       "qlmr: cannot read {dir}/b.txt: Permission denied\n",
       1,
       "{dir}/*.txt",
       "",
       {"alpha", "charlie"},
       {14, 2, 7}},
      {"a directory that cannot be read",
       {{"locked/a.txt", "alpha\n"}},
       {{"locked", 0}},
       "",
       {"-q", "locked/*.txt"},
       "",
       "qlmr: cannot read {dir}/locked: Permission denied\n",
       1,
       "{dir}/locked/*.txt",
       "",
       {},
       {}},
      {"an exclusion directory that cannot be read",
       {{"a.txt", "alpha\n"}, {"locked/a.txt", "alpha\n"}},
       {{"locked", 0}},
       "",
       {"-q", "*.txt^locked/*.txt"},
       NameLine("a.txt"),
       "qlmr: cannot read {dir}/locked: Permission denied\n",
       1,
       "{dir}/*.txt",
       "{dir}/locked/*.txt",
       {"alpha"},
       {6, 1, 5}},
      // Without an exclusion mask nothing lists the current directory.
      {"an unreadable current directory and no exclusion",
       {{"docs/a.txt", "alpha\n"}, {"work/.keep", ""}},
       {{"work", 0311}},
       "work",
       {"-q", "../docs/*.txt"},
       NameLine("a.txt"),
       "",
       0,
       "{dir}/docs/*.txt",
       "",
       {"alpha"},
       {6, 1, 5}},
  });
}

TEST(WordsE2e, ProgressTexts) {
  RunCases({
      {"an empty file",
       {{"empty.txt", ""}},
       {},
       "",
       {"empty.txt"},
       NameLine("empty.txt") + "0.0% - 00001\r" + "100.0% - 00000\r",
       "",
       0,
       "{dir}/empty.txt",
       "",
       {},
       {}},
      {"after each stored word",
       {{"a.txt", "alpha beta\r\n"}},
       {},
       "",
       {"a.txt"},
       NameLine("a.txt") + "0.0% - 00001\r" + "50.0% - 00001\r" + "91.7% - 00002\r" +
           "100.0% - 00002\r",
       "",
       0,
       "{dir}/a.txt",
       "",
       {"alpha", "beta"},
       {12, 3, 5}},
      {"-q leaves the name lines only",
       {{"a.txt", "alpha beta\r\n"}},
       {},
       "",
       {"-q", "a.txt"},
       NameLine("a.txt"),
       "",
       0,
       "{dir}/a.txt",
       "",
       {"alpha", "beta"},
       {12, 3, 5}},
  });
}

// A second run in the same directory does not read the word list of the first.
TEST(WordsE2e, TheWordListIsNoInput) {
  TempDir dir;
  dir.WriteFile("a.txt", "alpha\n");
  RunOptions options;
  options.args = {"-q"};
  const RunResult first = RunQlmr(dir, options);
  ASSERT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.out, ConsoleStart() + NameLine("a.txt") + ConsoleEnd("wordlist.lst", true));

  const RunResult second = RunQlmr(dir, options);
  EXPECT_EQ(second.out, ConsoleStart() + NameLine("a.txt") + SkipLine("wordlist.lst") +
                            ConsoleEnd("wordlist.lst", true));
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.wordList, first.wordList);
  EXPECT_EQ(second.wordList,
            WordListText({.options = {""}, .words = {"alpha"}, .footer = {6, 1, 5}}));
}

}  // namespace
}  // namespace qlmr_e2e
