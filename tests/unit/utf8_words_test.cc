// --utf8 words: the decoder, the character rules of each option on text of several
// scripts and on broken UTF-8, and the scanner held to the plain rules on random text.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "model/table_scan.h"
#include "model/utf8_model.h"
#include "run/run_driver.h"
#include "words/utf8_decoder.h"
#include "words/word_scanner.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

using qlmr_model::EndTableFile;
using qlmr_model::ScanTableBytes;
using qlmr_model::StartTableScan;

// The scan the tests hand their blocks to.
qlmr_model::TableScan scanning;

// Only the pointer type changes and nothing is copied, so the text behind the view must outlive
// the pointer.
const uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// When a sequence is invalid, only its first byte is consumed, as kInvalidCharacter plus its
// value: of C0 AF the decoder takes C0 and leaves AF for the next call. A length of 0 is kept for
// input that could still become valid. E2 82 waits for its third byte, while E0 80 is already
// overlong at its second byte and gives 1 at once.
TEST(Utf8Characters, DecodesShortestFormsOnly) {
  const struct {
    std::string name;
    std::string bytes;
    size_t length;  // 0: more bytes are needed to tell
    uint32_t code;
  } cases[] = {
      {"ASCII", "a", 1, 'a'},
      {"two bytes", "\xc3\xbc", 2, 0xFC},
      {"three bytes", "\xe3\x80\x80", 3, 0x3000},
      {"four bytes", "\xf0\x9f\x98\x80", 4, 0x1F600},
      {"the last code point", "\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"a stray continuation byte", "\x80", 1, kInvalidCharacter + 0x80},
      {"an overlong two-byte form", "\xc0\xaf", 1, kInvalidCharacter + 0xC0},
      {"an overlong three-byte form", "\xe0\x80\xaf", 1, kInvalidCharacter + 0xE0},
      {"an overlong four-byte form", "\xf0\x8f\xbf\xbf", 1, kInvalidCharacter + 0xF0},
      {"a surrogate", "\xed\xa0\x80", 1, kInvalidCharacter + 0xED},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 1, kInvalidCharacter + 0xF4},
      {"a byte that never begins a sequence", "\xff", 1, kInvalidCharacter + 0xFF},
      {"a sequence broken by an ASCII byte", "\xe2\x82x", 1, kInvalidCharacter + 0xE2},
      {"a sequence cut short", "\xe2\x82", 0, 0},
      {"a lead byte alone", "\xf0", 0, 0},
      {"a bad second byte needs no more bytes", "\xe0\x80", 1, kInvalidCharacter + 0xE0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t code = 0;
    const size_t length = DecodeUtf8(Bytes(c.bytes), c.bytes.size(), code);
    EXPECT_EQ(length, c.length);
    // With length 0 no character has been decoded, so `code` has no value to compare.
    if (length != 0) {
      EXPECT_EQ(code, c.code);
    }
    // Longer results must encode back to the same bytes. Results of length 1, ASCII or an invalid
    // byte, are left out. The string is built from the returned length because the buffer has no
    // terminating zero.
    if (length > 1) {
      uint8_t encoded[kMaxCharacterBytes];
      EXPECT_EQ(std::string(encoded, encoded + EncodeUtf8(code, encoded)), c.bytes);
    }
  }
}

struct Utf8Case {
  std::string name;
  // Runs after ResetAll and after utf8Words is set, so a row names just what it changes and
  // nothing carries over from the row before.
  std::function<void()> configure;  // the settings beyond the start values and --utf8
  std::vector<std::string> blocks;  // one file, handed over block by block
  std::vector<std::string> words;   // stored, in slot order
  // Counts words found, stored or not: the -m row has four words and stores two.
  int64_t totalWords;
  // Counts bytes, with delimiters and dropped characters: "Straßenbahnhof " is 15 characters but
  // 16 bytes, as ß takes two.
  int64_t bytesProcessed;
  // Counted in characters. A word refused by -l is left out: "Größen" has 6, yet its row gives 5.
  // A word cut at the 255 bytes kept counts in full: 127 é, one 漢 and one a give 129.
  int64_t longestWord;
};

// The given length itself is long enough: with 5, "Mainz" is stored, while "Münz", four characters
// in five bytes, is not.
void MinimumLength(int given) { settings.minLength = static_cast<int16_t>(StoredPlusOne(given)); }

// Case mapping replaces one character by one, so ß has no upper case here, and a Σ at the end of a
// word becomes σ, not ς. The byte length may still change: ẞ takes three bytes and its lower case
// ß two. Under -g a word whose characters are all dropped still counts as a word: the four emoji
// are the seventh word of a row that stores six.
std::vector<Utf8Case> CharacterRuleCases() {
  std::string acutes;
  // 127 times two bytes is 254, one short of the 255 kept, so neither another é nor a 漢 fits. The
  // "a" after 漢 would fit, but the stored word has already ended.
  for (int i = 0; i < 127; ++i) acutes += "\xc3\xa9";  // é, 254 bytes
  auto none = [] {};
  // Some literals are split after an escape because \x takes in every hex digit that follows:
  // "\x9f" and "e" in one literal would be read as the single escape \x9fe.
  return {
      {"letters of every script",
       none,
       {"M\xc3\xbcnchen \xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xe1\xbd\xb3\xcf\x81\xce\xb1 "
        "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe6\xbc\xa2\xe5\xad\x97\xe4\xbb\xae"
        "\xe5\x90\x8d \xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8e\x89\xf0\x9f\x98\x80\n"},
       {"M\xc3\xbcnchen", "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xe1\xbd\xb3\xcf\x81\xce\xb1",
        "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
        "\xe6\xbc\xa2\xe5\xad\x97\xe4\xbb\xae\xe5\x90\x8d",
        "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8e\x89\xf0\x9f\x98\x80"},
       5,
       70,
       8},
      {"-m counts characters: \xd0\xbc\xd0\xb8\xd1\x80 is three",
       [] { MinimumLength(5); },
       {"\xd0\xbc\xd0\xb8\xd1\x80 M\xc3\xbcnz Mainz M\xc3\xbcnchen"},
       {"Mainz", "M\xc3\xbcnchen"},
       4,
       27,
       7},
      {"-l counts characters",
       [] {
         // "Größe" has five characters in seven bytes and must pass a limit of five. "Größen" has
         // six and is counted but not stored, where -t would have cut it.
         settings.useMaxLength = true;
         settings.lengthLimit = static_cast<int16_t>(StoredPlusOne(5));
       },
       {"Gr\xc3\xb6\xc3\x9f"
        "e Gr\xc3\xb6\xc3\x9f"
        "en "},
       {"Gr\xc3\xb6\xc3\x9f"
        "e"},
       2,
       17,
       5},
      {"-t4 cuts after four characters and consumes the fifth, of two bytes",
       [] {
         // The character after each cut is lost whole: ß goes with both its bytes after "Stra",
         // and h after "enba". Were only one byte of ß consumed, the next word would begin with a
         // stray continuation byte.
         settings.truncateWords = true;
         settings.lengthLimit = static_cast<int16_t>(StoredPlusOne(4));
       },
       {"Stra\xc3\x9f"
        "enbahnhof "},
       {"Stra", "enba", "nhof"},
       3,
       16,
       4},
      {"-t4 on Greek",
       [] {
         // The minimum is lowered because the cut leaves a rest of three characters, "έρα", after
         // μ is consumed.
         MinimumLength(1);
         settings.truncateWords = true;
         settings.lengthLimit = static_cast<int16_t>(StoredPlusOne(4));
       },
       {"\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xe1\xbd\xb3\xcf\x81\xce\xb1"},
       {"\xce\x9a\xce\xb1\xce\xbb\xce\xb7", "\xe1\xbd\xb3\xcf\x81\xce\xb1"},
       2,
       17,
       4},
      {"-g keeps letters, marks and numbers of every script, drops the rest",
       [] { settings.ignoreNonAlphanumeric = true; },
       {"M\xc3\xbcnchen! na\xc3\xafve, e\xcc\x81t\xc3\xa9 \xe2\x85\x93\xc2\xbd\xc2\xbc\xc2\xbe "
        "\xe6\xbc\xa2\xe5\xad\x97\xe4\xbb\xae\xe5\x90\x8d\xe3\x80\x82 "
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80 M\xfcnchen\n"},
       {"M\xc3\xbcnchen", "na\xc3\xafve", "e\xcc\x81t\xc3\xa9",
        "\xe2\x85\x93\xc2\xbd\xc2\xbc\xc2\xbe", "\xe6\xbc\xa2\xe5\xad\x97\xe4\xbb\xae\xe5\x90\x8d",
        "Mnchen"},
       7,
       76,
       7},
      {"-n drops the decimal digits of every script, no other number",
       [] { settings.ignoreNumbers = true; },
       {"abc123def \xd9\xa3\xd9\xa4\xd9\xa5"
        "abcd \xc2\xb2\xc2\xb3\xe2\x81\xb4\xe2\x81\xb5 "
        "\xef\xbc\x91\xef\xbc\x92xy "},
       {"abcdef", "abcd", "\xc2\xb2\xc2\xb3\xe2\x81\xb4\xe2\x81\xb5"},
       4,
       41,
       6},
      {"-i: simple upper case, one character for one",
       [] { settings.caseMapping = CaseMapping::kUpper; },
       {"M\xc3\xbcnchen Stra\xc3\x9f"
        "e \xce\xba\xe1\xbd\xb9\xcf\x83\xce\xbc\xce\xbf\xcf\x82 "
        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xc4\xb1i\xc4\xb1i \xef\xac\x81nal \xff"
        "abc "},
       {"M\xc3\x9cNCHEN",
        "STRA\xc3\x9f"
        "E",
        "\xce\x9a\xe1\xbf\xb9\xce\xa3\xce\x9c\xce\x9f\xce\xa3",
        "\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2", "IIII", "\xef\xac\x81NAL",
        "\xff"
        "ABC"},
       7,
       63,
       7},
      {"--lower-case: simple lower case",
       [] { settings.caseMapping = CaseMapping::kLower; },
       {"M\xc3\x9cNCHEN \xce\x9a\xce\x8c\xce\xa3\xce\x9c\xce\x9f\xce\xa3 \xc4\xb0STANBUL "
        "GRO\xe1\xba\x9e\n"},
       {"m\xc3\xbcnchen", "\xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xbf\xcf\x83", "istanbul",
        "gro\xc3\x9f"},
       4,
       39,
       8},
      {"-o1 compares characters, not bytes",
       [] {
         // The minimum of one lets the results of three characters be stored. Five ö leave three.
         // In x漢漢漢漢y the word ends at the fourth 漢, and the y neither joins it nor starts another
         // word, so the longest is 4.
         MinimumLength(1);
         settings.limitRepeats = true;
         settings.maxRepeats = static_cast<int16_t>(StoredPlusOne(1));
       },
       {"\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6 "
        "x\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2y "
        "\x80\x80\x80\x80 "},
       {"\xc3\xb6\xc3\xb6\xc3\xb6", "x\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2", "\x80\x80\x80"},
       3,
       31,
       4},
      {"the 255 bytes kept end before the character that would pass them",
       none,
       {acutes + "\xc3\xa9 " + acutes + "\xe6\xbc\xa2" + "a "},
       {acutes, acutes},
       2,
       516,
       129},
      {"Unicode spaces end words, each counts one",
       none,
       {"alpha\xc2\xa0"
        "beta\xe3\x80\x80gamma\xe2\x80\xa8"
        "delta\xc2\x85omega\xe2\x80\xaf"
        "zeta\xe2\x81\x9fiota\xe1\x9a\x80kappa\xe2\x80\x89sigma "},
       {"alpha", "beta", "gamma", "delta", "omega", "zeta", "iota", "kappa", "sigma"},
       9,
       65,
       5},
      {"look-alikes of spaces are no delimiters",
       none,
       {"ab\xe2\x80\x8b"
        "cd \xef\xbb\xbf"
        "abc \x85"
        "abc \xa0"
        "abc "},
       {"ab\xe2\x80\x8b"
        "cd",
        "\xef\xbb\xbf"
        "abc",
        "\x85"
        "abc",
        "\xa0"
        "abc"},
       4,
       25,
       5},
      {"-p: only its bytes below 128 end words",
       [] {
         // Only '.' cuts in this row. C3 is the lead byte of both ü and ß, so cutting there would
         // break "Müller" apart, and a lone 80 is an invalid character that stays in its word.
         settings.cutAtPunctuation = true;
         settings.punctuation['.'] = true;
         settings.punctuation[0xC3] = true;
         settings.punctuation[0x80] = true;
       },
       {"M\xc3\xbcller.Stra\xc3\x9f"
        "e \x80\x80\x80\x80 "},
       {"M\xc3\xbcller",
        "Stra\xc3\x9f"
        "e",
        "\x80\x80\x80\x80"},
       3,
       21,
       6},
      {"each invalid byte is a character of its own",
       none,
       {"ab\x80"
        "cd \xc0\xafxy \xed\xa0\x80z \xf4\x90\x80\x80 \xe0\x80\xaf"
        "a "},
       {"ab\x80"
        "cd",
        "\xc0\xafxy", "\xed\xa0\x80z", "\xf4\x90\x80\x80",
        "\xe0\x80\xaf"
        "a"},
       5,
       26,
       5},
      {"-g drops invalid bytes",
       [] { settings.ignoreNonAlphanumeric = true; },
       {"ab\x80"
        "cd \xed\xa0\x80wxyz\xc0\xaf "},
       {"abcd", "wxyz"},
       2,
       16,
       4},
      {"a sequence cut short by the end of the file",
       none,
       {"abc\xe2\x82"},
       {"abc\xe2\x82"},
       1,
       5,
       5},
      {"sequences split across read blocks",
       none,
       {"Stra\xc3",
        "\x9f"
        "e\xe3",
        "\x80", "\x80gro\xc3\x9f ab\xf0\x9f", "\x98",
        "\x80"
        "cd "},
       {"Stra\xc3\x9f"
        "e",
        "gro\xc3\x9f",
        "ab\xf0\x9f\x98\x80"
        "cd"},
       3,
       25,
       6},
      {"a sequence cut short at the end of a read block",
       none,
       {"ab\xe2\x82", "x y\xf0\x9f\x98", " abcd\xc3"},
       {"ab\xe2\x82x", "y\xf0\x9f\x98", "abcd\xc3"},
       3,
       16,
       5},
  };
}

// Reads slots 1 to nextIndex - 1; slot 0 is not part of the list. Nothing is sorted, so the order
// and repeats of the stored words are compared too.
std::vector<std::string> StoredWords() {
  std::vector<std::string> words;
  for (int slot = 1; slot < table.nextIndex; ++slot) {
    words.emplace_back(SlotWord(table.slots[slot]));
  }
  return words;
}

// One file through the scanner, block by block, and through the plain rules.
void ScanFileBlocks(const std::vector<std::string>& blocks) {
  qlmr_model::StartTableFile(scanning, 0);
  for (const std::string& block : blocks) {
    // The scanner must take the whole block even when it ends inside a character, since nothing is
    // handed over twice. It has to keep the open bytes itself: E2 82 at the end of one block and
    // "x" at the start of the next become three characters. A failed assertion leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(ScanTableBytes(scanning, Bytes(block), block.size()), block.size());
  }
  // The last word may have no delimiter after it, and a cut sequence could still be completed
  // until the file ends. "abc" with E2 82 can be settled only here.
  EndTableFile(scanning);
}

// Each row through the scanner and through the plain rules: both give the row's words
// and counts.
TEST(Utf8Words, CharacterRules) {
  for (const Utf8Case& c : CharacterRuleCases()) {
    SCOPED_TRACE(c.name);
    ResetAll();
    settings.consoleProgress = false;
    settings.utf8Words = true;
    c.configure();
    std::string file;
    // The model gets the file in one piece, so its answer cannot depend on where the blocks are
    // split.
    for (const std::string& block : c.blocks) file += block;
    Utf8Model model;
    model.capacity = kMaxWords;
    model.File(file);
    // The model is held to the row first, which tells a wrong expectation or rule from a wrong
    // scanner.
    EXPECT_EQ(model.words, c.words);
    EXPECT_EQ(model.totalWords, c.totalWords);
    EXPECT_EQ(model.bytesProcessed, c.bytesProcessed);
    EXPECT_EQ(model.longestWord, c.longestWord);

    // All rows share one scan object, so it is started afresh to give the figures of this row
    // alone.
    StartTableScan(scanning);
    ScanFileBlocks(c.blocks);
    EXPECT_EQ(StoredWords(), c.words);
    EXPECT_EQ(scanning.figures.totalWords, c.totalWords);
    EXPECT_EQ(scanning.figures.bytesProcessed, c.bytesProcessed);
    EXPECT_EQ(scanning.figures.longestWord, c.longestWord);
  }
}

// Random text of valid and invalid UTF-8 under random settings, in random blocks over
// one to three files: the scanner stores and counts exactly what the plain rules give.
TEST(Utf8Words, ScannerAgreesWithTheRulesOnRandomText) {
  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distribution's results may differ between libraries.
  std::mt19937 random(33);
  // Both ends are included, so pick(0, 2) == 0 holds once in three draws.
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // The order matters: pick(0, 30) below draws from the first 31 pieces, which hold no Unicode
  // space and no broken sequence. Pieces put in near the front would shift that range.
  const std::vector<std::string> pieces = {
      "a", "b", "e", "x", "Z", "Q", "0", "7", ".", ",", "'", "-", "!", "\x7f", "\xc3\xa9",
      "\xc3\x89", "\xc3\x9f", "\xe1\xba\x9e", "\xc4\xb1", "\xc4\xb0", "\xce\xa3", "\xcf\x82",
      "\xcf\x83", "\xd0\x96", "\xd0\xb6", "\xe6\xbc\xa2", "\xe3\x80\x82", "\xf0\x9f\x98\x80",
      "\xcc\x81", "\xd9\xa3", "\xc2\xb2", "\xef\xbc\x91", "\xe2\x80\x8b", "\xc7\x85",
      // Unicode spaces.
      "\xc2\xa0", "\xe3\x80\x80", "\xe2\x80\xa8", "\xc2\x85", "\xe2\x80\xaf",
      // Broken UTF-8: stray continuations, overlong forms, a surrogate, past U+10FFFF,
      // lead bytes without their continuation, bytes that begin nothing.
      "\x80", "\xbf", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc3",
      "\xe6\xbc", "\xf0\x9f\x98", "\xff", "\xfe", "\xc1"};
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ResetAll();
    settings.consoleProgress = false;
    settings.utf8Words = true;
    settings.minLength = static_cast<int16_t>(pick(1, 7));
    // One round in five draws a limit around the 255 bytes kept; the others stay short, so that
    // cuts and refusals are frequent.
    settings.lengthLimit = static_cast<int16_t>(pick(0, 4) == 0 ? pick(120, 300) : pick(1, 18));
    // Maximum length and truncation are drawn separately but share lengthLimit, so rounds with
    // both switched on occur as well.
    settings.useMaxLength = pick(0, 2) == 0;
    settings.truncateWords = pick(0, 2) == 0;
    settings.limitRepeats = pick(0, 1) == 0;
    settings.maxRepeats = static_cast<int16_t>(pick(1, 4));
    settings.cutAtPunctuation = pick(0, 2) == 0;
    // Half of the rounds keep the punctuation that ResetAll left; the others replace it by one to
    // six draws, which may repeat a member.
    if (pick(0, 1) == 0) {
      settings.punctuation = CharSet{};
      for (int member = pick(1, 6); member > 0; --member) {
        // About half of the members are bytes from 80 to FF, which must not end a word in UTF-8
        // text.
        settings.punctuation[static_cast<uint8_t>(pick(0, 1) == 0 ? ".,'-!"[pick(0, 4)]
                                                                  : pick(0x80, 0xFF))] = true;
      }
    }
    settings.ignoreNonAlphanumeric = pick(0, 2) == 0;
    settings.ignoreNumbers = pick(0, 2) == 0;
    // The second draw is made only when the first fails: upper case comes in 1/3 of the rounds,
    // lower case in 2/9 and no mapping in 4/9.
    settings.caseMapping = pick(0, 2) == 0   ? CaseMapping::kUpper
                           : pick(0, 2) == 0 ? CaseMapping::kLower
                                             : CaseMapping::kAsGiven;
    settings.checkDuplicates = pick(0, 1) == 0;

    Utf8Model model;
    model.capacity = kMaxWords;
    // Started once per round, not per file, since the stored words and figures add up over the
    // files, as they do in the model.
    StartTableScan(scanning);
    for (int file = pick(1, 3); file > 0; --file) {
      std::string text;
      while (text.size() < 1500) {
        const int kind = pick(0, 19);
        if (kind < 12) {
          // Neighbouring pieces may join into a new character: C3 followed by BF is a valid ÿ.
          text += pieces[pick(0, static_cast<int>(pieces.size()) - 1)];
        } else if (kind < 14) {
          text += " \n\r\t"[pick(0, 3)];
        } else if (kind < 16) {
          // Repeats, and words long enough for the 255 bytes kept.
          const std::string& piece = pieces[pick(0, 30)];
          // 140 repeats of a two-byte piece make 280 bytes, enough to pass the 255 kept.
          for (int count = pick(0, 5) == 0 ? pick(60, 140) : pick(2, 4); count > 0; --count) {
            text += piece;
          }
        } else {
          // Plain ASCII words, as the whole-word step takes them, some longer than its
          // window, and some of those with a character of more bytes after 16.
          const bool longWord = pick(0, 3) == 0;
          for (int letters = longWord ? pick(15, 60) : pick(1, 14); letters > 0; --letters) {
            text += "abcdeXYZ01"[pick(0, 9)];
          }
          if (longWord && pick(0, 2) == 0) text += pieces[pick(0, 30)];
          text += ' ';
        }
      }
      model.File(text);
      std::vector<std::string> blocks;
      for (size_t at = 0; at < text.size();) {
        // Blocks of one to five bytes split characters often, and the larger ones let words lie
        // whole inside a block. A block is never empty, so the loop ends.
        const size_t block =
            std::min<size_t>(pick(0, 1) == 0 ? pick(1, 5) : pick(16, 1500), text.size() - at);
        blocks.push_back(text.substr(at, block));
        at += block;
      }
      ScanFileBlocks(blocks);
    }
    // Stops at the first round that differs, with its number in the trace, rather than printing
    // long word lists for many rounds.
    ASSERT_EQ(StoredWords(), model.words);
    EXPECT_EQ(scanning.figures.totalWords, model.totalWords);
    EXPECT_EQ(scanning.figures.longestWord, model.longestWord);
    EXPECT_EQ(scanning.figures.bytesProcessed, model.bytesProcessed);
  }
}

}  // namespace
}  // namespace qlmr
