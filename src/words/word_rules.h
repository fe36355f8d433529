// The byte rules: how one byte joins the word being collected or ends it, and how a
// finished word is measured, looked for and stored. The statement of what the scan
// does; the block loop (word_scanner.cc) applies them to each byte in file order, and
// the whole-word step (whole_words.h) takes short plain words faster with the same
// result. Inline, so that the loop keeps everything in registers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/run_settings.h"
#include "words/scan_console.h"
#include "words/scan_rules.h"
#include "words/whole_words.h"
#include "words/word_scanner.h"
#include "words/word_table.h"

namespace qlmr {

// How a finished word is looked for among the words stored before it, decided once per
// block so that finishing a word asks one question. The two lookups come first, so
// that one comparison tells either.
enum class DuplicateTest : uint8_t {
  kStaticTable,  // a table of the static storage, whose lookup is the shortest
  kTable,        // a growing table
  kNone,         // none: every word within the limits is stored
  kHandOut,      // none here: the word is handed to the thread that owns it
  kDeferred,     // a growing table, tested some words later (PendingWords)
};

// What finishing a word needs beside the word.
struct WordLimits {
  int64_t shortestOfferedPlusOne;  // -m, and never a word of no byte
  int64_t longestAllowedPlusOne;   // -l, or never
  uint64_t offeredSpan;            // the second less the first
  DuplicateTest duplicates;        // -d, or a thread of a parallel scan
  bool showProgress;               // not -q, and the run's own scan
  int64_t fileSize;                // of the file scanned, for the progress text
  WordTable* words;                // the table the words go into
  // The file's position at `blockStart`, the block being scanned, so that the progress
  // text can be placed without the loop carrying a position of its own.
  const uint8_t* blockStart;
  int64_t blockPosition;
  WordHandOut* handOut;   // where the words are handed out, or nullptr
  PendingWords* pending;  // where the words wait for their test, or nullptr
};

// `pending`: where the words of a growing table may wait for their duplicate test, or
// nullptr.
[[gnu::always_inline]] inline WordLimits MakeWordLimits(const WordScan& target,
                                                        const uint8_t* blockStart,
                                                        PendingWords* pending = nullptr) {
  WordLimits limits{};
  limits.shortestOfferedPlusOne = target.rules.shortestOfferedPlusOne;
  limits.longestAllowedPlusOne = target.rules.longestAllowedPlusOne;
  limits.offeredSpan = target.rules.offeredSpan;
  if (!target.checkDuplicates) {
    limits.duplicates = DuplicateTest::kNone;
  } else if (target.handOut != nullptr) {
    limits.duplicates = DuplicateTest::kHandOut;
  } else if (pending != nullptr) {
    limits.duplicates = DuplicateTest::kDeferred;
  } else {
    limits.duplicates = target.words.growing ? DuplicateTest::kTable : DuplicateTest::kStaticTable;
  }
  limits.showProgress = target.showProgress;
  limits.fileSize = target.scan.fileSize;
  limits.words = &target.words;
  limits.blockStart = blockStart;
  // Under --utf8 the bytes held from the block before lie between the two.
  limits.blockPosition = target.scan.fileBytesRead + target.scan.heldLength;
  limits.handOut = target.handOut;
  limits.pending = pending;
  return limits;
}

// The rules of one block, copied into a local of the loop that no store into the word
// can change, so that the compiler never reloads them.
struct BlockRules {
  ByteClasses classes;
  WordLimits limits;
  int64_t maxRepeatsPlusOne;  // -o: a byte is dropped while the repeat count is above it
  WholeWordRules whole;
  CharacterRules characters;  // --utf8
};

[[gnu::always_inline]] inline BlockRules MakeBlockRules(const WordScan& target,
                                                        const uint8_t* blockStart,
                                                        PendingWords* pending) {
  const ScanRules& rules = target.rules;
  return {rules.classes, MakeWordLimits(target, blockStart, pending), rules.maxRepeatsPlusOne,
          rules.whole, rules.characters};
}

// The word being collected and what a block adds to the statistics, as the loop
// carries them: a local copy of the scan state, so that storing a byte into the word
// cannot make the compiler reload them.
struct WordCursor {
  uint8_t* bytes;         // the word buffer, with kWordPadding bytes after its 255
  int64_t lengthPlusOne;  // bytes accepted plus one, also those past the 255 kept
  int64_t repeatCount;    // repeats counted within the word under -o
  uint32_t previousChar;  // the last byte accepted into a word, as read (--utf8: character)
  int64_t wordEnds;       // word ends met, each delimiter one
  int64_t longestWord;    // the longest word that passed the length limits
  int64_t wordsAccepted;  // words that passed them, duplicates too
  int64_t keptBytes;      // --utf8: the bytes of whole characters kept, at most 255
  int64_t keptRoom;       // --utf8: 255, or keptBytes once a character did not fit
};

inline WordCursor CursorOf(ScanState& scanned) {
  return {scanned.currentWord,
          scanned.lengthPlusOne,
          scanned.repeatCount,
          scanned.previousChar,
          0,
          0,
          0,
          scanned.keptBytes,
          scanned.keptRoom};
}

// Back into the scan state and the scan's figures, after `handled` bytes.
inline void KeepCursor(const WordCursor& word, WordScan& target, int64_t handled) {
  ScanState& scanned = target.scan;
  scanned.lengthPlusOne = word.lengthPlusOne;
  scanned.repeatCount = word.repeatCount;
  scanned.previousChar = word.previousChar;
  scanned.keptBytes = word.keptBytes;
  scanned.keptRoom = word.keptRoom;
  scanned.fileBytesRead += handled;
  ScanFigures& figures = target.figures;
  figures.bytesProcessed += handled;
  figures.totalWords += word.wordEnds;
  figures.longestWord = std::max(figures.longestWord, word.longestWord);
  figures.wordsAccepted += word.wordsAccepted;
}

// Writes a word taken whole into the word buffer: it goes through memory only when it
// is stored.
[[gnu::always_inline]] inline void Unpack(const TakenWord& whole, uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &whole.low, 8);
    std::memcpy(bytes + 8, &whole.high, 8);
  } else {
    for (size_t k = 0; k < 8; ++k) {
      bytes[k] = static_cast<uint8_t>(whole.low >> (8 * k));
      bytes[k + 8] = static_cast<uint8_t>(whole.high >> (8 * k));
    }
  }
}

