// The word table: its capacity, the stored bytes, and the duplicate test, which must
// answer exactly what a scan of every stored slot would.
#include "words/word_table.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "run/run_driver.h"

namespace qlmr {
namespace {

class WordTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
};

const uint8_t* Bytes(std::string_view word) {
  return reinterpret_cast<const uint8_t*>(word.data());
}

void Store(std::string_view word) { StoreWord(table, Bytes(word), word.size()); }

bool Contains(std::string_view word) { return ContainsWord(table, Bytes(word), word.size()); }

// The duplicate test as the plain scan of slots 1 to nextIndex - 1.
bool LinearContains(std::string_view word) {
  for (int slot = 1; slot < table.nextIndex; ++slot) {
    if (SlotWord(table.slots[slot]) == word) return true;
  }
  return false;
}

TEST_F(WordTableTest, EmptyTable) {
  EXPECT_EQ(table.nextIndex, 1);
  EXPECT_EQ(WordCount(table), 0);
  EXPECT_FALSE(TableFull(table));
  EXPECT_FALSE(Contains("alpha"));
  EXPECT_FALSE(Contains(""));
}

TEST_F(WordTableTest, FullAfter14999Words) {
  for (int word = 1; word <= kMaxWords; ++word) {
    ASSERT_FALSE(TableFull(table)) << word;
    std::string text = std::to_string(word);
    text.insert(text.begin(), 'w');
    Store(text);
  }
  EXPECT_TRUE(TableFull(table));
  EXPECT_EQ(table.nextIndex, 15000);
  EXPECT_EQ(WordCount(table), 14999);
  EXPECT_EQ(table.slots[15000], nullptr);
  EXPECT_EQ(SlotWord(table.slots[1]), "w1");
  EXPECT_EQ(SlotWord(table.slots[14999]), "w14999");
  EXPECT_TRUE(Contains("w14999"));
  EXPECT_FALSE(Contains("w15000"));

  // A new run starts empty again, and forgets the words of the one before.
  ResetAll();
  EXPECT_EQ(WordCount(table), 0);
  EXPECT_EQ(table.slots[1], nullptr);
  EXPECT_FALSE(Contains("w1"));
}

TEST_F(WordTableTest, WordsTakeTheirLengthPlusOne) {
  Store("alpha");
  Store("be");
  // Packed one after the other, each behind its length byte.
  EXPECT_EQ(table.slots[1][0], 5);
  EXPECT_EQ(table.slots[2], table.slots[1] + 6);
  EXPECT_EQ(SlotWord(table.slots[2]), "be");
}

TEST_F(WordTableTest, LongestWordIsKeptWhole) {
  const std::string longest(255, 'x');
  std::string lastDiffers = longest;
  lastDiffers.back() = 'y';
  Store(longest);
  EXPECT_EQ(SlotWord(table.slots[1]), longest);
  EXPECT_TRUE(Contains(longest));
  EXPECT_FALSE(Contains(longest.substr(0, 254)));
  EXPECT_FALSE(Contains(lastDiffers));
}

TEST_F(WordTableTest, LetterCaseTellsWordsApart) {
  Store("Apple");
  EXPECT_TRUE(Contains("Apple"));
  EXPECT_FALSE(Contains("apple"));
  EXPECT_FALSE(Contains("APPLE"));
}

TEST_F(WordTableTest, ContainsWordAnswersAsTheLinearScan) {
  // Words over a small alphabet, short ones (which repeat) and ones longer than 16
  // bytes; the queries are stored words, near misses of them and random words.
  std::mt19937 random(20240521);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto randomWord = [&] {
    std::string word(pick(0, 3) == 0 ? pick(17, 60) : pick(1, 12), ' ');
    for (char& c : word) c = "ab\x80\xff"[pick(0, 3)];
    return word;
  };
  std::vector<std::string> stored;
  for (int word = 0; word < 3000; ++word) {
    stored.push_back(randomWord());
    Store(stored.back());
  }

  auto expectSameAnswers = [&] {
    for (int query = 0; query < 6000; ++query) {
      std::string word = stored[pick(0, static_cast<int>(stored.size()) - 1)];
      switch (query % 4) {
        case 0:
          word = randomWord();
          break;
        case 1:
          word[pick(0, static_cast<int>(word.size()) - 1)] ^= 1;
          break;
        case 2:
          if (word.size() > 1) word.pop_back();
          break;
        default:
          break;
      }
      ASSERT_EQ(Contains(word), LinearContains(word)) << word;
      if (word.size() <= 16) {
        // The same word as two numbers, the bytes past its end holding anything.
        uint64_t halves[2] = {0xABABABABABABABABull, 0xABABABABABABABABull};
        for (size_t byte = 0; byte < word.size(); ++byte) {
          uint64_t& half = halves[byte / 8];
          half &= ~(uint64_t{0xFF} << (8 * (byte % 8)));
          half |= uint64_t{static_cast<uint8_t>(word[byte])} << (8 * (byte % 8));
        }
        ASSERT_EQ(ContainsShortWord(table, halves[0], halves[1], word.size()), LinearContains(word))
            << word;
      }
    }
  };
  expectSameAnswers();
  // The sorter exchanges slots; the answers must not change with their order.
  std::shuffle(table.slots + 1, table.slots + table.nextIndex, random);
  expectSameAnswers();
}

// Words of 1 to 255 bytes over a small alphabet, so that many repeat and many share
// their first bytes.
std::string RandomWord(std::mt19937& random) {
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::string word(pick(0, 7) == 0 ? pick(17, 255) : pick(1, 10), ' ');
  for (char& c : word) c = "ab\x80\xff"[pick(0, 3)];
  return word;
}

std::vector<std::string> SlotWords(const WordTable& words) {
  std::vector<std::string> stored;
  for (int64_t slot = 1; slot < words.nextIndex; ++slot) {
    stored.emplace_back(SlotWord(words.slots[slot]));
  }
  return stored;
}

TEST_F(WordTableTest, GrowingTableAnswersAsTheDefault) {
  WordTable grown{};
  SetWordLimit(grown, 0, false);
  std::mt19937 random(20261224);
  // The default table takes 14,999 words; the growing one takes the same words and
  // gives the same answers, whatever its slots, chunks and index went through.
  while (!TableFull(table)) {
    const std::string word = RandomWord(random);
    const auto* bytes = Bytes(word);
    ASSERT_EQ(ContainsWord(grown, bytes, word.size()), ContainsWord(table, bytes, word.size()));
    if (random() % 2 == 0 || !ContainsWord(table, bytes, word.size())) {
      StoreWord(table, bytes, word.size());
      StoreWord(grown, bytes, word.size());
    }
  }
  EXPECT_EQ(WordCount(grown), WordCount(table));
  EXPECT_EQ(SlotWords(grown), SlotWords(table));
  EXPECT_FALSE(TableFull(grown));
  ResetWordTable(grown);
}

TEST_F(WordTableTest, GrowingTableKeepsEveryWordAcrossChunks) {
  // 40,000 words of 200 to 255 bytes fill several chunks of the arena and make the
  // index grow many times; every word stays where it was stored, and the counts
  // follow the occurrences.
  WordTable grown{};
  SetWordLimit(grown, 0, true);
  std::vector<std::string> stored;
  std::vector<uint64_t> counts;
  for (int n = 0; n < 40000; ++n) {
    std::string word = std::to_string(n);
    word.resize(200 + n % 56, static_cast<char>('a' + n % 26));
    stored.push_back(word);
    counts.push_back(1);
    StoreWord(grown, Bytes(word), word.size());
    // Every seventh word is met again at once, and an earlier one later.
    if (n % 7 == 0) {
      ASSERT_TRUE(ContainsWord(grown, Bytes(word), word.size()));
      ASSERT_TRUE(ContainsWord(grown, Bytes(stored[n / 2]), stored[n / 2].size()));
      ++counts[n];
      ++counts[n / 2];
    }
  }
  std::string missing = stored[123];
  missing.back() = '!';
  EXPECT_FALSE(ContainsWord(grown, Bytes(missing), missing.size()));
  ASSERT_EQ(SlotWords(grown), stored);
  for (size_t k = 0; k < counts.size(); ++k) {
    ASSERT_EQ(SlotCount(grown.slots[k + 1]), counts[k]) << k;
  }
  // The index given back for the sort is built again by a late lookup.
  EndWordLookups(grown);
  EXPECT_TRUE(ContainsWord(grown, Bytes(stored[39999]), stored[39999].size()));
  EXPECT_EQ(SlotCount(grown.slots[40000]), counts[39999] + 1);
  ResetWordTable(grown);
}

TEST_F(WordTableTest, StoresAfterLookupsOfOtherWordsAndTables) {
  // A lookup that finds nothing prepares the store of its word; a store of another
  // word, or into another table, or after the index grew, must not take it for its own.
  WordTable first{};
  WordTable second{};
  SetWordLimit(first, 0, false);
  SetWordLimit(second, 0, false);
  std::vector<std::string> inFirst;
  std::vector<std::string> inSecond;
  std::mt19937 random(20261225);
  for (int step = 0; step < 60000; ++step) {
    const std::string word = RandomWord(random);
    const std::string other = RandomWord(random);
    const bool toFirst = random() % 2 == 0;
    WordTable& looked = toFirst ? first : second;
    WordTable& stored = random() % 3 == 0 ? (toFirst ? second : first) : looked;
    std::vector<std::string>& model = &stored == &first ? inFirst : inSecond;
    const std::vector<std::string>& lookedModel = &looked == &first ? inFirst : inSecond;
    const bool found = std::find(lookedModel.begin(), lookedModel.end(), word) != lookedModel.end();
    ASSERT_EQ(ContainsWord(looked, Bytes(word), word.size()), found) << step;
    // Sometimes another word goes in between the lookup and the store.
    if (random() % 4 == 0 && std::find(model.begin(), model.end(), other) == model.end()) {
      StoreWord(stored, Bytes(other), other.size());
      model.push_back(other);
    }
    if (std::find(model.begin(), model.end(), word) == model.end()) {
      StoreWord(stored, Bytes(word), word.size());
      model.push_back(word);
    }
  }
  for (const std::string& word : inFirst)
    ASSERT_TRUE(ContainsWord(first, Bytes(word), word.size()));
  for (const std::string& word : inSecond) {
    ASSERT_TRUE(ContainsWord(second, Bytes(word), word.size()));
  }
  EXPECT_EQ(SlotWords(first), inFirst);
  ResetWordTable(first);
  ResetWordTable(second);
}

// A word handed to the pending words as the scanner hands it: a short one as two
// numbers, a longer one by its padded bytes.
void Defer(WordTable& words, PendingWords& pending, const std::string& word) {
  std::string padded = word;
  padded.resize(word.size() + kWordPadding, '?');
  if (word.size() <= 16 && word.size() % 2 == 0) {
    DeferShortWord(words, pending, FirstEightBytes(Bytes(padded)),
                   FirstEightBytes(Bytes(padded) + 8), word.size());
  } else {
    DeferPaddedWord(words, pending, Bytes(padded), word.size());
  }
}

TEST_F(WordTableTest, WordsTestedLaterEndAsWordsTestedAtOnce) {
  // Repeats near each other (inside one batch of pending words) and far apart, long
  // words, an index that grows while words wait, settling at any point, with and
  // without counts: the same slots, in the same order, with the same counts.
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "counted" : "not counted");
    WordTable atOnce{};
    WordTable later{};
    SetWordLimit(atOnce, 0, counted);
    SetWordLimit(later, 0, counted);
    PendingWords pending;
    std::mt19937 random(20261225);
    std::vector<std::string> recent;
    for (int step = 0; step < 50000; ++step) {
      std::string word = RandomWord(random);
      if (step % 3 == 0 && !recent.empty()) word = recent[random() % recent.size()];
      if (step % 5 == 0) word = std::to_string(step) + word.substr(0, 3);
      recent.push_back(word);
      if (recent.size() > kPendingWords) recent.erase(recent.begin());
      if (!ContainsWord(atOnce, Bytes(word), word.size())) {
        StoreWord(atOnce, Bytes(word), word.size());
      }
      Defer(later, pending, word);
      if (random() % 1000 == 0) SettleWords(later, pending);
    }
    SettleWords(later, pending);
    EXPECT_EQ(pending.count + pending.fetched + pending.ready, 0u);
    ASSERT_EQ(SlotWords(later), SlotWords(atOnce));
    if (counted) {
      for (int64_t slot = 1; slot < atOnce.nextIndex; ++slot) {
        ASSERT_EQ(SlotCount(later.slots[slot]), SlotCount(atOnce.slots[slot])) << slot;
      }
    }
    ResetWordTable(atOnce);
    ResetWordTable(later);
  }
}

