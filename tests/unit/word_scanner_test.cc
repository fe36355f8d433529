// The word scanner: the byte rules (delimiters, filters, limits, repeats, truncation),
// the last word of a file, the progress texts, a full table and an unreadable file.
#include "words/word_scanner.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "input/file_walker.h"
#include "model/scan_model.h"
#include "model/table_scan.h"
#include "run/run_driver.h"
#include "run/scan_input.h"
#include "temp_dir.h"
#include "words/scan_console.h"
#include "words/whole_words.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

using qlmr_model::EndTableFile;
using qlmr_model::ScanTableBytes;
using qlmr_model::StartTableScan;

// The scan the tests hand their blocks to.
qlmr_model::TableScan scanning;

// The pointer borrows the text's storage and carries no length, so the text must outlive the call
// that gets the pointer, and callers pass the size alongside it.
const uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// Reads the global table from slot 1 up to, but not including, `nextIndex`, which is one past the
// last stored word. The order is the order of storing, so comparing with a list also checks that.
// An empty table gives an empty list.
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
  // The table, the settings and the scan state are globals shared by the tests, so each test
  // starts from a reset. Tests that loop over rows or rounds reset again inside the loop, since
  // this runs once per test.
  void SetUp() override { ResetAll(); }
};

struct ScanCase {
  std::string name;
  std::function<void()> configure;      // the settings beyond the start values
  std::vector<std::string> blocks;      // handed to ScanBytes one after another
  bool fileEnds = false;                // the file ends after the last block
  std::vector<std::string> words = {};  // stored, in slot order
  // Counts word ends, not stored words: dropped words and words of no byte count too. "alpha
  // beta\r\n" gives 3, one for the blank, one for CR and one, with nothing before it, for LF.
  int64_t totalWords = 0;
  int64_t bytesProcessed = 0;
  // The counted length, which can exceed the 255 bytes stored. A word dropped for being too short
  // or over the -l limit leaves it alone, whereas a word refused as a duplicate still raises it.
  int64_t longestWord = 0;
};

// Where each block of `blocks` has its last delimiter under the current settings (the
// reference model knows), or std::string::npos for a block without one.
std::vector<size_t> LastDelimiters(const std::vector<std::string>& blocks) {
  // One model runs through the blocks in order, because a delimiter can depend on what came
  // before: under -t the byte after a full word ends it, and that word may have begun in an
  // earlier block. The row's settings must be in force before this call.
  qlmr_model::ScanModel model;
  std::vector<size_t> last;
  for (const std::string& block : blocks) {
    last.push_back(std::string::npos);
    for (size_t at = 0; at < block.size(); ++at) {
      // Each later delimiter overwrites the position, so the last one in the block remains.
      if (model.Byte(static_cast<uint8_t>(block[at]))) last.back() = at;
    }
  }
  return last;
}

// The blanks put in after the last delimiter of a block: past 16 bytes, so that every
// word before them lies where the whole-word step can take it. Right after a delimiter
// they end only words of no byte, and they equal no byte of a word, so they add to the
// word ends and the bytes and change nothing else.
constexpr size_t kPadding = 17;

// A row's blocks with the padding put in; `added` counts the bytes put in.
std::vector<std::string> Padded(const std::vector<std::string>& blocks, int64_t& added) {
  // The positions are found in the unpadded blocks, and each block gets at most one insertion, so
  // they stay valid. For "al", "pha be", "ta " they are none, 3 and 2: the second block becomes
  // "pha ", 17 blanks, "be", the third gets 17 blanks at its end, and `added` is 34. The expected
  // word ends rise from 2 to 36 and the bytes from 11 to 45.
  std::vector<std::string> padded = blocks;
  const std::vector<size_t> last = LastDelimiters(blocks);
  added = 0;
  for (size_t block = 0; block < padded.size(); ++block) {
    // A block without a delimiter lies wholly inside a word. Blanks put into it would end that
    // word early and change what is stored, so it stays as it is.
    if (last[block] == std::string::npos) continue;
    padded[block].insert(last[block] + 1, std::string(kPadding, ' '));
    added += kPadding;
  }
  return padded;
}

// Scans the blocks as one file into a fresh table, under the row's settings.
void ScanRow(const ScanCase& row, const std::vector<std::string>& blocks) {
  // `scanning` is reused from row to row. Starting it anew keeps an open word, the figures and the
  // last byte of one row out of the next.
  StartTableScan(scanning);
  for (const std::string& block : blocks) {
    // The return value is the number of bytes taken. It must be the whole block, as no row comes
    // near to filling the table.
    EXPECT_EQ(ScanTableBytes(scanning, Bytes(block), block.size()), block.size());
  }
  // Without this call a word still open after the last block is not stored, which is what tells
  // "alpha beta" with `fileEnds` (two words) from the same text without it (one).
  if (row.fileEnds) EndTableFile(scanning);
}

