// Word tables seen from outside: a table that fills stops the scan, says so on
// standard error and ends the run with status 1, with the words it holds written.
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

}  // namespace
}  // namespace qlmr_e2e
