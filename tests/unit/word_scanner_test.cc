// The word scanner: the byte rules (delimiters, filters, limits, repeats, truncation),
// the last word of a file, the progress texts, a full table and an unreadable file.
#include "words/word_scanner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "input/file_walker.h"
#include "run/run_driver.h"
#include "run/run_settings.h"
#include "temp_dir.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

const uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

std::vector<std::string> StoredWords() {
  std::vector<std::string> words;
  for (int slot = 1; slot < table.nextIndex; ++slot) {
    words.emplace_back(SlotWord(table.slots[slot]));
  }
  return words;
}

using qlmr_unit::Capture;
using qlmr_unit::Output;

class WordScannerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
};

struct ScanCase {
  std::string name;
  std::function<void()> configure;  // the settings beyond the start values
  std::vector<std::string> blocks;  // handed to ScanBytes one after another
  bool fileEnds;                    // the file ends after the last block
  std::vector<std::string> words;   // stored, in slot order
  int64_t totalWords;
  int64_t bytesProcessed;
  int64_t longestWord;
};

TEST_F(WordScannerTest, BytesBecomeWords) {
  const std::string x300(300, 'x');
  const std::string x310(310, 'x');
  const std::string x255(255, 'x');
  auto none = [] {};
  const std::vector<ScanCase> cases = {
      {"CR LF counts two word ends", none, {"alpha beta\r\n"}, false, {"alpha", "beta"}, 3, 12, 5},
      {"the last word of a file is kept", none, {"alpha beta"}, true, {"alpha", "beta"}, 2, 10, 5},
      {"a word still open at the block's end waits",
       none,
       {"alpha beta"},
       false,
       {"alpha"},
       1,
       10,
       5},
      {"words run across blocks",
       none,
       {"al", "pha be", "ta "},
       false,
       {"alpha", "beta"},
       2,
       11,
       5},
      {"too short words are dropped", none, {"cat cats "}, false, {"cats"}, 2, 9, 4},
      {"-m0: delimiters alone store nothing",
       [] { settings.minLength = 1; },
       {"a  bc "},
       false,
       {"a", "bc"},
       3,
       6,
       2},
      {"-l5",
       [] {
         settings.useMaxLength = true;
         settings.lengthLimit = 6;
       },
       {"hello hellos "},
       false,
       {"hello"},
       2,
       13,
       5},
      {"-l0 drops every word",
       [] {
         settings.useMaxLength = true;
         settings.lengthLimit = 1;
       },
       {"alpha "},
       false,
       {},
       1,
       6,
       0},
      {"255 bytes kept, the length counted", none, {x300 + " "}, false, {x255}, 1, 301, 300},
      {"a long word across blocks",
       none,
       {x300.substr(0, 100), x300.substr(100), " "},
       false,
       {x255},
       1,
       301,
       300},
      {"-t255 cuts at the bytes kept",
       [] {
         settings.truncateWords = true;
         settings.lengthLimit = 256;
       },
       {x300 + " "},
       false,
       {x255, std::string(44, 'x')},
       2,
       301,
       255},
      {"-l2 below the minimum length",
       [] {
         settings.useMaxLength = true;
         settings.lengthLimit = 3;
       },
       {"ab abcde "},
       false,
       {},
       2,
       9,
       0},
      {"-i",
       [] { settings.ignoreCase = true; },
       {"Hello \x82"
        "abc "},
       false,
       {"HELLO",
        "\x82"
        "ABC"},
       2,
       11,
       5},
      {"-n", [] { settings.ignoreNumbers = true; }, {"abc123def "}, false, {"abcdef"}, 1, 10, 6},
      {"-g keeps byte 255",
       [] { settings.ignoreNonAlphanumeric = true; },
       {"don't \xff"
        "abc\xfe "},
       false,
       {"dont",
        "\xff"
        "abc"},
       2,
       12,
       4},
      {"a word of dropped bytes only",
       [] { settings.ignoreNumbers = true; },
       {"1234 alpha "},
       false,
       {"alpha"},
       2,
       11,
       5},
      {"-d",
       [] { settings.checkDuplicates = true; },
       {"alphabet alpha alphabet alpha "},
       false,
       {"alphabet", "alpha"},
       4,
       30,
       8},
      {"-d: a refused duplicate still counts for the longest",
       [] { settings.checkDuplicates = true; },
       {x300 + " " + x310 + " "},
       false,
       {x255},
       2,
       612,
       310},
      {"without -d a word is stored again",
       none,
       {"alpha alpha "},
       false,
       {"alpha", "alpha"},
       2,
       12,
       5},
      {"-t4 cuts and consumes the next byte",
       [] {
         settings.truncateWords = true;
         settings.lengthLimit = 5;
       },
       {"abcdefghij "},
       false,
       {"abcd", "fghi"},
       3,
       11,
       4},
      {"-t0 makes every byte a delimiter",
       [] {
         settings.truncateWords = true;
         settings.lengthLimit = 1;
       },
       {"abc de "},
       false,
       {},
       7,
       7,
       0},
      {"-p with comma and full stop",
       [] { settings.cutAtPunctuation = true; },
       {"alpha,beta.gamma "},
       false,
       {"alpha", "beta", "gamma"},
       3,
       17,
       5},
      {"-p with a replaced set",
       [] {
         settings.cutAtPunctuation = true;
         settings.punctuation = CharSet{};
         settings.punctuation[';'] = true;
       },
       {"alpha;beta,gamma "},
       false,
       {"alpha", "beta,gamma"},
       2,
       17,
       10},
      {"-o1: the count is not reset by a different byte",
       [] {
         settings.limitRepeats = true;
         settings.maxRepeats = 2;
       },
       {"bookkeeper "},
       false,
       {"bookke"},
       1,
       11,
       6},
      {"-o3 after a word ending in the same byte, across blocks",
       [] {
         settings.limitRepeats = true;
         settings.maxRepeats = 4;
       },
       {"data ", "aaaaaaa "},
       false,
       {"data", "aaaa"},
       2,
       13,
       4},
      {"-o3 after a word ending in another byte",
       [] {
         settings.limitRepeats = true;
         settings.maxRepeats = 4;
       },
       {"datum aaaaaaa "},
       false,
       {"datum", "aaaaa"},
       2,
       14,
       5},
      {"-o0 with -i: aA is no repeat",
       [] {
         settings.limitRepeats = true;
         settings.maxRepeats = 1;
         settings.ignoreCase = true;
       },
       {"aAaA "},
       false,
       {"AAAA"},
       1,
       5,
       4},
      {"-o1 with -n: a dropped byte leaves the last accepted one",
       [] {
         settings.limitRepeats = true;
         settings.maxRepeats = 2;
         settings.ignoreNumbers = true;
       },
       {"xa1a1a1a "},
       false,
       {"xaaa"},
       1,
       9,
       4},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    settings.quiet = true;
    c.configure();
    StartFileWords();
    for (const std::string& block : c.blocks) {
      EXPECT_EQ(ScanBytes(Bytes(block), block.size()), block.size());
    }
    if (c.fileEnds) EndFileWords();
    EXPECT_EQ(StoredWords(), c.words);
    EXPECT_EQ(state.totalWords, c.totalWords);
    EXPECT_EQ(state.bytesProcessed, c.bytesProcessed);
    EXPECT_EQ(state.longestWord, c.longestWord);
  }
}