// The rows name the rules; each runs as written, which leaves most words to the byte
// rules, and padded, which takes the short ones whole. The reference model must agree
// with every row too.
TEST_F(WordScannerTest, BytesBecomeWords) {
  // Lengths on both sides of the 255 bytes a slot keeps. Words of 300 and 310 bytes share their
  // first 255, so under -d the second is refused as a duplicate of the first.
  const std::string x300(300, 'x');
  const std::string x310(310, 'x');
  const std::string x255(255, 'x');
  auto none = [] {};
  // Designated initializers must follow the order in which ScanCase declares its members. A row
  // that leaves out `words` or a figure expects no stored word or a zero there.
  const std::vector<ScanCase> cases = {
      {.name = "CR LF counts two word ends",
       .configure = none,
       .blocks = {"alpha beta\r\n"},
       .words = {"alpha", "beta"},
       .totalWords = 3,
       .bytesProcessed = 12,
       .longestWord = 5},
      {.name = "the last word of a file is kept",
       .configure = none,
       .blocks = {"alpha beta"},
       .fileEnds = true,
       .words = {"alpha", "beta"},
       .totalWords = 2,
       .bytesProcessed = 10,
       .longestWord = 5},
      {.name = "a word still open at the block's end waits",
       .configure = none,
       .blocks = {"alpha beta"},
       .words = {"alpha"},
       .totalWords = 1,
       .bytesProcessed = 10,
       .longestWord = 5},
      {.name = "words run across blocks",
       .configure = none,
       .blocks = {"al", "pha be", "ta "},
       .words = {"alpha", "beta"},
       .totalWords = 2,
       .bytesProcessed = 11,
       .longestWord = 5},
      {.name = "control bytes and blanks end words",
       .configure = none,
       .blocks = {"alpha\x01"
                  "beta\tgamma\x1f"
                  "delta\x7f"
                  "\x0b"},
       .words = {"alpha", "beta", "gamma", "delta\x7f"},
       .totalWords = 4,
       .bytesProcessed = 24,
       .longestWord = 6},
      {.name = "too short words are dropped",
       .configure = none,
       .blocks = {"cat cats "},
       .words = {"cats"},
       .totalWords = 2,
       .bytesProcessed = 9,
       .longestWord = 4},
      {.name = "-m0: delimiters alone store nothing",
       .configure = [] { settings.minLength = StoredPlusOne(0); },
       .blocks = {"a  bc "},
       .words = {"a", "bc"},
       .totalWords = 3,
       .bytesProcessed = 6,
       .longestWord = 2},
      {.name = "-l5",
       .configure =
           [] {
             // The limit includes its own length: "hello" with 5 bytes is kept, "hellos" with 6 is
             // dropped whole, not cut. Its delimiter still counts, hence two word ends.
             settings.useMaxLength = true;
             settings.lengthLimit = StoredPlusOne(5);
           },
       .blocks = {"hello hellos "},
       .words = {"hello"},
       .totalWords = 2,
       .bytesProcessed = 13,
       .longestWord = 5},
      {.name = "-l0 drops every word",
       .configure =
           [] {
             settings.useMaxLength = true;
             settings.lengthLimit = StoredPlusOne(0);
           },
       .blocks = {"alpha "},
       .totalWords = 1,
       .bytesProcessed = 6},
      {.name = "255 bytes kept, the length counted",
       .configure = none,
       .blocks = {x300 + " "},
       .words = {x255},
       .totalWords = 1,
       .bytesProcessed = 301,
       .longestWord = 300},
      {.name = "a long word across blocks",
       .configure = none,
       .blocks = {x300.substr(0, 100), x300.substr(100), " "},
       .words = {x255},
       .totalWords = 1,
       .bytesProcessed = 301,
       .longestWord = 300},
      {.name = "-t255 cuts at the bytes kept",
       .configure =
           [] {
             // The first 255 bytes fill a word, the 256th is consumed as its delimiter, and the
             // 300 - 256 = 44 left make a second word that the blank ends. The longest length is
             // therefore 255 here, where the same text without -t counts 300.
             settings.truncateWords = true;
             settings.lengthLimit = StoredPlusOne(255);
           },
       .blocks = {x300 + " "},
       .words = {x255, std::string(44, 'x')},
       .totalWords = 2,
       .bytesProcessed = 301,
       .longestWord = 255},
      {.name = "-l2 below the minimum length",
       .configure =
           [] {
             // No length can pass both tests: "ab" is within the limit but below the minimum of
             // four, and "abcde" is over the limit. Neither is stored or raises the longest
             // length, while both blanks count.
             settings.useMaxLength = true;
             settings.lengthLimit = StoredPlusOne(2);
           },
       .blocks = {"ab abcde "},
       .totalWords = 2,
       .bytesProcessed = 9},
      {.name = "-i",
       .configure = [] { settings.caseMapping = CaseMapping::kUpper; },
       .blocks = {"Hello \x82"
                  "abc zyxw` "},
       .words = {"HELLO",
                 "\x82"
                 "ABC",
                 "ZYXW`"},
       .totalWords = 3,
       .bytesProcessed = 17,
       .longestWord = 5},
      {.name = "--lower-case",
       .configure = [] { settings.caseMapping = CaseMapping::kLower; },
       .blocks = {"Hello WORLD M\xc9TAL @ZYX[ "},
       .words = {"hello", "world", "m\xc9tal", "@zyx["},
       .totalWords = 4,
       .bytesProcessed = 24,
       .longestWord = 5},
      {.name = "-n",
       .configure = [] { settings.ignoreNumbers = true; },
       .blocks = {"abc903def abcd12 "},
       .words = {"abcdef", "abcd"},
       .totalWords = 2,
       .bytesProcessed = 17,
       .longestWord = 6},
      {.name = "-g keeps byte 255",
       .configure = [] { settings.ignoreNonAlphanumeric = true; },
       .blocks = {"Don't \xff"
                  "aBZ\xfe 0-9a9z, "},
       .words = {"Dont",
                 "\xff"
                 "aBZ",
                 "09a9z"},
       .totalWords = 3,
       .bytesProcessed = 20,
       .longestWord = 5},
      {.name = "a word of dropped bytes only",
       .configure = [] { settings.ignoreNumbers = true; },
       .blocks = {"1234 alpha "},
       .words = {"alpha"},
       .totalWords = 2,
       .bytesProcessed = 11,
       .longestWord = 5},
      {.name = "-d",
       .configure = [] { settings.checkDuplicates = true; },
       .blocks = {"alphabet alpha alphabet alpha "},
       .words = {"alphabet", "alpha"},
       .totalWords = 4,
       .bytesProcessed = 30,
       .longestWord = 8},
      {.name = "-d: a refused duplicate still counts for the longest",
       .configure = [] { settings.checkDuplicates = true; },
       .blocks = {x300 + " " + x310 + " "},
       .words = {x255},
       .totalWords = 2,
       .bytesProcessed = 612,
       .longestWord = 310},
      {.name = "without -d a word is stored again",
       .configure = none,
       .blocks = {"alpha alpha "},
       .words = {"alpha", "alpha"},
       .totalWords = 2,
       .bytesProcessed = 12,
       .longestWord = 5},
      {.name = "-t4 cuts and consumes the next byte",
       .configure =
           [] {
             // "abcd" fills up and "e" is lost as its delimiter, then "fghi" fills up and "j" is
             // lost. The blank then ends a word of no byte, which makes the third word end.
             settings.truncateWords = true;
             settings.lengthLimit = StoredPlusOne(4);
           },
       .blocks = {"abcdefghij "},
       .words = {"abcd", "fghi"},
       .totalWords = 3,
       .bytesProcessed = 11,
       .longestWord = 4},
      {.name = "-t2 with -n: a dropped byte at the cut is consumed as the delimiter",
       .configure =
           [] {
             // With "ab" full, the "1" is taken as the cut before -n can drop it, so the blank
             // after it ends a word of no byte: three ends for two words. The minimum length comes
             // down to 2 because the default would drop both words.
             settings.truncateWords = true;
             settings.lengthLimit = StoredPlusOne(2);
             settings.ignoreNumbers = true;
             settings.minLength = StoredPlusOne(2);
           },
       .blocks = {"ab1 cd "},
       .words = {"ab", "cd"},
       .totalWords = 3,
       .bytesProcessed = 7,
       .longestWord = 2},
      {.name = "-t0 makes every byte a delimiter",
       .configure =
           [] {
             // A word is full before its first byte, so each of the seven bytes, letters and
             // blanks alike, ends a word of no byte.
             settings.truncateWords = true;
             settings.lengthLimit = StoredPlusOne(0);
           },
       .blocks = {"abc de "},
       .totalWords = 7,
       .bytesProcessed = 7},
      {.name = "-p with comma and full stop",
       .configure = [] { settings.cutAtPunctuation = true; },
       .blocks = {"alpha,beta.gamma "},
       .words = {"alpha", "beta", "gamma"},
       .totalWords = 3,
       .bytesProcessed = 17,
       .longestWord = 5},
      {.name = "-p with a replaced set",
       .configure =
           [] {
             // The set is emptied before its one member goes in. Without that the comma of the
             // start set would still cut, and "beta,gamma" would fall into two words.
             settings.cutAtPunctuation = true;
             settings.punctuation = CharSet{};
             settings.punctuation[';'] = true;
           },
       .blocks = {"alpha;beta,gamma "},
       .words = {"alpha", "beta,gamma"},
       .totalWords = 2,
       .bytesProcessed = 17,
       .longestWord = 10},
      {.name = "-p with more bytes than the whole-word step tests",
       .configure =
           [] {
             settings.cutAtPunctuation = true;
             settings.punctuation = CharSet{};
             for (const char member : std::string_view("!#%&/"))
               settings.punctuation[member] = true;
           },
       .blocks = {"alpha!beta#gamma%delta&omega/kappa "},
       .words = {"alpha", "beta", "gamma", "delta", "omega", "kappa"},
       .totalWords = 6,
       .bytesProcessed = 35,
       .longestWord = 5},
      {.name = "-o1: the count is not reset by a different byte",
       .configure =
           [] {
             // The stored limit is the option's value plus one, here 2. In "bookkeeper" the second
             // o brings the count to 1, the second k to 2 and the second e to 3, past the limit.
             // From there on the rest of the word is dropped, p and r included, although they
             // repeat nothing.
             settings.limitRepeats = true;
             settings.maxRepeats = StoredPlusOne(1);
           },
       .blocks = {"bookkeeper "},
       .words = {"bookke"},
       .totalWords = 1,
       .bytesProcessed = 11,
       .longestWord = 6},
      {.name = "-o1: repeats within the limit, one of them across the word end",
       .configure =
           [] {
             // The k of "keeps" repeats the k that ended "book", so the last byte outlives the
             // delimiter. The count starts again for the new word: k makes 1 and the second e
             // makes 2, still within the stored limit. A count carried over from "book" would
             // reach 3 and lose the end of "keeps".
             settings.limitRepeats = true;
             settings.maxRepeats = StoredPlusOne(1);
           },
       .blocks = {"book keeps "},
       .words = {"book", "keeps"},
       .totalWords = 2,
       .bytesProcessed = 11,
       .longestWord = 5},
      {.name = "-o3 after a word ending in the same byte, across blocks",
       .configure =
           [] {
             // The stored limit is 4. The first a repeats the last byte of "data", which must be
             // remembered across both the blank and the block's end, so the first four a's count 1
             // to 4 and the fifth is dropped.
             settings.limitRepeats = true;
             settings.maxRepeats = StoredPlusOne(3);
           },
       .blocks = {"data ", "aaaaaaa "},
       .words = {"data", "aaaa"},
       .totalWords = 2,
       .bytesProcessed = 13,
       .longestWord = 4},
      {.name = "-o3 after a word ending in another byte",
       .configure =
           [] {
             // Here the first a follows an m and is no repeat, so one more a fits before the count
             // passes 4: five are kept, against four after "data".
             settings.limitRepeats = true;
             settings.maxRepeats = StoredPlusOne(3);
           },
       .blocks = {"datum aaaaaaa "},
       .words = {"datum", "aaaaa"},
       .totalWords = 2,
       .bytesProcessed = 14,
       .longestWord = 5},
      {.name = "-o0 with -i: aA is no repeat",
       .configure =
           [] {
             // Repeats are judged on the bytes as read, before the case mapping. Judged on the
             // mapped bytes, the third A would bring the count to 2, past the stored limit of 1,
             // and the two bytes left would fall below the minimum length, so nothing would be
             // stored.
             settings.limitRepeats = true;
             settings.maxRepeats = StoredPlusOne(0);
             settings.caseMapping = CaseMapping::kUpper;
           },
       .blocks = {"aAaA "},
       .words = {"AAAA"},
       .totalWords = 1,
       .bytesProcessed = 5,
       .longestWord = 4},
      {.name = "-o0 with --lower-case: Aa is no repeat",
       .configure =
           [] {
             settings.limitRepeats = true;
             settings.maxRepeats = StoredPlusOne(0);
             settings.caseMapping = CaseMapping::kLower;
           },
       .blocks = {"AaAa "},
       .words = {"aaaa"},
       .totalWords = 1,
       .bytesProcessed = 5,
       .longestWord = 4},
      {.name = "-o1 with -n: a dropped byte leaves the last accepted one",
       .configure =
           [] {
             // The digits do not replace the last accepted byte, so each a after the first repeats
             // the one before the digit. The second and third a count 1 and 2, and the fourth
             // would make 3 and is dropped.
             settings.limitRepeats = true;
             settings.maxRepeats = StoredPlusOne(1);
             settings.ignoreNumbers = true;
           },
       .blocks = {"xa1a1a1a "},
       .words = {"xaaa"},
       .totalWords = 1,
       .bytesProcessed = 9,
       .longestWord = 4},
      {.name = "-o1 with -g: bytes closed up over a dropped one count their repeats",
       .configure =
           [] {
             // With the hyphens gone the first word reads "abbccdd": the second b, c and d count
             // 1, 2 and 3, so the last d is dropped. The next word starts with a fresh count and
             // keeps its bytes.
             settings.limitRepeats = true;
             settings.maxRepeats = StoredPlusOne(1);
             settings.ignoreNonAlphanumeric = true;
           },
       .blocks = {"ab-bc-cd-d abc-de "},
       .words = {"abbccd", "abcde"},
       .totalWords = 2,
       .bytesProcessed = 18,
       .longestWord = 6},
  };
  for (const ScanCase& c : cases) {
    for (const bool padded : {false, true}) {
      SCOPED_TRACE(c.name + (padded ? ", padded past 16 bytes" : ""));
      // The order matters: the reset would undo the row's settings if it came after `configure`,
      // and Padded needs those settings to find the delimiters. Progress is off because these rows
      // check only the table and the figures.
      ResetAll();
      settings.consoleProgress = false;
      c.configure();
      int64_t added = 0;
      ScanRow(c, padded ? Padded(c.blocks, added) : c.blocks);
      EXPECT_EQ(StoredWords(), c.words);
      // Each blank put in is one byte and ends one word of no byte, so the same `added` goes onto
      // both figures, while the longest word must not move.
      EXPECT_EQ(scanning.figures.totalWords, c.totalWords + added);
      EXPECT_EQ(scanning.figures.bytesProcessed, c.bytesProcessed + added);
      EXPECT_EQ(scanning.figures.longestWord, c.longestWord);
    }
    SCOPED_TRACE(c.name + ", the reference model");
    // The model runs under the settings the loop's last pass left in place, and on the blocks as
    // written, so its totals are compared without `added`.
    qlmr_model::ScanModel model;
    for (const std::string& block : c.blocks) model.Bytes(Bytes(block), block.size());
    if (c.fileEnds) model.EndFile();
    EXPECT_EQ(model.words, c.words);
    EXPECT_EQ(model.totalWords, c.totalWords);
    EXPECT_EQ(model.longestWord, c.longestWord);
  }
}