// True when the word is among those handed out lately, and else makes it one of them.
// Under --count the word's times are counted there: true also when it takes its place.
[[gnu::always_inline]] inline bool HandedOutLately(WordHandOut& handOut, const uint8_t* bytes,
                                                   const TakenWord* whole, size_t kept) {
  if (handOut.recentCount == 0 || kept > 16) return false;
  uint64_t low = whole != nullptr ? whole->low : FirstEightBytes(bytes);
  uint64_t high = whole != nullptr ? whole->high : FirstEightBytes(bytes + 8);
  // Only the word's own bytes count.
  if (kept < 8) {
    low &= (uint64_t{1} << (8 * kept)) - 1;
    high = 0;
  } else if (kept < 16) {
    high &= (uint64_t{1} << (8 * (kept - 8))) - 1;
  }
  const uint64_t mixed = (low ^ (high * 0xC2B2AE3D27D4EB4Full) ^ kept) * 0x9E3779B97F4A7C15ull;
  ShortWord& place = handOut.recent[(mixed >> 32) & (handOut.recentCount - 1)];
  if (place.low == low && place.high == high) {
    ++place.count;
    return true;
  }
  if (!handOut.counted) {
    place = {low, high, 0};
    return false;
  }
  HandOutCounted(handOut, place);
  place = {low, high, 1};
  return true;
}

// Adds the word to the records of the part it belongs to, unless it was handed out
// lately.
[[gnu::always_inline]] inline void HandOut(const WordLimits& limits, uint8_t* bytes,
                                           const TakenWord* whole, size_t kept) {
  WordHandOut& handOut = *limits.handOut;
  if (HandedOutLately(handOut, bytes, whole, kept)) return;
  if (handOut.owners != nullptr) {
    const uint64_t first = whole != nullptr ? whole->low : FirstEightBytes(bytes);
    WordTable& owner = *handOut.owners[WordPart(first, kept, handOut.parts.size())];
    const bool held = whole != nullptr ? ContainsShortWord(owner, whole->low, whole->high, kept)
                                       : ContainsPaddedWord(owner, bytes, kept);
    if (held) return;
  }
  if (whole != nullptr) Unpack(*whole, bytes);
  AddWordRecord(handOut, bytes, kept, 1);
}

// The two steps of one byte, below it in the order they are learnt. `kUtf8`: under
// --utf8 the bytes kept are counted apart from the word's length in characters.
template <bool kLimitRepeats, bool kUtf8>
inline bool FinishWord(WordCursor& word, const WordLimits& limits, const TakenWord* whole,
                       const uint8_t* after);
template <bool kLimitRepeats, bool kUtf8>
inline void AddByte(WordCursor& word, const BlockRules& rules, uint8_t byte);

// Handling one byte. Under -o the repeat is counted before the byte is classified, so
// bytes that turn out to be delimiters or that a filter drops count too (a
// delimiter's count is reset with the word at once). A byte ends the word when it is
// a delimiter, or under -t when the word already holds the cut length: whatever byte
// comes then is consumed as the delimiter and belongs to neither piece. `after`: where
// the byte's block goes on. True when the table is now full.
template <bool kLimitRepeats, bool kUtf8>
[[gnu::always_inline]] inline bool HandleByte(WordCursor& word, const BlockRules& rules,
                                              uint8_t byte, const uint8_t* after) {
  if constexpr (kLimitRepeats) {
    if (byte == word.previousChar) ++word.repeatCount;
  }
  if (word.lengthPlusOne >= rules.classes.endsWordAtPlusOne[byte]) [[unlikely]] {
    return FinishWord<kLimitRepeats, kUtf8>(word, rules.limits, nullptr, after);
  }
  AddByte<kLimitRepeats, kUtf8>(word, rules, byte);
  return false;
}