// The rules, byte by byte and plainly, as the reference for the scanner's loop.
struct ScanModel {
  std::vector<std::string> words;
  int64_t totalWords = 0;
  int64_t longestWord = 0;
  std::string current;
  int64_t lengthPlusOne = 1;
  int64_t repeatCount = 0;
  uint8_t previousChar = 0;

  void EndWord() {
    ++totalWords;
    repeatCount = 0;
    const bool fits = lengthPlusOne >= settings.minLength &&
                      !(settings.useMaxLength && lengthPlusOne > settings.lengthLimit);
    if (fits) {
      const bool stored = std::find(words.begin(), words.end(), current) != words.end();
      if (!current.empty() && !(settings.checkDuplicates && stored)) words.push_back(current);
      longestWord = std::max(longestWord, lengthPlusOne - 1);
    }
    lengthPlusOne = 1;
    current.clear();
  }

  void Byte(uint8_t byte) {
    if (settings.limitRepeats && byte == previousChar) ++repeatCount;
    if (byte < 33 || (settings.truncateWords && lengthPlusOne == settings.lengthLimit) ||
        (settings.cutAtPunctuation && settings.punctuation[byte])) {
      EndWord();
      return;
    }
    if (settings.limitRepeats && repeatCount > settings.maxRepeats) return;
    if (settings.ignoreNumbers && DigitSet[byte]) return;
    if (settings.ignoreNonAlphanumeric && NonAlphanumericSet[byte]) return;
    const bool small = settings.ignoreCase && byte >= 'a' && byte <= 'z';
    if (current.size() < 255) current += static_cast<char>(small ? byte - 32 : byte);
    ++lengthPlusOne;
    if (settings.limitRepeats) previousChar = byte;
  }
};