// Random text, settings and block sizes: the scanner stores, counts and remembers
// exactly what the rules give, whichever way it takes the bytes.
TEST_F(WordScannerTest, AgreesWithTheRulesOnRandomText) {
  // The fixed seed makes a failing round repeat with the same standard library. The draws form one
  // sequence, so adding or removing a pick changes the later choices and rounds.
  std::mt19937 random(7);
  // Both ends are included, so pick(0, 2) == 0 holds in about one case of three.
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const std::string letters = "abcdeoxyzABCXYZ";
  // The order matters: the punctuation draw below uses indices 0 to 12, which are the ten digits,
  // the full stop, the comma and the semicolon. Digits can thus be delimiters and filtered bytes
  // in the same round.
  const std::string others = "0123456789.,;:!'-()\xff\x80\xe9\x7f";
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ResetAll();
    settings.consoleProgress = false;
    settings.minLength = static_cast<int16_t>(StoredPlusOne(pick(0, 6)));
    // About one round in six gets a limit from 249 to 299, on both sides of the 255 bytes kept.
    // The others get 0 to 17, around the 16 bytes a TakenWord holds. The one limit serves both -l
    // and -t, which may be on together.
    settings.lengthLimit =
        static_cast<int16_t>(StoredPlusOne(pick(0, 5) == 0 ? pick(249, 299) : pick(0, 17)));
    settings.useMaxLength = pick(0, 2) == 0;
    settings.truncateWords = pick(0, 2) == 0;
    settings.limitRepeats = pick(0, 1) == 0;
    settings.maxRepeats = static_cast<int16_t>(StoredPlusOne(pick(0, 3)));
    settings.cutAtPunctuation = pick(0, 2) == 0;
    if (pick(0, 1) == 0) {
      settings.punctuation = CharSet{};
      // Draws one to six members. The same one can come up twice, so the set may end up smaller
      // than the number drawn.
      for (int member = pick(1, 6); member > 0; --member) {
        settings.punctuation[static_cast<uint8_t>(others[pick(0, 12)])] = true;
      }
    }
    settings.ignoreNonAlphanumeric = pick(0, 2) == 0;
    settings.ignoreNumbers = pick(0, 2) == 0;
    // The parser leaves at most one of the two on.
    const int letterCase = pick(0, 2);
    settings.caseMapping = letterCase == 1   ? CaseMapping::kUpper
                           : letterCase == 2 ? CaseMapping::kLower
                                             : CaseMapping::kAsGiven;
    settings.checkDuplicates = pick(0, 1) == 0;

    std::string text;
    // The last piece may overshoot, so a text has 2000 to 2299 bytes. That is too few to fill even
    // the default table, so no round stops for lack of room.
    while (text.size() < 2000) {
      const int kind = pick(0, 19);
      // Of twenty kinds, eleven add a letter, two repeat the last byte, three add a blank or line
      // end and three a byte from `others`. The last one leads to long words or a control byte.
      // While the text is still empty, a repeat draw falls through to the blanks.
      if (kind < 11) {
        text += letters[pick(0, static_cast<int>(letters.size()) - 1)];
      } else if (kind < 13 && !text.empty()) {
        text += text.back();  // repeats
      } else if (kind < 16) {
        text += " \n\r\t"[pick(0, 3)];
      } else if (kind < 19) {
        text += others[pick(0, static_cast<int>(others.size()) - 1)];
      } else if (pick(0, 2) == 0) {
        // Words too long for one window of the whole-word step, some past the 255
        // bytes kept.
        text += std::string(pick(14, 300), 'q');
      } else if (pick(0, 1) == 0) {
        // Unlike the run of q's, these long words mix in digits, punctuation and high bytes, so
        // filters and cuts can fall anywhere within them.
        for (int length = pick(14, 50); length > 0; --length) {
          text += pick(0, 4) == 0 ? others[pick(0, static_cast<int>(others.size()) - 1)]
                                  : letters[pick(0, static_cast<int>(letters.size()) - 1)];
        }
      } else {
        text += '\x01';
      }
    }
    const bool fileEnds = pick(0, 1) == 0;

    qlmr_model::ScanModel model;
    // Some rounds scan into a growing table that already holds so many words that its
    // duplicate tests wait for later words.
    if (round % 25 == 0) {
      // This happens in 40 of the 1000 rounds. The model's capacity is lifted together with the
      // table's limit, since otherwise the model would stop storing where the scanner goes on.
      SetWordLimit(table, 0, false);
      model.capacity = std::numeric_limits<size_t>::max();
      for (int n = 0; n < 50000; ++n) {
        // No generated text contains a "#", so these words never match a scanned one. They fill
        // the table without altering which words -d refuses, and they go into both sides, so the
        // full lists can be compared.
        const std::string word = "#" + std::to_string(n);
        StoreWord(table, Bytes(word), word.size());
        model.Prefill(word);
      }
    }
    StartTableScan(scanning);
    for (size_t at = 0; at < text.size();) {
      // Half of the blocks are tiny, which cuts words in the middle, and half are large enough for
      // long stretches in one call. The size is clamped to what is left. The model gets the text
      // in one piece, so agreement also shows that the cuts have no effect.
      const size_t block =
          std::min<size_t>(pick(0, 1) == 0 ? pick(1, 40) : pick(100, 1500), text.size() - at);
      // The next offset assumes that the whole block was consumed, so a shorter count ends the
      // test.
      ASSERT_EQ(ScanTableBytes(scanning, Bytes(text) + at, block), block);
      at += block;
    }
    if (fileEnds) EndTableFile(scanning);
    model.Bytes(Bytes(text), text.size());
    if (fileEnds) model.EndFile();
    ASSERT_EQ(StoredWords(), model.words);
    EXPECT_EQ(scanning.figures.totalWords, model.totalWords);
    EXPECT_EQ(scanning.figures.longestWord, model.longestWord);
    EXPECT_EQ(scanning.figures.bytesProcessed, model.bytesProcessed);
    // The state carried to the next byte is compared as well. A wrong open length, repeat count or
    // last byte might leave the words of this text right and spoil those of a text that follows.
    EXPECT_EQ(scanning.scan.lengthPlusOne, model.lengthPlusOne);
    EXPECT_EQ(scanning.scan.repeatCount, model.repeatCount);
    EXPECT_EQ(scanning.scan.previousChar, model.previousChar);
  }
}