// Stores `count` distinct words of the decimal numbers from `first` on.
void StoreNumbers(WordTable& words, int first, int count) {
  for (int n = first; n < first + count; ++n) {
    const std::string word = std::to_string(n);
    StoreWord(words, Bytes(word), word.size());
  }
}

// The place of a word among a table's recent words.
size_t RecentPlaceOf(const std::string& word) {
  std::string padded = word;
  padded.resize(16, '?');
  return RecentPlace(
      RecentKeyOf(FirstEightBytes(Bytes(padded)), FirstEightBytes(Bytes(padded) + 8), word.size()));
}

TEST_F(WordTableTest, RecentWordsAnswerOnlyForThemselves) {
  // A word found lately is taken as found without a lookup. Pairs of words that share
  // their place among the recent words: the first is met twice, so that it is found
  // and kept there, the second (its first eight bytes the same, or the same bytes and
  // one more) must still be looked up, and stored.
  std::vector<std::pair<std::string, std::string>> pairs;
  bool sameFirstEight = false;
  bool oneMore = false;
  for (int n = 0; n < 26 * 26 * 26 && !(sameFirstEight && oneMore); ++n) {
    const std::string base =
        "abcdefgh" + std::string{char('a' + n % 26), char('a' + n / 26 % 26), char('a' + n / 676)};
    for (char c = 'a'; c <= 'z'; ++c) {
      const std::string longer = base + c;
      if (!oneMore && RecentPlaceOf(longer) == RecentPlaceOf(base)) {
        pairs.emplace_back(base, longer);
        oneMore = true;
      }
      const std::string other = "abcdefghzz" + std::string{c};
      if (!sameFirstEight && other != base && RecentPlaceOf(other) == RecentPlaceOf(base)) {
        pairs.emplace_back(base, other);
        sameFirstEight = true;
      }
    }
  }
  ASSERT_TRUE(sameFirstEight && oneMore);
  for (const auto& [found, sharing] : pairs) {
    SCOPED_TRACE(found + " " + sharing);
    WordTable words{};
    SetWordLimit(words, 0, false);
    StoreNumbers(words, 0, 100000);
    ASSERT_TRUE(TableTakesBlock(words, 4096));
    PendingWords pending;
    Defer(words, pending, found);
    Defer(words, pending, found);
    SettleWords(words, pending);
    Defer(words, pending, sharing);
    Defer(words, pending, found);
    SettleWords(words, pending);
    EXPECT_EQ(WordCount(words), 100002);
    EXPECT_TRUE(ContainsWord(words, Bytes(sharing), sharing.size()));
    ResetWordTable(words);
  }
}

