// The word lines of the word list: each slot compared with the slot before it, and
// words of every length up to 255 bytes written whole, however many there are.
#include "output/word_list_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "run/run_driver.h"
#include "temp_dir.h"
#include "words/word_sorter.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

class WordListWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }

  // Stores `words`, writes the word list under -c (no footer) and returns its word
  // lines: everything after the empty line that ends the header.
  std::vector<std::string> WordLines(const std::vector<std::string>& words, bool sortOutput) {
    ResetAll();
    settings.sortOutput = sortOutput;
    settings.noComments = true;
    settings.outputName = dir_.Path("out.lst");
    settings.outputArgument = settings.outputName;
    for (const std::string& word : words) {
      StoreWord(table, reinterpret_cast<const uint8_t*>(word.data()), word.size());
    }
    WriteWordList();
    EXPECT_FALSE(state.wordListNotWritten);
    // The table still holds every word: writing takes none away.
    EXPECT_EQ(WordCount(table), static_cast<int64_t>(words.size()));
    std::ifstream file(settings.outputName, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    size_t start = text.find("\r\n\r\n");
    EXPECT_NE(start, std::string::npos);
    std::vector<std::string> lines;
    start += 4;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the file ends with the last word line";
    EXPECT_EQ(state.wordsWritten, static_cast<int>(lines.size()));
    return lines;
  }

  qlmr_unit::TempDir dir_;
};

// 14,999 words of 200 to 255 bytes, 12,000 of them distinct, in a shuffled order.
std::vector<std::string> LongWords() {
  std::vector<std::string> words;
  for (int n = 0; n < kMaxWords; ++n) {
    const int distinct = n % 12000;
    char number[8];
    std::snprintf(number, sizeof number, "%05d", distinct);
    std::string word = number;
    word.resize(200 + distinct % 56, static_cast<char>('a' + distinct % 26));
    words.push_back(word);
  }
  std::mt19937 random(7);
  std::shuffle(words.begin(), words.end(), random);
  return words;
}

TEST_F(WordListWriterTest, EqualNeighboursAreWrittenOnce) {
  struct WriterCase {
    std::string name;
    std::vector<std::string> words;
    bool sortOutput;
  };
  const std::vector<std::string> longWords = LongWords();
  const std::vector<WriterCase> cases = {
      {"no words", {}, true},
      {"a prefix is another word, unsorted", {"apple", "apples", "apples", "apple"}, false},
      {"a prefix is another word, sorted", {"apple", "apples", "apples", "apple"}, true},
      {"full table of long words, unsorted", longWords, false},
      {"full table of long words, sorted", longWords, true},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected = c.words;
    if (c.sortOutput) std::sort(expected.begin(), expected.end(), WordLess);
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(WordLines(c.words, c.sortOutput), expected);
  }
}

}  // namespace
}  // namespace qlmr