// The bytes of a word taken whole.
std::string TakenBytes(const TakenWord& taken) {
  std::string bytes;
  for (size_t k = 0; k < taken.length; ++k) {
    // `low` holds bytes 0 to 7 and `high` bytes 8 to 15, the first in the lowest bits: byte 9 is
    // `high` shifted right by 8. The remainder keeps the shift below 64. A length over 16 would
    // read `high` again from its start.
    bytes += static_cast<char>((k < 8 ? taken.low : taken.high) >> (8 * (k % 8)));
  }
  return bytes;
}

// The whole-word step's lanes against the records' sets and the byte rules' cases, for
// every byte value: the delimiters (below 33, and -p's), -n's digits, -g's set, and
// the letters of -i and --lower-case. Each byte stands between two bytes 255, which
// every filter keeps and no case changes, and the step must take from the window
// exactly what the byte rules make of it.
TEST_F(WordScannerTest, WholeWordLanesAgreeWithTheSetsForEveryByte) {
  if (!kWholeWordsBuilt) GTEST_SKIP() << "built without the whole-word step";
  const struct {
    std::string name;
    std::function<void()> configure;
  } cases[] = {
      {.name = "no filter", .configure = [] {}},
      {.name = "-g", .configure = [] { settings.ignoreNonAlphanumeric = true; }},
      {.name = "-n", .configure = [] { settings.ignoreNumbers = true; }},
      {.name = "-g -n",
       .configure =
           [] {
             settings.ignoreNonAlphanumeric = true;
             settings.ignoreNumbers = true;
           }},
      {.name = "-p", .configure = [] { settings.cutAtPunctuation = true; }},
      {.name = "-p with four bytes, a digit and a letter among them",
       .configure =
           [] {
             settings.cutAtPunctuation = true;
             settings.punctuation = CharSet{};
             // The members are ints because 0x80 and 0xfe held in a signed char would turn
             // negative and index outside the set.
             for (const int member : {int{'7'}, int{'q'}, 0x80, 0xfe})
               settings.punctuation[member] = true;
           }},
      {.name = "-i", .configure = [] { settings.caseMapping = CaseMapping::kUpper; }},
      {.name = "--lower-case", .configure = [] { settings.caseMapping = CaseMapping::kLower; }},
  };
  for (const auto& c : cases) {
    ResetAll();
    c.configure();
    // The rules are made from the settings, so this must follow `configure`. The check after it
    // matters because these rows are meant for the whole-word step, and rules that leave it off
    // would make the comparison meaningless.
    const WholeWordRules rules = MakeWholeWordRules(settings, std::numeric_limits<int64_t>::max());
    ASSERT_TRUE(rules.enabled) << c.name;
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(c.name + ", byte " + std::to_string(code));
      // The expectation comes from the sets, not from the lanes under test. A delimiter wins over
      // a filter: a byte that is both splits the word and does not just vanish from it.
      const bool delimiter = code < 33 || (settings.cutAtPunctuation && settings.punctuation[code]);
      const bool dropped = (settings.ignoreNumbers && DigitSet[code]) ||
                           (settings.ignoreNonAlphanumeric && NonAlphanumericSet[code]);
      char stored = static_cast<char>(code);
      // Only the 26 ASCII letters are mapped, by the distance of 32 between the cases: 98, "b",
      // becomes 66, "B". Bytes from 128 on stay as they are.
      if (settings.caseMapping == CaseMapping::kUpper && code >= 'a' && code <= 'z')
        stored = static_cast<char>(code - 32);
      if (settings.caseMapping == CaseMapping::kLower && code >= 'A' && code <= 'Z')
        stored = static_cast<char>(code + 32);
      // Three outcomes for the middle byte: a delimiter leaves two words of one byte, a dropped
      // byte leaves one word of two, and a kept byte stands, mapped, in one word of three.
      const std::vector<std::string> expected =
          delimiter ? std::vector<std::string>{"\xff", "\xff"}
          : dropped ? std::vector<std::string>{"\xff\xff"}
                    : std::vector<std::string>{std::string("\xff") + stored + "\xff"};

      uint8_t block[2 * kWholeWordWindow];
      // The blanks after the three bytes end the last word at offset 3, whatever the middle byte
      // is.
      std::fill(std::begin(block), std::end(block), ' ');
      block[0] = 0xff;
      block[1] = static_cast<uint8_t>(code);
      block[2] = 0xff;
      const WindowMarks marks = MarkWindow<false>(block, rules);
      std::vector<std::string> words;
      unsigned at = 0;
      while (words.size() < expected.size()) {
        // A set bit in `ends` marks a delimiter, so the run of ones from `at` on is the number of
        // delimiters to skip before the next word. TakeWord's count includes the delimiter behind
        // the word: with a delimiter in the middle the words start at 0 and 2, and `at` ends at 4.
        at += static_cast<unsigned>(std::countr_zero(~(marks.ends >> at)));
        TakenWord taken{};
        bool runsPast = false;
        const size_t consumed = TakeWord<false>(marks, at, block + at, rules, 0, taken, runsPast);
        ASSERT_NE(consumed, 0u) << "the step did not take the word at " << at;
        words.push_back(TakenBytes(taken));
        at += static_cast<unsigned>(consumed);
      }
      EXPECT_EQ(words, expected);
    }
  }
}

