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

// A run in a fresh directory; "{dir}" in the texts stands for that directory.
struct WalkCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files = {};  // path and bytes
  // A case with an entry here also runs without the capabilities that let root read everything.
  std::vector<std::pair<std::string, mode_t>> modes = {};       // set after the files are written
  std::string workDir = "";                                     // relative to the directory
  std::vector<std::string> args = {};
  std::string scans = "";  // the console between the banner and "Now sorting..."
  std::string err = "";
  int exitStatus = 0;
  std::string inputMask = "";    // as the header shows it
  std::string excludeMask = "";  // "" when there is none
  std::vector<std::string> words = {};
  // Cases fill this by position: bytes read, words counted, length of the longest word shown. {19,
  // 3, 7} stands for "alpha\n", "charlie\n" and "echo\n": 6 + 8 + 5 bytes, three words, and
  // charlie with 7 letters.
  FooterCounts footer = {};
};

// Runs each case and compares all that it leaves: both outputs, the exit status and the word list.
// A failed ASSERT in here returns from this function only, so the remaining cases are dropped but
// the calling test goes on.
void RunCases(const std::vector<WalkCase>& cases) {
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The expected texts hold resolved paths, which differ from the plain path when the temporary
    // directory is reached through a symbolic link.
    const std::string real = RealPath(dir.path());
    for (const auto& [path, bytes] : c.files) dir.WriteFile(path, bytes);
    // Modes come after all files are written, because a directory with mode 0 would refuse the
    // files meant for it.
    for (const auto& [path, mode] : c.modes) ASSERT_EQ(chmod(dir.Path(path).c_str(), mode), 0);
    RunOptions options;
    options.args = c.args;
    options.workDir = c.workDir;
    // Root passes over permission bits, so a file with mode 0 would be read after all and the case
    // would fail.
    options.dropReadCapabilities = !c.modes.empty();
    const RunResult result = RunQlmr(dir, options);
    EXPECT_FALSE(result.timedOut);
    // Recognised only as the first argument. A case with -q further back would be held to the
    // texts of a run without it.
    const bool quiet = !c.args.empty() && c.args[0] == "-q";
    EXPECT_EQ(result.out,
              ConsoleStart() + InDir(c.scans, real) + ConsoleEnd("wordlist.lst", quiet));
    EXPECT_EQ(result.err, InDir(c.err, real));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    // The header shows "NONE." where no option was given, and an empty line for -q alone. The list
    // is compared for failing cases as well: it is written even when no word was found.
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
  // Numbers from 10 to 59 all have two digits, so the order of the names is that of the numbers
  // and x59.txt comes last.
  for (int file = 10; file < 60; ++file) {
    const std::string name = "x" + std::to_string(file) + ".txt";
    fiftyFiles.push_back({name, "file" + std::to_string(file) + "\n"});
    // The last file gets no Skipping line, which leaves 49 of them, x10.txt to x58.txt.
    if (file < 59) fortyNineSkips += SkipLine(name);
  }
  // An exclusion without a mask before it applies to *.*. When all matches are excluded, standard
  // error stays empty; the note appears when nothing matched at all, and the exit status is still
  // 0. In the case of 50 files the one that is scanned, "file59\n", gives 7 bytes, one word and
  // length 6.
  RunCases({
      {.name = "excluded files between others",
       .files = {{"a.txt", "alpha\n"},
                 {"b.old", "bravo\n"},
                 {"c.txt", "charlie\n"},
                 {"d.old", "delta\n"},
                 {"e.txt", "echo\n"}},
       .args = {"-q", "^*.old"},
       .scans = NameLine("a.txt") + SkipLine("b.old") + NameLine("c.txt") + SkipLine("d.old") +
                NameLine("e.txt"),
       .inputMask = "{dir}/*.*",
       .excludeMask = "{dir}/*.old",
       .words = {"alpha", "charlie", "echo"},
       .footer = {19, 3, 7}},
      {.name = "every match excluded: no note",
       .files = {{"a.old", "alpha\n"}, {"b.old", "bravo\n"}},
       .args = {"-q", "*.old^*.old"},
       .scans = SkipLine("a.old") + SkipLine("b.old"),
       .inputMask = "{dir}/*.old",
       .excludeMask = "{dir}/*.old"},
      {.name = "the 50th exclusion match is scanned",
       .files = fiftyFiles,
       .args = {"-q", "*.txt^x*.txt"},
       .scans = fortyNineSkips + NameLine("x59.txt"),
       .inputMask = "{dir}/*.txt",
       .excludeMask = "{dir}/x*.txt",
       .words = {"file59"},
       .footer = {7, 1, 6}},
      {.name = "no file matches",
       .args = {"-q", "*.none"},
       .err = "qlmr: note: no file matches {dir}/*.none\n",
       .inputMask = "{dir}/*.none"},
  });
}

TEST(WordsE2e, FilesAreReadWhereTheMaskPoints) {
  // The files named decoy carry the same names in the current directory. A program that found
  // names in docs but opened them relative to where it stands would list "decoy". The name lines
  // show the bare name, without docs. In the second case the header's mask ends in ".*" and still
  // finds a name with nothing after it.
  RunCases({
      {.name = "a mask in another directory",
       .files = {{"docs/one.txt", "alpha\n"},
                 {"docs/two.txt", "bravo\n"},
                 {"one.txt", "decoy\n"},
                 {"two.txt", "decoy\n"}},
       .args = {"-q", "docs/*.txt"},
       .scans = NameLine("one.txt") + NameLine("two.txt"),
       .inputMask = "{dir}/docs/*.txt",
       .words = {"alpha", "bravo"},
       .footer = {12, 2, 5}},
      {.name = "a hidden name with an exclusion",
       .files = {{".profile", "hidden\n"}, {"other.txt", "visible\n"}},
       .args = {"-q", ".profile^x"},
       .scans = NameLine(".profile"),
       .inputMask = "{dir}/.profile.*",
       .excludeMask = "{dir}/x",
       .words = {"hidden"},
       .footer = {7, 1, 6}},
  });
}