// Random text, settings and block sizes: the scanner stores, counts and remembers
// exactly what the rules give, whichever way it takes the bytes.
TEST_F(WordScannerTest, AgreesWithTheRulesOnRandomText) {
  std::mt19937 random(7);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const std::string letters = "abcdeoxyzABCXYZ";
  const std::string others = "0123456789.,;:!'-()\xff\x80\xe9\x7f";
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ResetAll();
    settings.quiet = true;
    settings.minLength = static_cast<int16_t>(pick(1, 7));
    settings.lengthLimit = static_cast<int16_t>(pick(0, 5) == 0 ? pick(250, 300) : pick(1, 18));
    settings.useMaxLength = pick(0, 2) == 0;
    settings.truncateWords = pick(0, 2) == 0;
    settings.limitRepeats = pick(0, 1) == 0;
    settings.maxRepeats = static_cast<int16_t>(pick(1, 4));
    settings.cutAtPunctuation = pick(0, 2) == 0;
    if (pick(0, 1) == 0) {
      settings.punctuation = CharSet{};
      for (int member = pick(1, 6); member > 0; --member) {
        settings.punctuation[static_cast<uint8_t>(others[pick(0, 12)])] = true;
      }
    }
    settings.ignoreNonAlphanumeric = pick(0, 2) == 0;
    settings.ignoreNumbers = pick(0, 2) == 0;
    settings.ignoreCase = pick(0, 1) == 0;
    settings.checkDuplicates = pick(0, 1) == 0;

    std::string text;
    while (text.size() < 2000) {
      const int kind = pick(0, 19);
      if (kind < 11) {
        text += letters[pick(0, static_cast<int>(letters.size()) - 1)];
      } else if (kind < 13 && !text.empty()) {
        text += text.back();  // repeats
      } else if (kind < 16) {
        text += " \n\r\t"[pick(0, 3)];
      } else if (kind < 19) {
        text += others[pick(0, static_cast<int>(others.size()) - 1)];
      } else {
        text += pick(0, 3) == 0 ? std::string(pick(14, 300), 'q') : std::string(1, '\x01');
      }
    }

    ScanModel model;
    StartFileWords();
    for (size_t at = 0; at < text.size();) {
      const size_t block =
          std::min<size_t>(pick(0, 1) == 0 ? pick(1, 40) : pick(100, 1500), text.size() - at);
      ASSERT_EQ(ScanBytes(Bytes(text) + at, block), block);
      at += block;
    }
    for (const char c : text) model.Byte(static_cast<uint8_t>(c));
    ASSERT_EQ(StoredWords(), model.words);
    EXPECT_EQ(state.totalWords, model.totalWords);
    EXPECT_EQ(state.longestWord, model.longestWord);
    EXPECT_EQ(state.bytesProcessed, static_cast<int64_t>(text.size()));
    EXPECT_EQ(scan.lengthPlusOne, model.lengthPlusOne);
    EXPECT_EQ(scan.repeatCount, model.repeatCount);
    EXPECT_EQ(scan.previousChar, model.previousChar);
  }
}

TEST_F(WordScannerTest, ProgressPercentInTenths) {
  const struct {
    int64_t read, size;
    std::string percent;
  } cases[] = {{1, 20, "5.0"},   {181, 400, "45.3"}, {1, 16, "6.3"},         {2, 3, "66.7"},
               {1, 2000, "0.1"}, {1, 3000, "0.0"},   {9995, 10000, "100.0"}, {23, 80, "28.8"},
               {0, 7, "0.0"},    {7, 7, "100.0"},    {1, 0, "100.0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressPercent(c.read, c.size), c.percent) << c.read << " of " << c.size;
  }
}

// ScanFile and the walker on real files in a fresh directory.
class ScanFileTest : public WordScannerTest {
 protected:
  void SetUp() override {
    WordScannerTest::SetUp();
    settings.outputName = dir_.Path("wordlist.lst");
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_.Path(name), std::ios::binary) << bytes;
  }
  void SetMask(const std::string& mask) {
    settings.inputMask = settings.headerInputMask = dir_.Path(mask);
  }

  qlmr_unit::TempDir dir_;
};

