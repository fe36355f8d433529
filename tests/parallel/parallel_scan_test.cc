// The parallel scan on the shared records: the table and figures it leaves against
// those of the one-thread file loop, and the run given back untouched where it must
// take the one-thread way.
#include "words/parallel_scan.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "input/file_walker.h"
#include "run/run_driver.h"
#include "temp_dir.h"
#include "words/word_scanner.h"
#include "words/word_sorter.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

using qlmr_unit::Capture;

// What a scan leaves for the writer: the distinct words in byte order (with their
// counts under --count) and the footer's figures.
struct ScanResult {
  std::vector<std::pair<std::string, uint64_t>> words;
  int64_t bytesProcessed;
  int64_t totalWords;
  int64_t longestWord;
  bool inputUnreadable;

  bool operator==(const ScanResult&) const = default;
};

ScanResult TakeResult() {
  ScanResult result{
      {}, state.bytesProcessed, state.totalWords, state.longestWord, state.inputUnreadable};
  const int64_t count = WordCount();
  EndWordLookups(table);
  if (!state.wordsInOrder) SortWords(table, 1, count);
  for (int64_t k = 1; k <= count; ++k) {
    const std::string word(SlotWord(table.slots[k]));
    const uint64_t times = table.countWords ? SlotCount(table.slots[k]) : 0;
    if (!result.words.empty() && result.words.back().first == word) {
      // A word stored again without -d is written once.
      EXPECT_FALSE(state.wordsInOrder) << word;
      continue;
    }
    result.words.emplace_back(word, times);
  }
  return result;
}

struct Settings {
  bool checkDuplicates = false;
  bool countWords = false;
  int64_t maxWords = kDefaultMaxWords;
  bool ignoreCase = false;
  int jobs = 4;
};

class ParallelScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file cut into three pieces, with words met only once, and small files.
    std::string large;
    for (int n = 0; large.size() < (5u << 20); ++n) {
      large += "word" + std::to_string(n % 70001) + (n % 9 == 0 ? "\r\n" : " ");
    }
    Write("large.txt", large);
    Write("small.txt", "alpha Beta gamma alpha");
    Write("empty.txt", "");
    Write("other.txt", "delta\tepsilon\n\nBETA beta");
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.Path(name), std::ios::binary) << bytes;
  }

  void StartRun(const Settings& given) {
    ResetAll();
    settings.quiet = true;
    settings.outputName = settings.outputArgument = dir_.Path("out/wordlist.lst");
    settings.inputMask = settings.headerInputMask = dir_.Path("*.txt");
    settings.checkDuplicates = given.checkDuplicates || given.countWords;
    settings.countWords = given.countWords;
    settings.ignoreCase = given.ignoreCase;
    settings.jobs = given.jobs;
    SetWordLimit(table, given.maxWords, given.countWords);
  }

  static void ScanWithOneThread() {
    NextInputFile();
    do {
      ScanFile();
      NextInputFile();
    } while (state.moreFiles);
  }

  qlmr_unit::TempDir dir_;
};

TEST_F(ParallelScanTest, LeavesWhatOneThreadLeaves) {
  const struct {
    const char* name;
    Settings settings;
  } kCases[] = {
      {.name = "defaults, no limit", .settings = {.maxWords = 0}},
      {.name = "-d, two jobs", .settings = {.checkDuplicates = true, .maxWords = 0, .jobs = 2}},
      {.name = "--count, -i", .settings = {.countWords = true, .maxWords = 0, .ignoreCase = true}},
      {.name = "-d, default table",
       .settings = {.checkDuplicates = true, .maxWords = 80000, .jobs = 16}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    StartRun(row.settings);
    ScanWithOneThread();
    const ScanResult one = TakeResult();
    StartRun(row.settings);
    qlmr_unit::Output written;
    bool parallel = false;
    written = Capture([&] { parallel = ScanInParallel(); });
    ASSERT_TRUE(parallel);
    EXPECT_TRUE(state.wordsInOrder);
    EXPECT_FALSE(state.moreFiles);
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(TakeResult(), one);
  }
}

TEST_F(ParallelScanTest, GivesTheRunBackUntouchedForOneThread) {
  const struct {
    const char* name;
    Settings settings;
    void (*change)();
  } kCases[] = {
      {.name = "one job", .settings = {.jobs = 1}, .change = [] {}},
      {.name = "-s", .settings = {}, .change = [] { settings.sortOutput = false; }},
      {.name = "-o", .settings = {}, .change = [] { settings.limitRepeats = true; }},
      {.name = "progress texts", .settings = {}, .change = [] { settings.quiet = false; }},
      // The default table fills in large.txt, 14,999 words in.
      {.name = "full table", .settings = {}, .change = [] {}},
      {.name = "full table, -d",
       .settings = {.checkDuplicates = true, .maxWords = 70004},
       .change = [] {}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    StartRun(row.settings);
    row.change();
    const RunState before = state;
    bool parallel = true;
    const qlmr_unit::Output written = Capture([&] { parallel = ScanInParallel(); });
    EXPECT_FALSE(parallel);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, "");
    EXPECT_TRUE(state.firstSearch && state.moreFiles && !state.exclusionBuilt);
    EXPECT_EQ(state.bytesProcessed, before.bytesProcessed);
    EXPECT_EQ(state.totalWords, before.totalWords);
    EXPECT_EQ(WordCount(), 0);
    // The one-thread way still runs from the start.
    Capture([] { ScanWithOneThread(); });
    EXPECT_GT(state.bytesProcessed, 0);
  }
}

}  // namespace
}  // namespace qlmr