TEST_F(WordTableTest, LookupsWaitOnlyFarFromTheLimits) {
  constexpr size_t kBlock = 4096;
  // Neither the default table nor a growing one whose index the caches hold lets its
  // lookups wait; a larger one does, until a block's words could reach its limit.
  EXPECT_FALSE(TableTakesBlock(table, kBlock));
  WordTable words{};
  constexpr int kLimit = 60000;
  SetWordLimit(words, kLimit, false);
  StoreNumbers(words, 0, 1000);
  EXPECT_FALSE(TableTakesBlock(words, kBlock));
  StoreNumbers(words, 1000, kLimit - static_cast<int>(kBlock / 2) - 3 - 1000);
  EXPECT_TRUE(TableTakesBlock(words, kBlock));
  StoreWord(words, Bytes(std::string("x")), 1);
  EXPECT_FALSE(TableTakesBlock(words, kBlock));
  ResetWordTable(words);

  // Under a memory limit: while the test says yes, the most words a block can end
  // (distinct two-byte words, one in every two bytes, two more besides) leave the
  // table under its limit; and the test says no only near it.
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "counted" : "not counted");
    SetWordLimit(words, 0, counted);
    words.memoryLimit = size_t{4} << 20;
    StoreNumbers(words, 0, 50000);
    ASSERT_TRUE(TableTakesBlock(words, kBlock));
    int next = 0;
    while (TableTakesBlock(words, kBlock)) {
      for (size_t k = 0; k < kBlock / 2 + 2; ++k, ++next) {
        ASSERT_LT(next, 1 << 16);
        const uint8_t word[2] = {static_cast<uint8_t>(next >> 8), static_cast<uint8_t>(next)};
        StoreWord(words, word, 2);
      }
      ASSERT_FALSE(TableFull(words)) << TableBytes(words);
    }
    EXPECT_GT(TableBytes(words), words.memoryLimit / 2);
    ResetWordTable(words);
  }
}

