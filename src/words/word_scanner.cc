// The word scanner: reads one input file, byte by byte in file order, into words,
// stores the accepted ones in the word table and shows its progress. The byte rules
// below are the statement of what the scan does; the whole-word step (whole_words.h)
// takes short plain words faster and gives the same.
#include "words/word_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "common/run_settings.h"
#include "common/zero_pad.h"
#include "host/host.h"
#include "words/utf8_characters.h"
#include "words/whole_words.h"
#include "words/word_runs.h"
#include "words/word_table.h"

namespace qlmr {

ScanState scan;

namespace {

// A length plus one that no word reaches: the bound of a limit that is off.
constexpr int64_t kNeverPlusOne = std::numeric_limits<int64_t>::max();

// ---- What the settings make of each byte ------------------------------------------
// Worked out once per block, so that the loop asks three small tables instead of
// five settings.
struct ByteClasses {
  // The word's length plus one at which the byte ends the word instead of joining it:
  // 0 for a delimiter (below 33, or punctuation under -p), which ends any word; the
  // -t length plus one for every other byte under -t; never otherwise.
  std::array<int64_t, 256> endsWordAtPlusOne;
  std::array<uint8_t, 256> kept;    // 1: goes into the word; 0: -n or -g leaves it out
  std::array<uint8_t, 256> stored;  // as it goes into the word (-i, --lower-case)
};

[[gnu::always_inline]] inline ByteClasses MakeByteClasses(int64_t cutAtPlusOne) {
  ByteClasses classes{};
  for (int code = 0; code < 256; ++code) {
    const bool delimiter = code < 33 || (settings.cutAtPunctuation && settings.punctuation[code]);
    classes.endsWordAtPlusOne[code] = delimiter ? 0 : cutAtPlusOne;
    classes.kept[code] = !(settings.ignoreNumbers && DigitSet[code]) &&
                         !(settings.ignoreNonAlphanumeric && NonAlphanumericSet[code]);
    classes.stored[code] = static_cast<uint8_t>(code);
    if (settings.caseMapping == CaseMapping::kLower && code >= 'A' && code <= 'Z') {
      classes.stored[code] = static_cast<uint8_t>(code - 'A' + 'a');
    } else if (settings.caseMapping == CaseMapping::kUpper && code >= 'a' && code <= 'z') {
      classes.stored[code] = static_cast<uint8_t>(code - 'a' + 'A');
    }
  }
  return classes;
}

// How a finished word is looked for among the words stored before it, decided once per
// block so that finishing a word asks one question.
enum class DuplicateTest : uint8_t {
  kNone,            // none: every word within the limits is stored
  kStaticTable,     // a table of the static storage, whose lookup is the shortest
  kTable,           // a growing table
  kTableAndShards,  // the shards stored elsewhere (WordScan::seen), then that table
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
  WordTable* const* seen;  // the shards of words stored elsewhere, or nullptr
  int seenBits;            // 2^seenBits shards
};

[[gnu::always_inline]] inline WordLimits MakeWordLimits(const WordScan& target,
                                                        const uint8_t* blockStart) {
  WordLimits limits{};
  // A word of no byte is never offered: there is nothing to store, and its length
  // cannot raise the longest word.
  limits.shortestOfferedPlusOne = std::max<int64_t>(settings.minLength, StoredPlusOne(1));
  limits.longestAllowedPlusOne = settings.useMaxLength ? settings.lengthLimit : kNeverPlusOne;
  if (limits.longestAllowedPlusOne < limits.shortestOfferedPlusOne) {
    // No length passes both: nothing is offered.
    limits.shortestOfferedPlusOne = kNeverPlusOne;
    limits.offeredSpan = 0;
  } else {
    limits.offeredSpan =
        static_cast<uint64_t>(limits.longestAllowedPlusOne - limits.shortestOfferedPlusOne);
  }
  if (!target.checkDuplicates) {
    limits.duplicates = DuplicateTest::kNone;
  } else if (target.seen != nullptr) {
    limits.duplicates = DuplicateTest::kTableAndShards;
  } else {
    limits.duplicates = target.words.growing ? DuplicateTest::kTable : DuplicateTest::kStaticTable;
  }
  limits.showProgress = target.showProgress;
  limits.fileSize = target.scan.fileSize;
  limits.words = &target.words;
  limits.blockStart = blockStart;
  // Under --utf8 the bytes held from the block before lie between the two.
  limits.blockPosition = target.scan.fileBytesRead + target.scan.heldLength;
  limits.seen = target.seen;
  limits.seenBits = target.seenBits;
  return limits;
}

// What the settings ask of a character of 128 and up under --utf8; the bytes below
// 128 take the byte classes, which give the same for them.
struct CharacterRules {
  int64_t cutAtPlusOne;  // -t: the word's length plus one at which any character ends it
  uint8_t droppedIf;     // -n: the class bit that leaves a character out
  uint8_t keptIf;        // -g: the class bit without which a character is left out
  bool upperCase;        // -i
  bool lowerCase;        // --lower-case
};

[[gnu::always_inline]] inline CharacterRules MakeCharacterRules(int64_t cutAtPlusOne) {
  CharacterRules rules{};
  rules.cutAtPlusOne = cutAtPlusOne;
  rules.droppedIf = settings.ignoreNumbers ? kDecimalDigit : 0;
  rules.keptIf = settings.ignoreNonAlphanumeric ? kLetterMarkNumber : 0;
  rules.lowerCase = settings.caseMapping == CaseMapping::kLower;
  rules.upperCase = settings.caseMapping == CaseMapping::kUpper;
  return rules;
}

// Everything the settings ask of a scan, worked out before the bytes are handled.
struct ScanRules {
  ByteClasses classes;
  WordLimits limits;
  int64_t maxRepeatsPlusOne;  // -o: a byte is dropped while the repeat count is above it
  WholeWordRules whole;
  CharacterRules characters;  // --utf8
};

// Inline, like its parts, so that the rules stay a local of the loop that no call can
// change.
[[gnu::always_inline]] inline ScanRules MakeScanRules(const WordScan& target,
                                                      const uint8_t* blockStart) {
  const int64_t cutAtPlusOne = settings.truncateWords ? settings.lengthLimit : kNeverPlusOne;
  return {MakeByteClasses(cutAtPlusOne), MakeWordLimits(target, blockStart), settings.maxRepeats,
          MakeWholeWordRules(cutAtPlusOne), MakeCharacterRules(cutAtPlusOne)};
}

// The progress text after a stored word, and at the start and end of a file. Each
// ends in a carriage return alone, so that the next one overwrites it.
std::string ProgressText(std::string_view percent, int64_t words) {
  std::string text(percent);
  text += "% - ";
  text += ZeroPad(words, 5);
  text += '\r';
  return text;
}

void WriteProgress(std::string_view percent, int64_t words) {
  ConsoleWrite(ProgressText(percent, words));
}

// ---- The byte rules ----------------------------------------------------------------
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

WordCursor CursorOf(ScanState& scanned) {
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
void KeepCursor(const WordCursor& word, WordScan& target, int64_t handled) {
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

// True when the word is in the table of its shard among those stored elsewhere.
[[gnu::always_inline]] inline bool SeenElsewhere(const WordLimits& limits, const uint8_t* bytes,
                                                 const TakenWord* whole, size_t kept) {
  const uint64_t first = whole != nullptr ? whole->low : FirstEightBytes(bytes);
  WordTable& shard = *limits.seen[WordShard(first, kept, limits.seenBits)];
  return whole != nullptr ? ContainsShortWord(shard, whole->low, whole->high, kept)
                          : ContainsPaddedWord(shard, bytes, kept);
}

// The two steps of one byte, below it in the order they are learnt. `kUtf8`: under
// --utf8 the bytes kept are counted apart from the word's length in characters.
template <bool kLimitRepeats, bool kUtf8>
inline bool FinishWord(WordCursor& word, const WordLimits& limits, const TakenWord* whole,
                       const uint8_t* after);
template <bool kLimitRepeats, bool kUtf8>
inline void AddByte(WordCursor& word, const ScanRules& rules, uint8_t byte);

// Handling one byte. Under -o the repeat is counted before the byte is classified, so
// bytes that turn out to be delimiters or that a filter drops count too (a
// delimiter's count is reset with the word at once). A byte ends the word when it is
// a delimiter, or under -t when the word already holds the cut length: whatever byte
// comes then is consumed as the delimiter and belongs to neither piece. `after`: where
// the byte's block goes on. True when the table is now full.
template <bool kLimitRepeats, bool kUtf8>
[[gnu::always_inline]] inline bool HandleByte(WordCursor& word, const ScanRules& rules,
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
  if (limits.duplicates == DuplicateTest::kStaticTable) [[likely]] {
    const bool stored = whole != nullptr ? ContainsShortWord(words, whole->low, whole->high, kept)
                                         : ContainsPaddedWord(words, word.bytes, kept);
    if (stored) return false;
  } else if (limits.duplicates != DuplicateTest::kNone) {
    if (limits.duplicates == DuplicateTest::kTableAndShards &&
        SeenElsewhere(limits, word.bytes, whole, kept)) {
      return false;
    }
    const bool stored = whole != nullptr ? ContainsShortWord(words, whole->low, whole->high, kept)
                                         : ContainsPaddedWord(words, word.bytes, kept);
    if (stored) return false;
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
[[gnu::always_inline]] inline void AddByte(WordCursor& word, const ScanRules& rules, uint8_t byte) {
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

// ---- The character rules of --utf8 ------------------------------------------------
// Bytes below 128 are characters of their own and take the byte rules above, which
// give for them what these give; every other character takes these.

// A character as read.
struct ReadCharacter {
  uint32_t code;         // its code point, or an invalid byte's code
  const uint8_t* bytes;  // its bytes as read; four bytes can be read there
  size_t length;         // 1 to 4
};

template <bool kLimitRepeats>
inline void AddCharacter(WordCursor& word, const ScanRules& rules, const ReadCharacter& read,
                         uint8_t classBits);

// Handling one character of 128 and up (or an invalid byte) as HandleByte handles a
// byte: the repeat counted first, then a Unicode space or the -t cut ends the word,
// and any other character is offered to it; `after`: where its block goes on. The -p punctuation is
// bytes below 128 only, so it never ends a word here.
template <bool kLimitRepeats>
[[gnu::always_inline]] inline bool HandleCharacter(WordCursor& word, const ScanRules& rules,
                                                   const ReadCharacter& read,
                                                   const uint8_t* after) {
  if constexpr (kLimitRepeats) {
    if (read.code == word.previousChar) ++word.repeatCount;
  }
  const uint8_t classBits = CharacterClass(read.code);
  if ((classBits & kWhiteSpace) != 0 || word.lengthPlusOne >= rules.characters.cutAtPlusOne) {
    return FinishWord<kLimitRepeats, true>(word, rules.limits, nullptr, after);
  }
  AddCharacter<kLimitRepeats>(word, rules, read, classBits);
  return false;
}

// Adding a character, as AddByte adds a byte: -n leaves out decimal digits of every
// script, -g everything but letters, marks and numbers (invalid bytes too), -i and
// --lower-case map it to one character. Its bytes are kept while they fit in the 255;
// once one does not, no later character is kept, so that the word never ends inside a
// character and its kept characters are the first ones. Four bytes are written at
// once, the character's and what follows it, into the word buffer's padding at worst.
template <bool kLimitRepeats>
[[gnu::always_inline]] inline void AddCharacter(WordCursor& word, const ScanRules& rules,
                                                const ReadCharacter& read, uint8_t classBits) {
  if constexpr (kLimitRepeats) {
    if (word.repeatCount > rules.maxRepeatsPlusOne) return;
  }
  const CharacterRules& characters = rules.characters;
  if ((classBits & characters.droppedIf) != 0 ||
      (classBits & characters.keptIf) != characters.keptIf) {
    return;
  }
  uint8_t* const into = word.bytes + word.keptBytes;
  size_t length = read.length;
  if (characters.upperCase || characters.lowerCase) {
    const uint32_t stored =
        characters.upperCase ? SimpleUpperCase(read.code) : SimpleLowerCase(read.code);
    // A capital may take more or fewer bytes than its small letter.
    const uint32_t packed = PackUtf8(stored, length);
    for (size_t byte = 0; byte < kMaxCharacterBytes; ++byte) {
      into[byte] = static_cast<uint8_t>(packed >> (8 * byte));
    }
  } else {
    std::memcpy(into, read.bytes, kMaxCharacterBytes);
  }
  if (word.keptBytes + static_cast<int64_t>(length) <= word.keptRoom) {
    word.keptBytes += static_cast<int64_t>(length);
  } else {
    word.keptRoom = word.keptBytes;
  }
  ++word.lengthPlusOne;
  if constexpr (kLimitRepeats) word.previousChar = read.code;
}

// The character that the end of the last block cut off, now that the next block's
// bytes are here: its held bytes and the first bytes of the block are decoded
// together, and what they turn out to be is handled. A block too short to tell is
// held along with them. Returns how many bytes of the block it took; `handled`: the
// bytes handled, held ones included, and `full` when the table filled.
template <bool kLimitRepeats>
size_t TakeHeldCharacter(WordCursor& word, const ScanRules& rules, ScanState& scanned,
                         const uint8_t* bytes, size_t length, int64_t& handled, bool& full) {
  const auto held = static_cast<size_t>(scanned.heldLength);
  const size_t added = std::min(length, kMaxCharacterBytes);
  uint8_t joined[2 * kMaxCharacterBytes] = {};
  std::memcpy(joined, scanned.heldBytes, held);
  std::memcpy(joined + held, bytes, added);
  scanned.heldLength = 0;
  // The progress text of a word that such a character ends is placed from the held
  // bytes' position.
  ScanRules joinedRules = rules;
  joinedRules.limits.blockStart = joined;
  joinedRules.limits.blockPosition = scanned.fileBytesRead;
  size_t at = 0;
  // Only the first can still be cut off; once it is invalid, the held bytes after it
  // are continuation bytes, each an invalid character of its own.
  while (at < held) {
    uint32_t code = 0;
    const size_t taken = DecodeUtf8(joined + at, held + added - at, code);
    if (taken == 0) {
      scanned.heldLength = static_cast<int64_t>(held + added - at);
      std::memcpy(scanned.heldBytes, joined + at, held + added - at);
      break;
    }
    at += taken;
    if (HandleCharacter<kLimitRepeats>(word, joinedRules, {code, joined + at - taken, taken},
                                       joined + at)) {
      full = true;
      break;
    }
  }
  handled = static_cast<int64_t>(at);
  if (scanned.heldLength != 0) return added;
  return at > held ? at - held : 0;
}

// ---- The block ---------------------------------------------------------------------
// Where the current word holds no byte yet, the whole-word step takes the words that
// end in the window of 16 bytes at `start`, each with its delimiter, and each is
// finished here as the byte rules finish theirs. Returns how far it got: to a word
// that runs past the window, one the step cannot take (left to the byte rules), or
// right after the word that filled the table (`full`). The step reads 16 bytes from
// each word it takes, so `start` is at most `lastWindow`, 16 bytes before the end.
template <bool kLimitRepeats, bool kUtf8>
[[gnu::always_inline]] inline const uint8_t* TakeWholeWords(WordCursor& word,
                                                            const ScanRules& rules,
                                                            const uint8_t* start,
                                                            const uint8_t* lastWindow, bool& full) {
  const WindowMarks marks = MarkWindow<kLimitRepeats, kUtf8>(start, rules.whole);
  const uint8_t* next = start;
  while (next <= lastWindow) {
    const auto at = static_cast<unsigned>(next - start);
    // Delimiters in a row end words of no byte: each counts, and that is all.
    const int delimiters = std::countr_zero(~(marks.ends >> at));
    if (delimiters > 0) {
      word.wordEnds += delimiters;
      if constexpr (kLimitRepeats) word.repeatCount = 0;
      next += delimiters;
      continue;
    }
    TakenWord taken{};
    bool runsPast = false;
    const size_t consumed = TakeWord<kLimitRepeats, kUtf8>(marks, at, next, rules.whole,
                                                           word.repeatCount, taken, runsPast);
    if (consumed == 0) break;
    next += consumed;
    word.lengthPlusOne = StoredPlusOne(taken.length);
    if constexpr (kUtf8) word.keptBytes = taken.length;
    full = FinishWord<kLimitRepeats, kUtf8>(word, rules.limits, &taken, next);
    if (full) break;
  }
  if constexpr (kLimitRepeats) {
    // The last byte accepted into a word, as read: the last byte taken that is neither
    // a delimiter nor dropped. Read off the marks once for the window, so that the loop
    // above does not carry it from word to word.
    const unsigned takenBytes = (1u << (next - start)) - 1;
    const unsigned accepted = takenBytes & ~(marks.ends | marks.dropped);
    if (accepted != 0) word.previousChar = start[31 - std::countl_zero(accepted)];
  }
  return next;
}

// Handles the bytes of a block in order, into the scan state, table and figures of
// `target`; stops right after the byte that filled the table. Returns the bytes
// handled; under --utf8 bytes held for the next block count as handled here, though
// the figures count them only once they are.
template <bool kLimitRepeats, bool kUtf8>
size_t ScanBlock(WordScan& target, const uint8_t* bytes, size_t length) {
  const ScanRules rules = MakeScanRules(target, bytes);
  ScanState& scanned = target.scan;
  WordCursor word = CursorOf(scanned);
  const uint8_t* next = bytes;
  const uint8_t* const end = bytes + length;
  // Under --utf8 the bytes held from the block before come first.
  const int64_t heldBefore = scanned.heldLength;
  if constexpr (kUtf8) {
    if (heldBefore != 0) {
      int64_t handled = 0;
      bool full = false;
      next += TakeHeldCharacter<kLimitRepeats>(word, rules, scanned, bytes, length, handled, full);
      if (full || scanned.heldLength != 0) {
        KeepCursor(word, target, handled);
        return static_cast<size_t>(next - bytes);
      }
    }
  }
  const bool wholeWords = rules.whole.enabled && length >= kWholeWordWindow;
  const uint8_t* const lastWindow = wholeWords ? end - kWholeWordWindow : bytes;
  while (next != end) {
    // Under --utf8 a word that begins with a byte of 128 or more is the character
    // rules' anyway: the whole-word step is not tried there.
    if (wholeWords && word.lengthPlusOne == StoredPlusOne(0) && next <= lastWindow &&
        (!kUtf8 || *next < 0x80)) {
      const uint8_t* const start = next;
      bool full = false;
      next = TakeWholeWords<kLimitRepeats, kUtf8>(word, rules, start, lastWindow, full);
      if (full) break;
      // A word that runs past the window may fit in a window of its own; a word that
      // does not, or that the step cannot take, goes byte by byte.
      if (next != start) continue;
    }
    if constexpr (kUtf8) {
      // Only bytes of 128 and up leave the byte rules.
      if (*next >= 0x80) {
        uint32_t code = 0;
        const size_t taken = DecodeUtf8(next, static_cast<size_t>(end - next), code);
        if (taken == 0) {
          // Cut off by the end of the block: held for the next one.
          scanned.heldLength = end - next;
          std::memcpy(scanned.heldBytes, next, static_cast<size_t>(end - next));
          break;
        }
        ReadCharacter read{code, next, taken};
        // Near the end of the block the four bytes that may be read are copied first.
        uint8_t last[kMaxCharacterBytes] = {};
        if (end - next < static_cast<std::ptrdiff_t>(kMaxCharacterBytes)) [[unlikely]] {
          std::memcpy(last, next, taken);
          read.bytes = last;
        }
        next += taken;
        if (HandleCharacter<kLimitRepeats>(word, rules, read, next)) break;
        continue;
      }
    }
    const uint8_t byte = *next++;
    if (HandleByte<kLimitRepeats, kUtf8>(word, rules, byte, next)) break;
  }
  // Bytes held at the end are handled, and counted, with the next block.
  const int64_t handled = heldBefore + (next - bytes);
  if (scanned.heldLength != 0) next = end;
  KeepCursor(word, target, handled);
  return static_cast<size_t>(next - bytes);
}

// Under --utf8, the bytes still held when a file ends can become no character: each
// is an invalid character of its own, and is handled as such.
template <bool kLimitRepeats>
void EndHeldCharacters(WordScan& target) {
  ScanState& scanned = target.scan;
  uint8_t held[2 * kMaxCharacterBytes] = {};
  const int64_t heldLength = scanned.heldLength;
  std::memcpy(held, scanned.heldBytes, static_cast<size_t>(heldLength));
  scanned.heldLength = 0;
  const ScanRules rules = MakeScanRules(target, held);
  WordCursor word = CursorOf(scanned);
  int64_t handled = 0;
  while (handled < heldLength) {
    const uint8_t* const read = held + handled++;
    if (HandleCharacter<kLimitRepeats>(word, rules, {kInvalidCharacter + *read, read, 1},
                                       held + handled)) {
      break;
    }
  }
  KeepCursor(word, target, handled);
}

}  // namespace

void ResetScanState(ScanState& scanned) {
  scanned = ScanState{};
  scanned.lengthPlusOne = StoredPlusOne(0);
  scanned.keptRoom = kMaxWordLength;
}

void ResetScanState() { ResetScanState(scan); }

void StartFileWords(ScanState& scanned) {
  scanned.lengthPlusOne = StoredPlusOne(0);
  scanned.repeatCount = 0;
  scanned.keptBytes = 0;
  scanned.keptRoom = kMaxWordLength;
  scanned.heldLength = 0;
}

void StartFileWords() { StartFileWords(scan); }

size_t ScanBytes(WordScan& target, const uint8_t* bytes, size_t length) {
  // The table may have filled on an earlier call: no byte is handled then.
  if (TableFull(target.words)) return 0;
  // Without -o the loop carries no repeat logic at all, and without --utf8 none of
  // the character rules: ICU is asked only when --utf8 is given.
  if (settings.utf8Words) {
    PrepareCharacterTables();
    return settings.limitRepeats ? ScanBlock<true, true>(target, bytes, length)
                                 : ScanBlock<false, true>(target, bytes, length);
  }
  return settings.limitRepeats ? ScanBlock<true, false>(target, bytes, length)
                               : ScanBlock<false, false>(target, bytes, length);
}

void EndFileWords(WordScan& target) {
  // A word that runs to the last byte of a file ends there as at a delimiter, but only
  // when it holds an accepted byte. Not after a full table: the scan stopped there,
  // the file did not end.
  if (target.scan.heldLength != 0 && !TableFull(target.words)) {
    // PrepareCharacterTables has run: bytes are held only under --utf8.
    if (settings.limitRepeats) {
      EndHeldCharacters<true>(target);
    } else {
      EndHeldCharacters<false>(target);
    }
  }
  target.scan.heldLength = 0;
  if (target.scan.lengthPlusOne == StoredPlusOne(0) || TableFull(target.words)) return;
  WordCursor word = CursorOf(target.scan);
  if (settings.utf8Words) {
    FinishWord<true, true>(word, MakeWordLimits(target, nullptr), nullptr, nullptr);
  } else {
    FinishWord<true, false>(word, MakeWordLimits(target, nullptr), nullptr, nullptr);
  }
  KeepCursor(word, target, 0);
}

namespace {

// The run's own scan adds to the figures in `state`: they are taken from there for a
// scan and given back after it.
ScanFigures RunFigures() { return {state.bytesProcessed, state.totalWords, state.longestWord, 0}; }

void KeepRunFigures(const ScanFigures& figures) {
  state.bytesProcessed = figures.bytesProcessed;
  state.totalWords = figures.totalWords;
  state.longestWord = figures.longestWord;
}

}  // namespace

size_t ScanBytes(const uint8_t* bytes, size_t length) {
  ScanFigures figures = RunFigures();
  WordScan target{scan,    table, figures, settings.consoleProgress, settings.checkDuplicates,
                  nullptr, 0};
  const size_t handled = ScanBytes(target, bytes, length);
  KeepRunFigures(figures);
  return handled;
}

void EndFileWords() {
  ScanFigures figures = RunFigures();
  WordScan target{scan,    table, figures, settings.consoleProgress, settings.checkDuplicates,
                  nullptr, 0};
  EndFileWords(target);
  KeepRunFigures(figures);
}

void WriteFileStart(std::string_view name, const WordTable& words) {
  // The first line end also ends the last progress text of the file before, which
  // stays visible above the name. The name line and the start-of-file text go out in
  // one write: over thousands of small files the system calls are what costs.
  std::string start = "\r\nNow extracting from file -> " + PrintableText(name) + "\r\n";
  // The slot the next word will take, not the words stored so far.
  if (settings.consoleProgress) start += ProgressText("0.0", words.nextIndex);
  ConsoleWrite(start);
}

void WriteFileEnd(const WordTable& words) {
  if (settings.consoleProgress) WriteProgress("100.0", WordCount(words));
}

void WriteTableFull() {
  ConsoleWrite("\r\n");
  ConsoleLine("Array Full - Couldn't parse the whole filemask.");
}

namespace {

// A whole file, read on to its end whatever its size was at opening.
SpanEnd ReadWholeFile(WordScan& target, InputFile& file, const FileSpan& span, uint8_t* buffer,
                      size_t capacity) {
  while (!TableFull(target.words)) {
    size_t got = 0;
    if (!ReadInputBlock(file, buffer, capacity, got)) return SpanEnd::kReadFailed;
    if (got == 0) break;
    if (file.position > span.mostBytes) return SpanEnd::kTooLong;
    // A table over its memory budget goes to disk, and the scan goes on where it
    // stopped; so the file's last word never meets a table that is over it.
    size_t done = 0;
    do {
      done += ScanBytes(target, buffer + done, got - done);
    } while (SpillWhenOverBudget(target.words) && done < got);
  }
  return SpanEnd::kRead;
}

// A part of a file, each of its bytes read where it lies.
SpanEnd ReadFileSpan(WordScan& target, const InputFile& file, const FileSpan& span, uint8_t* buffer,
                     size_t capacity) {
  for (int64_t at = span.start; at < span.end && !TableFull(target.words);) {
    const auto wanted = static_cast<size_t>(std::min<int64_t>(capacity, span.end - at));
    size_t got = 0;
    if (!ReadInputAt(file, at, buffer, wanted, got)) return SpanEnd::kReadFailed;
    if (got != wanted) return SpanEnd::kCutShort;
    ScanBytes(target, buffer, got);
    at += static_cast<int64_t>(got);
  }
  return SpanEnd::kRead;
}

}  // namespace

SpanEnd ScanOpenFile(WordScan& target, InputFile& file, const FileSpan& span, uint8_t* buffer,
                     size_t capacity) {
  StartFileWords(target.scan);
  target.scan.fileBytesRead = 0;
  target.scan.fileSize = file.readToEnd ? kSizeUnknown : file.size;
  const SpanEnd end = span.wholeFile ? ReadWholeFile(target, file, span, buffer, capacity)
                                     : ReadFileSpan(target, file, span, buffer, capacity);
  // A file that could not be read to its end ends where the reading stopped.
  if (span.wholeFile || span.end == file.size) EndFileWords(target);
  SpillWhenOverBudget(target.words);
  return end;
}

std::string ProgressPercent(int64_t bytesRead, int64_t size) {
  // A file read to its end has no size to measure by until it has ended.
  if (size == kSizeUnknown) return "0.0";
  // An empty file has nothing left to read.
  if (size <= 0) return "100.0";
  // Tenths of a percent, an exact half rounded up, in integers: no representation
  // error can turn 28.75 into 28.7.
  const int64_t tenths = (2000 * bytesRead + size) / (2 * size);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace qlmr