// The repeat lane under -o: a word byte followed by its equal counts one repeat, for
// every byte value that goes into words; the step takes the word while the count
// stays within the limit, as the byte rules would keep all of it.
TEST_F(WordScannerTest, WholeWordRepeatLaneForEveryByte) {
  if (!kWholeWordsBuilt) GTEST_SKIP() << "built without the whole-word step";
  // Bytes below 33 are left out because they end words and so cannot form a pair within one.
  for (int code = 33; code < 256; ++code) {
    SCOPED_TRACE("byte " + std::to_string(code));
    uint8_t block[2 * kWholeWordWindow];
    std::fill(std::begin(block), std::end(block), ' ');
    block[0] = block[1] = static_cast<uint8_t>(code);
    for (const int64_t limit : {0, 1}) {
      ResetAll();
      settings.limitRepeats = true;
      settings.maxRepeats = static_cast<int16_t>(StoredPlusOne(limit));
      const WholeWordRules rules =
          MakeWholeWordRules(settings, std::numeric_limits<int64_t>::max());
      const WindowMarks marks = MarkWindow<true>(block, rules);
      TakenWord taken{};
      bool runsPast = false;
      // The first byte counts as a repeat too (it may repeat the word before), so the
      // word's count is 2: within the stored limit of -o1, past that of -o0.
      const size_t consumed = TakeWord<true>(marks, 0, block, rules, 0, taken, runsPast);
      // Three bytes consumed are the pair and the blank that ends it. Zero means that the step
      // leaves the word alone, so that the byte rules can cut it at the right place.
      EXPECT_EQ(consumed, limit == 1 ? 3u : 0u) << "-o" << limit;
    }
  }
}

