// The table's words through runs on disk: a table far over its budget, stored into as
// the scanner stores and sent to disk whenever it reaches it, merges back into every
// word once, in byte order, with its count; so many runs that they are joined on the
// way leave the result as it was, and no run keeps a name in the directory.
#include "words/word_runs.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "run/run_driver.h"
#include "temp_dir.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

class WordRunsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }

  qlmr_unit::TempDir dir_;
};

// Word k of a few hundred thousand distinct ones; the low numbers come again and again.
std::string NumberedWord(uint64_t k) {
  std::string word;
  uint64_t value = k * 2654435761u % 1000003;
  do {
    word += static_cast<char>('a' + value % 26);
    value /= 26;
  } while (value != 0);
  return word + std::to_string(k % 7);
}

TEST_F(WordRunsTest, WordsThroughManyRunsMergeBackInOrderWithTheirCounts) {
  const struct {
    std::string name;
    bool counted;
    bool named;  // as on a file system without O_TMPFILE
  } cases[] = {
      {"without counts", false, false},
      {"with counts", true, false},
      {"runs made with a name and removed at once", true, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const bool counted = row.counted;
    ResetAll();
    UseNamedTemporaryFiles(row.named);
    settings.maxWords = 0;
    settings.countWords = counted;
    settings.checkDuplicates = true;
    settings.memoryBudget = 64 << 10;  // below what the options take, for many runs
    settings.temporaryDirectory = dir_.path();
    settings.jobs = 3;
    StartRunTable(table, settings);
    std::map<std::string, uint64_t> expected;
    for (uint64_t k = 0; k < 400000; ++k) {
      const std::string word = NumberedWord(k % 3 == 0 ? k % 1000 : k);
      ++expected[word];
      const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
      if (!ContainsWord(table, bytes, word.size())) StoreWord(table, bytes, word.size());
      ASSERT_TRUE(SpillWhenOverBudget(table));
    }
    ASSERT_TRUE(MergeWanted());
    EndWordLookups(table);
    ASSERT_TRUE(StartWordMerge());
    auto next = expected.begin();
    std::string_view word;
    uint64_t count = 0;
    while (NextMergedWord(word, count)) {
      ASSERT_NE(next, expected.end());
      ASSERT_EQ(word, next->first);
      // Without counts each run that holds the word counts it once.
      if (counted) {
        EXPECT_EQ(count, next->second);
      }
      ++next;
    }
    EXPECT_FALSE(MergeFailed());
    EXPECT_EQ(next, expected.end());
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
    UseNamedTemporaryFiles(false);
  }
}

TEST(WordLineTest, WordsWithOrWithoutCounts) {
  const struct {
    std::string name;
    std::string line;
    bool valid;
    std::string word;
    uint64_t count;
  } cases[] = {
      {"a word", "alpha", true, "alpha", 1},
      {"a word and its count", "alpha\t42", true, "alpha", 42},
      {"the largest count of 19 digits", "x\t9999999999999999999", true, "x", 9999999999999999999u},
      {"20 digits", "x\t10000000000000000000", false, "", 0},
      {"a tab without a count", "alpha\t", false, "", 0},
      {"a count that is no number", "alpha\t4x", false, "", 0},
      {"a blank in the word", "al pha", false, "", 0},
      {"an empty line", "", false, "", 0},
      {"a word of 255 bytes", std::string(255, 'w'), true, std::string(255, 'w'), 1},
      {"a word of 256 bytes", std::string(256, 'w'), false, "", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::string_view word;
    uint64_t count = 0;
    ASSERT_EQ(ReadWordLine(row.line, word, count), row.valid);
    if (!row.valid) continue;
    EXPECT_EQ(word, row.word);
    EXPECT_EQ(count, row.count);
  }
}

}  // namespace
}  // namespace qlmr
