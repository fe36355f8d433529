// The word sorter: byte order, on words that differ early, late, or only in length.
#include "words/word_sorter.h"

#include <algorithm>
#include <random>
#include <set>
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
  // eight bytes at a time must order them as the bytes do. The slots are spread over
  // buckets by one byte after another: a bucket of more than half of all slots (words
  // that share their beginning) in place, a smaller one through the room of the slots.
  // Slots already in order or in reverse order are taken as they are, runs of equal
  // beginnings included.
  struct RandomCase {
    std::string name;
    int count;
    std::string start;  // the beginning of every word
    int order;          // 0 as drawn, 1 sorted, -1 reversed
  };
  const std::vector<RandomCase> cases = {
      {"the default table", kMaxWords, "", 0},
      {"one first byte", 20000, "a", 0},
      {"a long shared beginning", 20000, "\x80path/to/\xff\0name/", 0},
      {"stored in order", 20000, "", 1},
      {"stored in reverse order", 20000, "", -1},
  };
  for (const RandomCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    if (c.count > kMaxWords) SetWordLimit(table, 0, false);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<int> byte(0, 3);
    const char alphabet[] = {'a', '\x80', '\xff', '\0'};
    std::vector<std::string> words;
    for (int n = 0; n < c.count; ++n) {
      std::string word(length(random), ' ');
      for (char& ch : word) ch = alphabet[byte(random)];
      words.push_back(c.start + word);
    }
    std::vector<std::string> expected = words;
    std::sort(expected.begin(), expected.end(), WordLess);
    if (c.order == 1) words = expected;
    if (c.order == -1) words.assign(expected.rbegin(), expected.rend());
    EXPECT_EQ(Sort(words), expected);
  }
}

TEST_F(WordSorterTest, WordsThatPartAtEveryByte) {
  // 300 words of 255 bytes that differ only in the last, and beside them one word that
  // leaves them at each byte, above or below: a bucket splits at every byte of the
  // words, as deep as they go.
  const std::string same(254, 'm');
  std::vector<std::string> words;
  for (int last = 0; last < 300; ++last) words.push_back(same + static_cast<char>(last % 256));
  for (size_t at = 0; at < same.size(); ++at) {
    words.push_back(same.substr(0, at) + (at % 2 == 0 ? "\x80" : "a") + same.substr(at + 1));
  }
  std::vector<std::string> expected = words;
  std::sort(expected.begin(), expected.end(), WordLess);
  ResetAll();
  SetWordLimit(table, 0, false);
  EXPECT_EQ(Sort(words), expected);
}

TEST_F(WordSorterTest, KeyedSlotsOfSeveralTables) {
  // Slots gathered from two tables, each word in both, with long shared beginnings:
  // in byte order, the two slots of a word side by side.
  WordTable first{};
  WordTable second{};
  SetWordLimit(first, 0, false);
  SetWordLimit(second, 0, false);
  std::mt19937 random(20261225);
  std::vector<std::string> words;
  for (int n = 0; n < 5000; ++n) {
    words.push_back("/usr/include/" + std::to_string(random() % 100000) + "\xe9" +
                    std::string(random() % 20, 'z'));
  }
  std::vector<KeyedSlot> keyed;
  for (WordTable* stored : {&first, &second}) {
    for (const std::string& word : words) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
      if (ContainsWord(*stored, bytes, word.size())) continue;
      StoreWord(*stored, bytes, word.size());
      const uint8_t* slot = stored->slots[WordCount(*stored)];
      keyed.push_back({SortKeyAt(slot, 0), slot});
    }
  }
  std::shuffle(keyed.begin(), keyed.end(), random);
  SortKeyedSlots(keyed.data(), keyed.size());
  std::vector<std::string> sorted;
  for (const KeyedSlot& k : keyed) sorted.emplace_back(SlotWord(k.slot));
  std::vector<std::string> expected;
  for (const std::string& word : std::set<std::string>(words.begin(), words.end())) {
    expected.push_back(word);
    expected.push_back(word);
  }
  std::sort(expected.begin(), expected.end(), WordLess);
  EXPECT_EQ(sorted, expected);
  ResetWordTable(first);
  ResetWordTable(second);
}

}  // namespace
}  // namespace qlmr