TEST_F(WordTableTest, TableWithoutLookupsAnswersWhenAsked) {
  // A table set up for no lookups keeps no index while words arrive; a lookup after
  // all makes one, and the words stored after it are found too.
  WordTable grown{};
  SetWordLimit(grown, 0, false, false);
  std::vector<std::string> stored;
  for (int n = 0; n < 20000; ++n) {
    stored.push_back("word" + std::to_string(n % 15000));
    StoreWord(grown, Bytes(stored.back()), stored.back().size());
  }
  EXPECT_EQ(grown.index, nullptr);
  EXPECT_TRUE(ContainsWord(grown, Bytes(stored[14999]), stored[14999].size()));
  EXPECT_FALSE(ContainsWord(grown, Bytes("word15000"), 9));
  StoreWord(grown, Bytes("later"), 5);
  EXPECT_TRUE(ContainsWord(grown, Bytes("later"), 5));
  EXPECT_EQ(SlotWords(grown).size(), 20001u);
  ResetWordTable(grown);
}

TEST_F(WordTableTest, LimitGivenFillsTheTable) {
  struct LimitCase {
    std::string name;
    int64_t maxWords;
    bool countWords;
    int64_t storedWords;  // of 20,000 distinct ones offered
  };
  const std::vector<LimitCase> cases = {
      {.name = "three words", .maxWords = 3, .countWords = false, .storedWords = 3},
      {.name = "the default limit, counting",
       .maxWords = kMaxWords,
       .countWords = true,
       .storedWords = kMaxWords},
      {.name = "more than the default",
       .maxWords = 16000,
       .countWords = false,
       .storedWords = 16000},
      {.name = "no limit", .maxWords = 0, .countWords = false, .storedWords = 20000},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetWordLimit(table, c.maxWords, c.countWords);
    for (int n = 0; n < 20000; ++n) {
      if (TableFull(table)) break;
      Store("word" + std::to_string(n));
    }
    EXPECT_EQ(WordCount(table), c.storedWords);
    EXPECT_EQ(TableFull(table), c.maxWords != 0);
    // A store into a full table changes nothing.
    if (TableFull(table)) Store("another");
    EXPECT_EQ(WordCount(table), c.storedWords);
    EXPECT_EQ(SlotWord(table.slots[WordCount(table)]), "word" + std::to_string(c.storedWords - 1));
    ResetWordTable(table);
  }
}

}  // namespace
}  // namespace qlmr
