// Word tables seen from outside: a table that fills stops the scan, says so on
// standard error and ends the run with status 1, with the words it holds written; a
// table without a limit; word counts; counts of more than five digits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

// "w{first}" up to "w{last}" (five digits), one a line, and the same words sorted.
struct NumberedWords {
  std::string bytes;
  std::vector<std::string> words;
};

NumberedWords Numbered(int first, int last) {
  NumberedWords numbered;
  for (int n = first; n <= last; ++n) {
    char word[16];
    std::snprintf(word, sizeof word, "w%05d", n);
    numbered.bytes += std::string(word) + "\n";
    numbered.words.push_back(word);
  }
  return numbered;
}

TEST(TableE2e, FullDefaultTableIsReported) {
  // 15,100 words: the 14,999th fills the table, and b.txt is never opened.
  const NumberedWords words = Numbered(0, 15099);
  TempDir dir;
  dir.WriteFile("a.txt", words.bytes);
  dir.WriteFile("b.txt", "bravo\n");
  RunOptions options;
  options.args = {"-q", "*.txt"};
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            "qlmr: word table full (14999 words); a.txt and later files were not read to the "
            "end; --max-words raises the limit\n");
  EXPECT_EQ(result.out, ConsoleStart() + NameLine("a.txt") +
                            "\r\nArray Full - Couldn't parse the whole filemask.\r\n" +
                            ConsoleEnd("wordlist.lst", true));
  const std::vector<std::string> kept(words.words.begin(), words.words.begin() + 14999);
  EXPECT_EQ(
      result.wordList,
      InDir(WordListText({.options = {""},
                          .inputMask = "{dir}/*.txt",
                          .words = kept,
                          .footer = {.bytes = 14999 * 7, .totalWords = 14999, .longestShown = 6}}),
            RealPath(dir.path())));
}

TEST(TableE2e, WordLimitGiven) {
  TempDir dir;
  dir.WriteFile("a.txt", "alpha beta alpha gamma delta\n");
  dir.WriteFile("b.txt", "bravo\n");
  RunOptions options;
  options.args = {"--max-words=3", "*.txt"};
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            "qlmr: word table full (3 words); a.txt and later files were not read to the end; "
            "--max-words raises the limit\n");
  // A sorted list has the duplicate test on, so alpha takes one slot; the scan stops
  // right after the third word.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.wordList,
            InDir(WordListText({.options = {"Word limit : 3"},
                                .inputMask = "{dir}/*.txt",
                                .words = {"alpha", "beta", "gamma"},
                                .footer = {.bytes = 23, .totalWords = 4, .longestShown = 5}}),
                  RealPath(dir.path())));
}

TEST(TableE2e, NoLimitKeepsEveryDistinctWord) {
  // 100,000 distinct words, each twice, in an order far from sorted; then a second
  // file.
  std::string bytes;
  std::vector<std::string> sorted;
  for (int n = 0; n < 200000; ++n) {
    char word[16];
    std::snprintf(word, sizeof word, "w%06d\n", n * 7919 % 100000);
    bytes += word;
    if (n < 100000) sorted.push_back("w" + std::string(word + 1, 6));
  }
  std::sort(sorted.begin(), sorted.end());
  TempDir dir;
  dir.WriteFile("a.txt", bytes);
  dir.WriteFile("b.txt", "bravo\n");
  RunOptions options;
  options.args = {"--max-words=0", "-d", "*.txt"};
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
  sorted.push_back("bravo");
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(
      result.wordList,
      InDir(WordListText(
                {.options = {"", "Word limit : none"},
                 .inputMask = "{dir}/*.txt",
                 .words = sorted,
                 .footer = {.bytes = 200000 * 8 + 6, .totalWords = 200001, .longestShown = 7}}),
            RealPath(dir.path())));
}

TEST(TableE2e, WordCounts) {
  // "cat" is too short to count; -g makes "ap!ple" and "apple." into "apple".
  const std::string text = "apple pear apple Apple ap!ple apple. pear cat\n";
  const std::vector<std::string> counted = {"Apple\t1", "ap!ple\t1", "apple\t2", "apple.\t1",
                                            "pear\t2"};
  const std::string plain = "Apple\t1\nap!ple\t1\napple\t2\napple.\t1\npear\t2\n";
  const int64_t bytes = static_cast<int64_t>(text.size());
  struct CountCase {
    std::string name;
    std::vector<std::string> args;
    std::string out = "";       // standard output: the list or nothing
    std::string wordList = "";  // "" when no word list is written
  };
  const std::vector<CountCase> cases = {
      {.name = "counts",
       .args = {"-q", "--count"},
       .wordList = WordListText({.options = {"", "Word limit : none", "Word counts"},
                                 .words = counted,
                                 .footer = {.bytes = bytes, .totalWords = 8, .longestShown = 6}})},
      {.name = "counts with -g",
       .args = {"-q", "-g", "--count"},
       .wordList = WordListText(
           {.options = {"Ignore non-alphanumeric", "", "Word limit : none", "Word counts"},
            .words = {"Apple\t1", "apple\t4", "pear\t2"},
            .footer = {.bytes = bytes, .totalWords = 8, .longestShown = 5}})},
      {.name = "a plain list with counts", .args = {"-q", "--count", "--plain"}, .wordList = plain},
      {.name = "a plain list with counts on standard output",
       .args = {"--count", "--plain", "*.*", "-"},
       .out = plain},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("a.txt", text);
    RunOptions options;
    options.args = c.args;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.wordListExists, !c.wordList.empty());
    EXPECT_EQ(result.wordList, c.wordList);
  }
}

// A table that cannot grow for lack of memory is no full table: the scan stops there,
// one line on standard error says that no list was written, and none is.
TEST(TableE2e, TableOutOfMemoryWritesNoList) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  TempDir dir;
  dir.WriteFile("a.txt", Numbered(0, 999999).bytes);
  RunOptions options;
  options.args = {"--max-words=0", "-q", "-d", "a.txt"};
  // Too little for one thread too (24 MiB are enough for it): the threads give up and
  // leave the run to one thread, which runs out of memory as it would alone.
  options.addressSpaceLimit = 16LL << 20;
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, "qlmr: Cannot allocate memory; the word list was not written\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(result.wordListExists);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace qlmr_e2e