TEST(WordsE2e, UnreadableInputIsReportedAndPassedOver) {
  // An input that cannot be read sets exit status 1, but the rest is still scanned and the list
  // written. The unreadable b.txt gets its name line, since that precedes the attempt to open it,
  // and adds nothing to the footer: 6 + 8 = 14 bytes. Mode 0311 in the last case lets the owner
  // enter the directory and write the list there, but not list its entries; the exit status stays
  // 0.
  RunCases({
      {.name = "a file that cannot be read",
       .files = {{"a.txt", "alpha\n"}, {"b.txt", "bravo\n"}, {"c.txt", "charlie\n"}},
       .modes = {{"b.txt", 0}},
       .args = {"-q", "*.txt"},
       .scans = NameLine("a.txt") + NameLine("b.txt") + NameLine("c.txt"),
       .err = "qlmr: cannot read {dir}/b.txt: Permission denied\n",
       .exitStatus = 1,
       .inputMask = "{dir}/*.txt",
       .words = {"alpha", "charlie"},
       .footer = {14, 2, 7}},
      {.name = "a directory that cannot be read",
       .files = {{"locked/a.txt", "alpha\n"}},
       .modes = {{"locked", 0}},
       .args = {"-q", "locked/*.txt"},
       .err = "qlmr: cannot read {dir}/locked: Permission denied\n",
       .exitStatus = 1,
       .inputMask = "{dir}/locked/*.txt"},
      {.name = "an exclusion directory that cannot be read",
       .files = {{"a.txt", "alpha\n"}, {"locked/a.txt", "alpha\n"}},
       .modes = {{"locked", 0}},
       .args = {"-q", "*.txt^locked/*.txt"},
       .scans = NameLine("a.txt"),
       .err = "qlmr: cannot read {dir}/locked: Permission denied\n",
       .exitStatus = 1,
       .inputMask = "{dir}/*.txt",
       .excludeMask = "{dir}/locked/*.txt",
       .words = {"alpha"},
       .footer = {6, 1, 5}},
      // Without an exclusion mask nothing lists the current directory.
      {.name = "an unreadable current directory and no exclusion",
       .files = {{"docs/a.txt", "alpha\n"}, {"work/.keep", ""}},
       .modes = {{"work", 0311}},
       .workDir = "work",
       .args = {"-q", "../docs/*.txt"},
       .scans = NameLine("a.txt"),
       .inputMask = "{dir}/docs/*.txt",
       .words = {"alpha"},
       .footer = {6, 1, 5}},
  });
}

TEST(WordsE2e, ProgressTexts) {
  // "alpha beta\r\n" has 12 bytes. Alpha is stored once the space is read, 6 of 12 or 50.0%, and
  // beta once the CR is read, 11 of 12 or 91.7%. Each text ends in a CR alone, so on a terminal
  // the next one overwrites it. The footer's 3 equals the number of separator bytes, not that of
  // the two words.
  RunCases({
      {.name = "an empty file",
       .files = {{"empty.txt", ""}},
       .args = {"empty.txt"},
       .scans = NameLine("empty.txt") + "0.0% - 00001\r" + "100.0% - 00000\r",
       .inputMask = "{dir}/empty.txt"},
      {.name = "after each stored word",
       .files = {{"a.txt", "alpha beta\r\n"}},
       .args = {"a.txt"},
       .scans = NameLine("a.txt") + "0.0% - 00001\r" + "50.0% - 00001\r" + "91.7% - 00002\r" +
                "100.0% - 00002\r",
       .inputMask = "{dir}/a.txt",
       .words = {"alpha", "beta"},
       .footer = {12, 3, 5}},
      {.name = "-q leaves the name lines only",
       .files = {{"a.txt", "alpha beta\r\n"}},
       .args = {"-q", "a.txt"},
       .scans = NameLine("a.txt"),
       .inputMask = "{dir}/a.txt",
       .words = {"alpha", "beta"},
       .footer = {12, 3, 5}},
  });
}

// A second run in the same directory does not read the word list of the first.
TEST(WordsE2e, TheWordListIsNoInput) {
  TempDir dir;
  dir.WriteFile("a.txt", "alpha\n");
  RunOptions options;
  // No mask is given, so both runs take whatever the directory holds, and the list of the first
  // run is a candidate for the second.
  options.args = {"-q"};
  const RunResult first = RunQlmr(dir, options);
  ASSERT_EQ(first.exitStatus, 0);
  // No Skipping line yet, as the list did not exist when this run looked for files.
  EXPECT_EQ(first.out, ConsoleStart() + NameLine("a.txt") + ConsoleEnd("wordlist.lst", true));

  const RunResult second = RunQlmr(dir, options);
  // The list now matches and is named as skipped, after a.txt in the order of names.
  EXPECT_EQ(second.out, ConsoleStart() + NameLine("a.txt") + SkipLine("wordlist.lst") +
                            ConsoleEnd("wordlist.lst", true));
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.wordList, first.wordList);
  // The footer still says 6 bytes and one word. Had the second run read the first list, the bytes
  // and the words of its header would have been added.
  EXPECT_EQ(second.wordList,
            WordListText({.options = {""}, .words = {"alpha"}, .footer = {6, 1, 5}}));
}

}  // namespace
}  // namespace qlmr_e2e
