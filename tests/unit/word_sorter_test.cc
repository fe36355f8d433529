// The word sorter: byte order, the partition on awkward orders, and the bound on the
// nesting of the sort whatever the order of the words.
#include "output/word_sorter.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "host/host.h"
#include "run/run_driver.h"
#include "run/run_settings.h"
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
      StoreWord(reinterpret_cast<const uint8_t*>(word.data()), word.size());
    }
    const int count = WordCount();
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

// Five digits, so that the byte order of the words is the order of the numbers.
std::string NumberWord(int number) {
  char text[8];
  std::snprintf(text, sizeof text, "%05d", number);
  return text;
}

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

TEST_F(WordSorterTest, RandomFullTableIsSortedWithShallowNesting) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> length(1, 12);
  std::uniform_int_distribution<int> byte(33, 255);
  std::vector<std::string> words;
  for (int n = 0; n < kMaxWords; ++n) {
    std::string word(length(random), ' ');
    for (char& c : word) c = static_cast<char>(byte(random));
    words.push_back(word);
  }
  std::vector<std::string> expected = words;
  std::sort(expected.begin(), expected.end(), WordLess);
  EXPECT_EQ(Sort(words), expected);
  // A sort that nested into both parts would go some 30 levels deep here.
  EXPECT_LE(DeepestSortLevel(), 15);
}

// Numbers for slots 1 to `count` that make every partition of the middle-pivot sort
// split off a single word: the word in the middle of each range is the largest in it.
// Found by running the partition on values that are fixed only when one becomes a
// pivot (it takes the largest value left); an unfixed value is less than every pivot.
std::vector<int> MiddlePivotAdversary(int count) {
  std::vector<int> value(count + 1, 0);  // by original slot; 0 while not fixed
  std::vector<int> at(count + 1);        // the original slot now in each slot
  for (int k = 0; k <= count; ++k) at[k] = k;
  int nextValue = count;
  std::vector<std::pair<int, int>> ranges = {{1, count}};
  while (!ranges.empty()) {
    const auto [left, right] = ranges.back();
    ranges.pop_back();
    if (left >= right) continue;
    int& pivotValue = value[at[(left + right) / 2]];
    if (pivotValue == 0) pivotValue = nextValue--;
    const int pivot = pivotValue;
    auto less = [&](int slot) { return value[at[slot]] == 0 || value[at[slot]] < pivot; };
    auto greater = [&](int slot) { return value[at[slot]] > pivot; };
    int i = left;
    int j = right;
    do {
      while (less(i)) ++i;
      while (greater(j)) --j;
      if (i <= j) std::swap(at[i++], at[j--]);
    } while (i <= j);
    ranges.push_back({left, j});
    ranges.push_back({i, right});
  }
  for (int k = 1; k <= count; ++k) {
    if (value[k] == 0) value[k] = nextValue--;
  }
  return std::vector<int>(value.begin() + 1, value.end());
}

TEST_F(WordSorterTest, AdversarialFullTableIsSortedWithShallowNesting) {
  std::vector<std::string> words;
  for (const int number : MiddlePivotAdversary(kMaxWords)) words.push_back(NumberWord(number));
  std::vector<std::string> expected;
  for (int number = 1; number <= kMaxWords; ++number) expected.push_back(NumberWord(number));
  EXPECT_EQ(Sort(words), expected);
  // Every partition of this order splits off one word: a sort that nested into the
  // larger part would need one level per word.
  EXPECT_LE(DeepestSortLevel(), 15);
}

}  // namespace
}  // namespace qlmr