// Ending a word, at a delimiter or where a file ends. Every word end counts, also where
// no word was collected, so CR LF counts two. A word outside the length limits is
// dropped without touching the longest word; the counted length can exceed the 255
// bytes kept, and a word refused as a duplicate counts too. The word lies in the word
// buffer, or is the word taken whole by the whole-word step (`whole`). True when the
// table is now full.
template <bool kLimitRepeats, bool kUtf8>
[[gnu::always_inline]] inline bool FinishWord(WordCursor& word, const WordLimits& limits,
                                              const TakenWord* whole, const uint8_t* after) {
  ++word.wordEnds;
  // Without -o no repeat is ever counted, and the loop carries no count.
  if constexpr (kLimitRepeats) word.repeatCount = 0;
  const int64_t lengthPlusOne = word.lengthPlusOne;
  word.lengthPlusOne = StoredPlusOne(0);
  const int64_t keptBytes = word.keptBytes;
  if constexpr (kUtf8) {
    word.keptBytes = 0;
    word.keptRoom = kMaxWordLength;
  }
  // Both limits in one unsigned comparison: one jump, which short words make hard to
  // predict, instead of two.
  if (static_cast<uint64_t>(lengthPlusOne - limits.shortestOfferedPlusOne) > limits.offeredSpan) {
    return false;
  }
  const int64_t length = GivenFromPlusOne(lengthPlusOne);
  word.longestWord = std::max(word.longestWord, length);
  ++word.wordsAccepted;
  // Under --utf8 the characters kept may take fewer bytes than 255: they end before
  // the character that would pass them.
  const auto kept =
      static_cast<size_t>(kUtf8 ? keptBytes : std::min<int64_t>(length, kMaxWordLength));
  WordTable& words = *limits.words;
  if (limits.duplicates <= DuplicateTest::kTable) [[likely]] {
    const bool stored = whole != nullptr ? ContainsShortWord(words, whole->low, whole->high, kept)
                                         : ContainsPaddedWord(words, word.bytes, kept);
    if (stored) return false;
  } else if (limits.duplicates == DuplicateTest::kHandOut) {
    HandOut(limits, word.bytes, whole, kept);
    return false;
  } else if (limits.duplicates == DuplicateTest::kDeferred) {
    // The table cannot fill before the words waiting are settled, and shows no
    // progress: nothing here depends on the test's answer.
    if (whole != nullptr) {
      DeferShortWord(words, *limits.pending, whole->low, whole->high, kept);
    } else {
      DeferPaddedWord(words, *limits.pending, word.bytes, kept);
    }
    return false;
  }
  if (whole != nullptr) Unpack(*whole, word.bytes);
  StoreWord(words, word.bytes, kept);
  if (limits.showProgress) {
    const int64_t bytesRead = limits.blockPosition + (after - limits.blockStart);
    WriteProgress(ProgressPercent(bytesRead, limits.fileSize), WordCount(words));
  }
  return TableFull(words);
}

// Adding a byte that is no delimiter. Under -o, once the repeat count is past the
// limit every further byte of the word is dropped, repeated or not: the count is not
// reset by a different byte, only at the word's end. A byte that -n or -g leaves out
// is written after the word but not counted, so that the next byte overwrites it: no
// jump, so no mispredicted one. Bytes past the 255th count in the word's length only
// (they are written into the padding). The byte as read, not its capital, becomes
// `previousChar`, so under -i "aA" is no repeat; a byte left out does not change it.
template <bool kLimitRepeats, bool kUtf8>
[[gnu::always_inline]] inline void AddByte(WordCursor& word, const BlockRules& rules,
                                           uint8_t byte) {
  if constexpr (kLimitRepeats) {
    if (word.repeatCount > rules.maxRepeatsPlusOne) return;
  }
  const uint8_t kept = rules.classes.kept[byte];
  if constexpr (kUtf8) {
    // An ASCII character under --utf8: one byte, kept while there is room.
    word.bytes[word.keptBytes] = rules.classes.stored[byte];
    word.keptBytes += kept & static_cast<uint8_t>(word.keptBytes < word.keptRoom);
  } else {
    word.bytes[std::min<int64_t>(GivenFromPlusOne(word.lengthPlusOne), kMaxWordLength)] =
        rules.classes.stored[byte];
  }
  word.lengthPlusOne += kept;
  if constexpr (kLimitRepeats) word.previousChar = kept ? byte : word.previousChar;
}

}  // namespace qlmr