TEST_F(WordScannerTest, ProgressPercentInTenths) {
  // Ties are rounded up: 181 of 400 is 45.25 and gives 45.3, 1 of 2000 is 0.05 and gives 0.1.
  // Rounding can show 100.0 before the end, as for 99.95. An empty file counts as fully read,
  // which also avoids a division by zero.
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

// The scan of the input, and the walker, on real files in a fresh directory.
class ScanFileTest : public WordScannerTest {
 protected:
  // The base class resets the settings, so it must run first; after it, the output name would be
  // lost.
  void SetUp() override {
    WordScannerTest::SetUp();
    settings.outputName = dir_.Path("wordlist.lst");
  }

  // Binary mode writes the bytes as given. The temporary stream closes at the end of the
  // statement, so the content is on file before a scan opens it.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_.Path(name), std::ios::binary) << bytes;
  }
  void SetMask(const std::string& mask) { settings.inputMask = {dir_.Path(mask), dir_.Path(mask)}; }

  // The test framework builds a new fixture object for each test, so files of one test do not show
  // up in the masks of another.
  qlmr_unit::TempDir dir_;
};

TEST_F(ScanFileTest, FullTableStopsTheScanAndTheWalk) {
  // 14,998 words in a.txt's first line, then three more: the table fills with alpha.
  std::string words;
  // Adding 10000 gives every number five digits, from w10001 to w24998, so the words are distinct,
  // equally long and above the minimum length. With its blank each takes 7 bytes.
  for (int word = 1; word <= kMaxWords - 1; ++word)
    words += "w" + std::to_string(10000 + word) + " ";
  words += "\n";
  Write("a.txt", words + "alpha beta gamma");
  Write("b.old", "bravo");
  Write("c.txt", "charlie");
  SetMask("*.*");
  settings.exclusions = {{dir_.Path("*.old"), dir_.Path("*.old")}};
  settings.caretExclusion = true;

  // The scan returns its result, and KeepScanResult puts it where the checks below look: in the
  // globals `state` and `table`.
  const Output output = Capture([] {
    ScanResult scanned = ScanInput(settings);
    KeepScanResult(scanned);
  });
  // The walk still takes its step to the next file after the table filled.
  const std::string end =
      "100.0% - 14999\r"
      "\r\nArray Full - Couldn't parse the whole filemask.\r\n"
      "\r\n\r\nSkipping b.old ...\r\n";
  // Only the tail is compared, as the progress texts of thousands of words come before it. The
  // size is asserted first because the subtraction is unsigned and would wrap around on a shorter
  // output.
  ASSERT_GE(output.out.size(), end.size());
  EXPECT_EQ(output.out.substr(output.out.size() - end.size()), end);
  EXPECT_EQ(output.out.find("c.txt"), std::string::npos);
  EXPECT_EQ(output.err,
            "qlmr: word table full (14999 words); a.txt and later files were not read to the "
            "end; --max-words raises the limit\n");
  EXPECT_TRUE(state.wordTableFull);
  // The words occupy slots 1 to `kMaxWords`, so a full table has its next index one past the last
  // slot, and alpha, the word that filled it, sits in slot `kMaxWords`.
  EXPECT_EQ(table.nextIndex, kSlotCount);
  EXPECT_EQ(SlotWord(table.slots[kMaxWords]), "alpha");
  // Up to and including the space after alpha; beta is never read.
  EXPECT_EQ(state.bytesProcessed, static_cast<int64_t>(words.size()) + 6);
  // The 14,998 blanks of the first line, its newline, which ends a word of no byte, and the blank
  // after alpha: 15,000 ends.
  EXPECT_EQ(state.totalWords, kMaxWords - 1 + 1 + 1);
}

