// The word sorter: byte order, on words that differ early, late, or only in length.
#include "words/word_sorter.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "run/run_driver.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

class WordSorterTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }

  // Stores `words` in order, sorts slots 1 to their count and returns the slots' words.
  // Also checks that the slots hold the same references as before, only reordered.
  std::vector<std::string> Sort(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
      StoreWord(table, reinterpret_cast<const uint8_t*>(word.data()), word.size());
    }
    const int count = WordCount(table);
    std::vector<const uint8_t*> before(table.slots + 1, table.slots + 1 + count);
    SortWords(table, 1, count);
    std::vector<const uint8_t*> after(table.slots + 1, table.slots + 1 + count);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "the sort must only exchange references";
    std::vector<std::string> sorted;
    for (int k = 1; k <= count; ++k) sorted.emplace_back(SlotWord(table.slots[k]));
    return sorted;
  }
};

TEST_F(WordSorterTest, SortsIntoByteOrder) {
  struct SortCase {
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> equal(kMaxWords, "same");
  const std::vector<SortCase> cases = {
      {"no words", {}, {}},
      {"one word", {"pear"}, {"pear"}},
      {"already sorted",
       {"apple", "berry", "cherry", "damson"},
       {"apple", "berry", "cherry", "damson"}},
      {"reversed", {"damson", "cherry", "berry", "apple"}, {"apple", "berry", "cherry", "damson"}},
      {"14,999 equal words", equal, equal},
      {"a prefix before the longer word",
       {"apples", "apple", "app", "applesauce", "ap"},
       {"ap", "app", "apple", "apples", "applesauce"}},
      {"upper case before lower case",
       {"apple", "Apple", "aPple", "APPLE", "appLe"},
       {"APPLE", "Apple", "aPple", "appLe", "apple"}},
      {"digits before letters", {"word", "1word", "Word"}, {"1word", "Word", "word"}},
      {"bytes from 128 after ASCII",
       {"\xe9t\xe9", "~tilde", "\x80", "zebra", "\x7f", "\xff", "z\x80", "za"},
       {"za", "zebra", "z\x80", "~tilde", "\x7f", "\x80", "\xe9t\xe9", "\xff"}},
      {"alike in the first eight bytes",
       {"abcdefghz", "abcdefgh", "abcdefghij", "abcdefgh\x80", "abcdefg", "abcdefghi"},
       {"abcdefg", "abcdefgh", "abcdefghi", "abcdefghij", "abcdefghz", "abcdefgh\x80"}},
      {"duplicates among others",
       {"pear", "apple", "pear", "fig", "apple", "pear"},
       {"apple", "apple", "fig", "pear", "pear", "pear"}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    EXPECT_EQ(Sort(c.words), c.expected);
  }
}

TEST_F(WordSorterTest, RandomWordsAreSortedAsByteOrder) {
  // Over four byte values, zero among them, many words share their first 8, 16 or 24
  // bytes, or are one another's beginnings, or differ only past them: the sort by
  // eight bytes at a time must order them as the bytes do.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> length(1, 40);
  std::uniform_int_distribution<int> byte(0, 3);
  const char alphabet[] = {'a', '\x80', '\xff', '\0'};
  std::vector<std::string> words;
  for (int n = 0; n < kMaxWords; ++n) {
    std::string word(length(random), ' ');
    for (char& c : word) c = alphabet[byte(random)];
    words.push_back(word);
  }
  std::vector<std::string> expected = words;
  std::sort(expected.begin(), expected.end(), WordLess);
  EXPECT_EQ(Sort(words), expected);
}

}  // namespace
}  // namespace qlmr
