// Finding and scanning the input files, seen from outside: the walk and its Skipping
// lines, masks in other directories, the run's own word list, files and directories
// that cannot be read, and the progress texts.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

// The directory as the program sees it, symbolic links resolved.
std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

// `text` with every "{dir}" replaced by `dir`.
std::string InDir(std::string text, const std::string& dir) {
  const std::string mark = "{dir}";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    text.replace(at, mark.size(), dir);
    at += dir.size();
  }
  return text;
}

std::string NameLine(const std::string& name) {
  return "\r\nNow extracting from file -> " + name + "\r\n";
}

std::string SkipLine(const std::string& name) { return "\r\n\r\nSkipping " + name + " ...\r\n"; }

// The whole console of a run whose scanning phase wrote `scans`.
std::string Console(const std::string& scans, bool quiet) {
  std::vector<std::string> start(21, "");
  start.push_back("QLMr 1.00 - Quillmare word list builder");
  return CrLfLines(start) + scans +
         CrLfLines({"", "Now sorting...", "", "Done Sorting.", "",
                    "Now writing output file -> wordlist.lst", "Process complete."}) +
         (quiet ? "" : "\a");
}

struct Statistics {
  long long bytes = 0;
  long long totalWords = 0;
  long long longest = 0;
};

// The word list of a run with the default remark character and no -c; `options`
// holds the option list's lines after their remark character and 12 blanks.
std::string WordList(const std::vector<std::string>& options, const std::string& inputMask,
                     const std::string& excludeMask, const std::vector<std::string>& words,
                     const Statistics& stats) {
  const std::string lead = "#            ";
  std::vector<std::string> lines = {
      "#", lead + "Wordlist produced by QLMr 1.00", "#", lead + "Written by the Quillmare authors",
      "#", lead + "Process start - HH:MM:SS",       "#", lead + "ACTIVE OPTIONS:"};
  for (const std::string& option : options) lines.push_back(lead + option);
  lines.push_back(lead + "Input filemask : " + inputMask);
  if (!excludeMask.empty()) lines.push_back(lead + "Exclude mask   : " + excludeMask);
  lines.insert(lines.end(), {lead + "Output file    : wordlist.lst", "#",
                             lead + "This utility is dedicated to Ilvane and jKOR.", "#", ""});
  lines.insert(lines.end(), words.begin(), words.end());
  lines.insert(lines.end(),
               {"", "#",
                lead + "Bytes processed : " + std::to_string(stats.bytes) +
                    " <Total words : " + std::to_string(stats.totalWords) + ">",
                "#", lead + "Words matching search specs : " + std::to_string(words.size()), "#",
                lead + "Longest word : " + std::to_string(stats.longest) + " characters.", "#",
                lead + "Process end - HH:MM:SS", "#", ""});
  return CrLfLines(lines);
}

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
  Statistics stats;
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
    EXPECT_EQ(result.out, Console(InDir(c.scans, real), quiet));
    EXPECT_EQ(result.err, InDir(c.err, real));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.wordList,
              WordList(quiet ? std::vector<std::string>{""} : std::vector<std::string>{"NONE."},
                       InDir(c.inputMask, real), InDir(c.excludeMask, real), c.words, c.stats));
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
  EXPECT_EQ(first.out, Console(NameLine("a.txt"), true));

  const RunResult second = RunQlmr(dir, options);
  EXPECT_EQ(second.out, Console(NameLine("a.txt") + SkipLine("wordlist.lst"), true));
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.wordList, first.wordList);
  EXPECT_EQ(second.wordList, WordList({""}, "*.*", "", {"alpha"}, {6, 1, 5}));
}

}  // namespace
}  // namespace qlmr_e2e