TEST_F(ScanFileTest, FileThatCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens a file of mode 000";
  Write("a.txt", "alpha");
  Write("b.txt", "bravo");
  std::filesystem::permissions(dir_.Path("a.txt"), std::filesystem::perms::none);
  SetMask("*.txt");

  const Output output = Capture([] {
    ScanResult scanned = ScanInput(settings);
    KeepScanResult(scanned);
  });
  // The rest of the message is passed to Path along with the file name, which yields the full path
  // followed by the error text.
  EXPECT_EQ(output.err, "qlmr: cannot read " + dir_.Path("a.txt: Permission denied\n"));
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
  EXPECT_EQ(StoredWords(), std::vector<std::string>{"bravo"});
  // The five bytes and the one word end come from b.txt alone. The unreadable file adds to neither
  // figure, though its failure stays recorded in `state` after the next file has been read.
  EXPECT_EQ(state.bytesProcessed, 5);
  EXPECT_EQ(state.totalWords, 1);
}

TEST_F(ScanFileTest, ProgressAfterEachStoredWord) {
  // Larger than one read block, so that the count of bytes read carries over.
  const std::string filler(300 * 1024, ' ');
  Write("a.txt", "alpha " + filler + "beta\r\n");
  SetMask("a.txt");
  const Output output = Capture([] {
    ScanResult scanned = ScanInput(settings);
    KeepScanResult(scanned);
  });
  // The size is 6 + 307,200 + 6 = 307,212 bytes. Beta is stored at the CR, one byte before the
  // end, so its progress text is worked out from `size - 1`. The thousands of blanks print
  // nothing, since they end words of no byte.
  const int64_t size = 6 + static_cast<int64_t>(filler.size()) + 6;
  EXPECT_EQ(output.out,
            "\r\nNow extracting from file -> a.txt\r\n"
            "0.0% - 00001\r"
            "0.0% - 00001\r" +
                ProgressPercent(size - 1, size) + "% - 00002\r" + "100.0% - 00002\r");
  EXPECT_EQ(state.bytesProcessed, size);
  // Two ends for alpha and beta, one for each blank of the filler, and one for the LF after the
  // CR: 307,203 in all, with only two words stored.
  EXPECT_EQ(state.totalWords, 2 + static_cast<int64_t>(filler.size()) + 1);
}

}  // namespace
}  // namespace qlmr
