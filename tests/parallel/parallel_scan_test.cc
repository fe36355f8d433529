// The scan of the input with threads on the shared records: the list the writer makes
// of what it leaves, against that of one thread, also where the threads give up and
// one thread starts afresh.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture.h"
#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "output/word_list_writer.h"
#include "run/run_driver.h"
#include "run/scan_input.h"
#include "temp_dir.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

using qlmr_unit::Capture;

// What a scan leaves for the writer, as the writer writes it (the lines with clock
// times left out), and whether the threads did the scan.
struct ScanOutcome {
  std::string list;
  std::string out;
  std::string err;
  bool wordsInOrder;
  bool inputUnreadable;

  bool operator==(const ScanOutcome&) const = default;
};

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
    // A file cut into many pieces, with more words than the threads look up while they
    // scan, and small files.
    std::string large;
    for (int n = 0; large.size() < (5u << 20); ++n) {
      large += "word" + std::to_string(n % 150001) + (n % 9 == 0 ? "\r\n" : " ");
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
    settings.consoleProgress = false;
    settings.outputName = settings.outputArgument = dir_.Path("out.lst");
    settings.inputMask = {dir_.Path("*.txt"), dir_.Path("*.txt")};
    settings.checkDuplicates = given.checkDuplicates || given.countWords;
    settings.countWords = given.countWords;
    if (given.ignoreCase) settings.caseMapping = CaseMapping::kUpper;
    settings.maxWords = given.maxWords;
    settings.jobs = given.jobs;
  }

  // The scan of the input and the word list written of it.
  ScanOutcome ScanAndWrite() {
    ScanOutcome outcome{};
    const qlmr_unit::Output written = qlmr_unit::Capture([&] {
      ScanResult scanned = ScanInput(settings);
      KeepScanResult(scanned);
      outcome.wordsInOrder = state.wordsInOrder;
      WriteWordList();
    });
    outcome.out = written.out;
    outcome.err = written.err;
    outcome.inputUnreadable = state.inputUnreadable;
    std::ifstream file(settings.outputName, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    for (size_t at = 0; at < bytes.size();) {
      const size_t end = bytes.find('\n', at);
      const std::string line = bytes.substr(at, end == std::string::npos ? end : end + 1 - at);
      if (line.find("Process ") == std::string::npos) outcome.list += line;
      at = end == std::string::npos ? bytes.size() : end + 1;
    }
    return outcome;
  }

  // The scan of one thread, with every setting else the same.
  ScanOutcome OneThread(const Settings& given, void (*change)()) {
    Settings one = given;
    one.jobs = 1;
    StartRun(one);
    change();
    return ScanAndWrite();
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
       .settings = {.checkDuplicates = true, .maxWords = 160000, .jobs = 16}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const ScanOutcome one = OneThread(row.settings, [] {});
    EXPECT_FALSE(one.wordsInOrder);
    StartRun(row.settings);
    ScanOutcome many = ScanAndWrite();
    EXPECT_TRUE(many.wordsInOrder);
    many.wordsInOrder = false;
    EXPECT_EQ(many, one);
  }
}

TEST_F(ParallelScanTest, OneThreadWhereThreadsCouldChangeTheResult) {
  const struct {
    const char* name;
    Settings settings;
    void (*change)();
  } kCases[] = {
      {.name = "one job", .settings = {.jobs = 1}, .change = [] {}},
      {.name = "-s", .settings = {}, .change = [] { settings.sortOutput = false; }},
      {.name = "-o", .settings = {}, .change = [] { settings.limitRepeats = true; }},
      {.name = "progress texts", .settings = {}, .change = [] { settings.consoleProgress = true; }},
      // The default table fills in large.txt, 14,999 words in: the threads give up.
      {.name = "full table", .settings = {}, .change = [] {}},
      {.name = "full table, -d",
       .settings = {.checkDuplicates = true, .maxWords = 150004},
       .change = [] {}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const ScanOutcome one = OneThread(row.settings, row.change);
    StartRun(row.settings);
    row.change();
    const ScanOutcome many = ScanAndWrite();
    EXPECT_FALSE(many.wordsInOrder);
    EXPECT_EQ(many, one);
    EXPECT_NE(many.list.find("Bytes processed"), std::string::npos);
  }
}

}  // namespace
}  // namespace qlmr