TEST_F(ScanFileTest, FullTableStopsTheScanAndTheWalk) {
  for (int word = 1; word <= kMaxWords - 1; ++word) {
    std::string text = std::to_string(word);
    text.insert(text.begin(), 'w');
    StoreWord(Bytes(text), text.size());
  }
  Write("a.txt", "alpha beta gamma");
  Write("b.old", "bravo");
  Write("c.txt", "charlie");
  SetMask("*.*");
  settings.excludeMask = dir_.Path("*.old");

  const Output output = Capture([] {
    NextInputFile();
    ScanFile();
    // The driver still calls the walker once after the table filled.
    NextInputFile();
    ScanFile();
  });
  EXPECT_EQ(output.out,
            "\r\nNow extracting from file -> a.txt\r\n"
            "0.0% - 14999\r"
            "37.5% - 14999\r"
            "100.0% - 14999\r"
            "\r\nArray Full - Couldn't parse the whole filemask.\r\n"
            "\r\n\r\nSkipping b.old ...\r\n");
  EXPECT_EQ(output.err,
            "qlmr: word table full (14999 words); a.txt and later files were not read to the "
            "end; --max-words raises the limit\n");
  EXPECT_TRUE(state.wordTableFull);
  EXPECT_FALSE(state.moreFiles);
  EXPECT_EQ(table.nextIndex, kSlotCount);
  EXPECT_EQ(SlotWord(table.slots[kMaxWords]), "alpha");
  // Up to and including the space after alpha; beta is never read.
  EXPECT_EQ(state.bytesProcessed, 6);
  EXPECT_EQ(state.totalWords, 1);
}

TEST_F(ScanFileTest, FileRemovedBeforeItIsOpened) {
  Write("a.txt", "alpha");
  Write("b.txt", "bravo");
  SetMask("*.txt");

  const Output output = Capture([this] {
    NextInputFile();
    std::filesystem::remove(dir_.Path("a.txt"));
    ScanFile();
    NextInputFile();
    ScanFile();
    NextInputFile();
  });
  EXPECT_EQ(output.err, "qlmr: cannot read " + dir_.Path("a.txt: No such file or directory\n"));
  // The file's scan ends as at its end; the next file is scanned, and its last word,
  // which no delimiter follows, is kept.
  EXPECT_EQ(output.out,
            "\r\nNow extracting from file -> a.txt\r\n"
            "0.0% - 00001\r"
            "100.0% - 00000\r"
            "\r\nNow extracting from file -> b.txt\r\n"
            "0.0% - 00001\r"
            "100.0% - 00001\r"
            "100.0% - 00001\r");
  EXPECT_TRUE(state.inputUnreadable);
  EXPECT_FALSE(state.moreFiles);
  EXPECT_EQ(StoredWords(), std::vector<std::string>{"bravo"});
  EXPECT_EQ(state.bytesProcessed, 5);
  EXPECT_EQ(state.totalWords, 1);
}

TEST_F(ScanFileTest, ProgressAfterEachStoredWord) {
  // Larger than one read block, so that the count of bytes read carries over.
  const std::string filler(300 * 1024, ' ');
  Write("a.txt", "alpha " + filler + "beta\r\n");
  SetMask("a.txt");
  const Output output = Capture([] {
    NextInputFile();
    ScanFile();
  });
  const int64_t size = 6 + static_cast<int64_t>(filler.size()) + 6;
  EXPECT_EQ(output.out,
            "\r\nNow extracting from file -> a.txt\r\n"
            "0.0% - 00001\r"
            "0.0% - 00001\r" +
                ProgressPercent(size - 1, size) + "% - 00002\r" + "100.0% - 00002\r");
  EXPECT_EQ(state.bytesProcessed, size);
  EXPECT_EQ(state.totalWords, 2 + static_cast<int64_t>(filler.size()) + 1);
}

}  // namespace
}  // namespace qlmr
