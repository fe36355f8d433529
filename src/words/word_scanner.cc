// The word scanner: reads one input file, byte by byte in file order, into words,
// stores the accepted ones in the word table and shows its progress.
#include "words/word_scanner.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <string>

#include "host/host.h"
#include "run/run_settings.h"
#include "run/zero_pad.h"
#include "words/word_table.h"

namespace qlmr {

ScanState scan;

namespace {

// Files are read in large blocks into this one buffer; the bytes are still handled
// one at a time.
constexpr size_t kReadBlockSize = 256 * 1024;
uint8_t readBuffer[kReadBlockSize];

// What the settings make of each byte value, worked out once before the bytes are
// handled, so that the loop asks three small tables instead of five settings.
struct ByteClasses {
  // A byte joins the word only while the word's length plus one is below its room:
  // 0 for a delimiter (below 33, or punctuation under -p), which ends any word; for
  // every other byte the bound past which the loop must look closer (the cut of -t,
  // or the 255 bytes that are kept).
  std::array<uint16_t, 256> room;
  std::array<uint8_t, 256> kept;    // 1: goes into the word; 0: -n or -g leaves it out
  std::array<uint8_t, 256> stored;  // as it goes into the word (a-z become A-Z under -i)
};

ByteClasses MakeByteClasses(int64_t room) {
  ByteClasses classes{};
  for (int code = 0; code < 256; ++code) {
    const bool delimiter = code < 33 || (settings.cutAtPunctuation && settings.punctuation[code]);
    classes.room[code] = delimiter ? 0 : static_cast<uint16_t>(room);
    classes.kept[code] = !(settings.ignoreNumbers && DigitSet[code]) &&
                         !(settings.ignoreNonAlphanumeric && NonAlphanumericSet[code]);
    classes.stored[code] = static_cast<uint8_t>(code);
    if (settings.ignoreCase && code >= 'a' && code <= 'z') {
      classes.stored[code] = static_cast<uint8_t>(code - 'a' + 'A');
    }
  }
  return classes;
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

// The bytes of the current word that are kept: the first 255 of those accepted.
size_t KeptBytes(int64_t lengthPlusOne) {
  return static_cast<size_t>(std::min<int64_t>(lengthPlusOne - 1, kMaxWordLength));
}

// Writes the eight bytes of `value`, byte k from bits 8k to 8k + 7. A word taken whole
// goes into the word buffer only when it is stored.
void StoreBytes(uint8_t* bytes, uint64_t value) {
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(value >> (8 * k));
}

// A finished word that passed the length limits, holds at least one byte and is not
// yet stored (or -d is off): the store and its progress text. True when the table is
// now full. `word` is the scanner's word buffer; a word taken whole (`whole`) is given
// by `low` and `high` and written into the buffer first.
bool StoreFinishedWord(uint8_t* word, size_t length, int64_t fileBytesRead, bool whole,
                       uint64_t low, uint64_t high) {
  if (whole) {
    StoreBytes(word, low);
    StoreBytes(word + 8, high);
  }
  StoreWord(word, length);
  if (!settings.quiet) {
    WriteProgress(ProgressPercent(fileBytesRead, scan.fileSize), WordCount());
  }
  return TableFull();
}

// ---- Whole words at once -----------------------------------------------------------
// Most words are short and plain. For a word that starts a window of 16 bytes and
// ends inside it, with no cut and no repeat past the limit, the rules give the same as
// handling its bytes one at a time, and the loop takes the word and its delimiter in
// one step, with a few vector operations on the window and no jump per byte. The
// bytes that -n or -g drop are left out of the word as appending only the others
// would; they never equal a kept byte, so they count no repeat. Anything else is left
// to the byte-by-byte rules. The filters are masks here, not branches, so that every
// combination of -i, -n and -g costs about the same. On a machine without SSE2 every
// byte takes the byte-by-byte way.

// What the settings ask of the whole-word step, worked out with the byte classes.
struct WholeWordRules {
  bool enabled;                        // off without SSE2, or when -p names many bytes
  int punctuationCount;                // the bytes of 33 and up that -p makes delimiters
  std::array<uint8_t, 4> punctuation;  // those bytes
  int64_t cutAt;                       // the -t cut, or a bound never reached
  int64_t maxRepeats;                  // the -o limit, as stored
  uint8_t dropDigits;                  // 0xFF under -n, else 0
  uint8_t dropNonAlphanumeric;         // 0xFF under -g, else 0
  uint8_t smallToCapital;              // 0x20 under -i, else 0
};

struct WholeWord {
  bool taken;       // the word and its delimiter can be taken at once
  bool pastWindow;  // not taken because the word runs past the window
  size_t consumed;  // the bytes taken: the word's, then its delimiter
  size_t length;    // the bytes that go into the word, 0 to 15
  uint64_t low;     // bytes 0 to 7 as they go into the word, byte k in bits 8k to 8k + 7
  uint64_t high;    // bytes 8 to 15 likewise; those past the word's length mean nothing
};

// What the bytes of a window of 16 are, one bit per byte, byte k in bit k. Worked out
// once for all the words that end in the window.
struct WindowMarks {
  unsigned ends;     // delimiters
  unsigned dropped;  // bytes that -n or -g leave out
  unsigned repeats;  // word bytes equal to the byte before them
};

#if defined(__SSE2__) && defined(__x86_64__)
constexpr bool kWholeWordsAvailable = true;

// The bits set in a 16-bit mask.
int MarkedBits(unsigned bits) {
  static constexpr std::array<uint8_t, 256> kCounts = [] {
    std::array<uint8_t, 256> counts{};
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (unsigned bit = byte; bit != 0; bit &= bit - 1) ++counts[byte];
    }
    return counts;
  }();
  return kCounts[bits & 0xFF] + kCounts[(bits >> 8) & 0xFF];
}

__m128i Bytes16(int byte) { return _mm_set1_epi8(static_cast<char>(byte)); }

// The bytes from `low` to `low + span`.
__m128i InRange(__m128i bytes, int low, int span) {
  const __m128i offset = _mm_sub_epi8(bytes, Bytes16(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, Bytes16(span)), offset);
}

template <bool kLimitRepeats>
[[gnu::always_inline]] inline WindowMarks MarkWindow(const uint8_t* start,
                                                     const WholeWordRules& rules) {
  const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
  __m128i delimiters = _mm_cmpeq_epi8(_mm_max_epu8(window, Bytes16(32)), Bytes16(32));
  for (int member = 0; member < rules.punctuationCount; ++member) {
    delimiters =
        _mm_or_si128(delimiters, _mm_cmpeq_epi8(window, Bytes16(rules.punctuation[member])));
  }
  // -g keeps letters of either case, digits and byte 255; -n drops the digits.
  const __m128i digits = InRange(window, '0', 9);
  const __m128i alphanumeric =
      _mm_or_si128(_mm_or_si128(InRange(_mm_or_si128(window, Bytes16(0x20)), 'a', 25), digits),
                   _mm_cmpeq_epi8(window, Bytes16(0xFF)));
  const __m128i dropped =
      _mm_or_si128(_mm_and_si128(digits, Bytes16(rules.dropDigits)),
                   _mm_andnot_si128(alphanumeric, Bytes16(rules.dropNonAlphanumeric)));
  WindowMarks marks{static_cast<unsigned>(_mm_movemask_epi8(delimiters)),
                    static_cast<unsigned>(_mm_movemask_epi8(dropped)), 0};
  if constexpr (kLimitRepeats) {
    // Only repeats among bytes that go into words matter.
    const __m128i before = _mm_slli_si128(window, 1);
    marks.repeats = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(window, before))) &
                    ~(marks.ends | marks.dropped);
  }
  return marks;
}

// The byte `byte` (0 to 15) of a word held in two numbers.
uint8_t ByteOfWord(uint64_t low, uint64_t high, size_t byte) {
  return static_cast<uint8_t>((byte < 8 ? low : high) >> (8 * (byte % 8)));
}

// Closes the kept bytes of a word (held in `low` and `high`) up over the dropped
// bytes marked in `closedUp`, as appending only the kept bytes would, the highest
// first so that the places of the lower ones stay. Under -o counts the repeats of the
// closed-up word as the whole-word step does; false when they could pass the limit.
bool CloseUp(uint64_t& low, uint64_t& high, unsigned closedUp, size_t length,
             const WholeWordRules& rules, int64_t repeatCount, bool limitRepeats) {
  while (closedUp != 0) {
    const int byte = 31 - std::countl_zero(closedUp);
    closedUp &= ~(1u << byte);
    if (byte < 8) {
      const uint64_t below = (uint64_t{1} << (8 * byte)) - 1;
      low = (low & below) | ((low >> 8) & ~below) | (high << 56);
      high >>= 8;
    } else {
      const uint64_t below = (uint64_t{1} << (8 * (byte - 8))) - 1;
      high = (high & below) | ((high >> 8) & ~below);
    }
  }
  if (!limitRepeats) return true;
  int64_t repeats = 0;
  for (size_t byte = 1; byte < length; ++byte) {
    repeats += ByteOfWord(low, high, byte) == ByteOfWord(low, high, byte - 1);
  }
  return repeatCount + 1 + repeats <= rules.maxRepeats;
}

// The word that starts at byte `at` of the window marked by `marks` (`word` points at
// it), the current word holding no byte yet. Reads 16 bytes from `word`.
template <bool kLimitRepeats>
[[gnu::always_inline]] inline WholeWord TakeWord(const WindowMarks& marks, unsigned at,
                                                 const uint8_t* word, const WholeWordRules& rules,
                                                 int64_t repeatCount) {
  const unsigned ends = marks.ends >> at;
  // A word that runs past the window.
  if (ends == 0) {
    WholeWord past{};
    past.pastWindow = true;
    return past;
  }
  const unsigned inWord = (ends & (0u - ends)) - 1;
  unsigned kept = inWord;
  int64_t length = std::countr_zero(inWord + 1);
  unsigned closedUp = 0;    // dropped bytes with a kept byte after them
  bool dropsAtEnd = false;  // dropped bytes after the last kept one
  const unsigned dropped = (marks.dropped >> at) & inWord;
  if (dropped != 0) {
    kept = inWord & ~dropped;
    const unsigned upToLastKept = kept == 0 ? 0 : (2u << (31 - std::countl_zero(kept))) - 1;
    closedUp = dropped & upToLastKept;
    dropsAtEnd = (dropped & ~upToLastKept) != 0;
    length = MarkedBits(kept);
  }
  // A cut before the delimiter. A cut at the delimiter ends the word there just the
  // same, but a cut at a dropped byte would consume it and start a new word.
  if (length + 1 > rules.cutAt || (dropsAtEnd && length + 1 == rules.cutAt)) return {};
  if constexpr (kLimitRepeats) {
    // With no byte dropped before it, each kept byte after the first has the one
    // before it as the last accepted byte. The first may repeat the byte accepted
    // before the word: it is counted as if it did, and a word that could then go past
    // the limit is left to the byte-by-byte rules, which know. (A word's first byte
    // is never marked: a byte equal to the delimiter before it is a delimiter too, and
    // the word is empty.) A word with bytes closed up is counted once it is.
    if (closedUp == 0 &&
        repeatCount + 1 + MarkedBits((marks.repeats >> at) & kept) > rules.maxRepeats) {
      return {};
    }
  }
  __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
  // Small letters lose the bit that tells them from their capitals.
  stored =
      _mm_sub_epi8(stored, _mm_and_si128(InRange(stored, 'a', 25), Bytes16(rules.smallToCapital)));
  auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(stored));
  auto high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(stored, stored)));
  if (closedUp != 0) [[unlikely]] {
    if (!CloseUp(low, high, closedUp, static_cast<size_t>(length), rules, repeatCount,
                 kLimitRepeats)) {
      return {};
    }
  }
  return {true, false, static_cast<size_t>(std::countr_zero(ends)) + 1, static_cast<size_t>(length),
          low,  high};
}
#else
constexpr bool kWholeWordsAvailable = false;

template <bool kLimitRepeats>
WindowMarks MarkWindow(const uint8_t*, const WholeWordRules&) {
  return {};
}

template <bool kLimitRepeats>
WholeWord TakeWord(const WindowMarks&, unsigned, const uint8_t*, const WholeWordRules&, int64_t) {
  return {};
}
#endif

WholeWordRules MakeWholeWordRules(int64_t cutAt) {
  WholeWordRules rules{};
  rules.enabled = kWholeWordsAvailable;
  if (settings.cutAtPunctuation) {
    for (int code = 33; code < 256; ++code) {
      if (!settings.punctuation[code]) continue;
      if (rules.punctuationCount == static_cast<int>(rules.punctuation.size())) {
        rules.enabled = false;
        break;
      }
      rules.punctuation[rules.punctuationCount++] = static_cast<uint8_t>(code);
    }
  }
  rules.cutAt = cutAt;
  rules.maxRepeats = settings.maxRepeats;
  rules.dropDigits = settings.ignoreNumbers ? 0xFF : 0;
  rules.dropNonAlphanumeric = settings.ignoreNonAlphanumeric ? 0xFF : 0;
  rules.smallToCapital = settings.ignoreCase ? 0x20 : 0;
  return rules;
}

// ---- The loop ----------------------------------------------------------------------
// The loop over a block. Everything the loop changes per byte lives in locals and
// goes back to `scan` and `state` once, at the end of the block, so that the bytes
// stored into the word cannot make the compiler reload it. For a byte inside a word
// the loop makes one test, against the byte's room; the filters are applied by
// arithmetic, so a dropped byte costs no mispredicted jump. The repeat limit is a
// template parameter: without -o the loop carries no repeat logic at all.
template <bool kLimitRepeats>
size_t ScanBlock(const uint8_t* bytes, size_t length) {
  // The cut under -t and the upper limit under -l as plain bounds; a bound that does
  // not apply can never be reached.
  constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  const int64_t cutAt = settings.truncateWords ? settings.lengthLimit : kNever;
  const int64_t longestAllowed = settings.useMaxLength ? settings.lengthLimit : kNever;
  const int64_t maxRepeats = settings.maxRepeats;
  // Past the cut, or past the 255 bytes kept, a byte needs a closer look.
  const int64_t room = cutAt >= 1 && cutAt <= kMaxWordLength + 1 ? cutAt : kMaxWordLength + 1;
  const ByteClasses classes = MakeByteClasses(room);
  const WholeWordRules rules = MakeWholeWordRules(cutAt);
  // A finished word is offered to the table when its length plus one lies between
  // these two. A word with no byte (length plus one of 1) is never offered, and its
  // length cannot raise longestWord.
  const int64_t shortestOffered = std::max<int64_t>(settings.minLength, 2);
  const bool checkDuplicates = settings.checkDuplicates;

  uint8_t* const word = scan.currentWord;
  int64_t lengthPlusOne = scan.lengthPlusOne;
  int64_t repeatCount = scan.repeatCount;
  uint8_t previousChar = scan.previousChar;
  int64_t wordEnds = 0;
  int64_t longestWord = state.longestWord;

  const uint8_t* next = bytes;
  const uint8_t* const end = bytes + length;
  // The whole-word step reads 16 bytes from each word it takes, so it stops 16 bytes
  // before the end of the block.
  const bool wholeWords = rules.enabled && length >= 16;
  const uint8_t* const lastWindow = wholeWords ? end - 16 : bytes;
  const uint8_t* byteByByte = nullptr;  // a word start that the whole-word step refused
  // Under -o, the window whose bytes `acceptedBytes` marks as accepted last, until
  // previousChar is taken from it.
  const uint8_t* acceptedWindow = nullptr;
  unsigned acceptedBytes = 0;

  // Ending a word, at the delimiter just handled. Every delimiter counts, also where
  // no word was collected, so CR LF counts two. A word outside the length limits is
  // dropped without touching longestWord; the counted length can exceed the 255 bytes
  // kept, and words refused as duplicates count too. True when the table is full.
  // A word taken whole (`whole`) is given by `low` and `high`; any other lies in the
  // word buffer.
  auto endWord = [&](bool whole, uint64_t low, uint64_t high) {
    ++wordEnds;
    repeatCount = 0;
    bool full = false;
    if (lengthPlusOne >= shortestOffered && lengthPlusOne <= longestAllowed) {
      longestWord = std::max(longestWord, lengthPlusOne - 1);
      const size_t kept = KeptBytes(lengthPlusOne);
      const bool stored = checkDuplicates && (whole ? ContainsShortWord(low, high, kept)
                                                    : ContainsPaddedWord(word, kept));
      if (!stored) {
        full = StoreFinishedWord(word, kept, scan.fileBytesRead + (next - bytes), whole, low, high);
      }
    }
    lengthPlusOne = 1;
    return full;
  };

  while (next != end) {
    if (wholeWords && lengthPlusOne == 1 && next <= lastWindow && next != byteByByte) {
      // The words that end in the window from here, each with its delimiter at once.
      const uint8_t* const start = next;
      const WindowMarks marks = MarkWindow<kLimitRepeats>(start, rules);
      bool full = false;
      while (next <= lastWindow) {
        const auto at = static_cast<unsigned>(next - start);
        // Delimiters in a row end words of no byte: each counts, and that is all.
        const int delimiters = std::countr_zero(~(marks.ends >> at));
        if (delimiters > 0) {
          wordEnds += delimiters;
          repeatCount = 0;
          next += delimiters;
          continue;
        }
        const WholeWord whole = TakeWord<kLimitRepeats>(marks, at, next, rules, repeatCount);
        if (!whole.taken) {
          // A word that ends in the window but cannot be taken whole is no better off
          // in a window of its own: its bytes go one at a time.
          if (!whole.pastWindow) byteByByte = next;
          break;
        }
        lengthPlusOne = static_cast<int64_t>(whole.length) + 1;
        next += whole.consumed;
        // A full table stops the scan right after the byte that filled it.
        full = endWord(true, whole.low, whole.high);
        if (full) break;
      }
      if constexpr (kLimitRepeats) {
        // The last byte accepted, as read, is the last word byte taken that no filter
        // dropped; it is looked up only when the bytes go one at a time again.
        const unsigned accepted = ((1u << (next - start)) - 1) & ~(marks.ends | marks.dropped);
        acceptedWindow = accepted != 0 ? start : acceptedWindow;
        acceptedBytes = accepted != 0 ? accepted : acceptedBytes;
      }
      if (full) break;
      if (next != start) continue;
    }

    if constexpr (kLimitRepeats) {
      if (acceptedWindow != nullptr) {
        previousChar = acceptedWindow[31 - std::countl_zero(acceptedBytes)];
        acceptedWindow = nullptr;
      }
    }

    // Handling one byte.
    const uint8_t byte = *next++;
    // The repeat is counted before the byte is classified, so bytes that a filter
    // drops count too (a delimiter's count is reset with the word at once).
    if constexpr (kLimitRepeats) {
      if (byte == previousChar) ++repeatCount;
    }
    const int64_t byteRoom = classes.room[byte];
    bool longWord = false;
    if (lengthPlusOne >= byteRoom) [[unlikely]] {
      // A delimiter, or a word at its cut: a word that already holds the truncation
      // length ends at whatever byte comes next; that byte is consumed as the
      // delimiter and belongs to neither piece.
      if (byteRoom == 0 || lengthPlusOne == cutAt) {
        if (endWord(false, 0, 0)) break;
        continue;
      }
      // Otherwise the word may already hold the 255 bytes that are kept.
      longWord = lengthPlusOne > kMaxWordLength;
    }

    // Adding a byte. Under -o, once the repeat count is past the limit every further
    // byte of the word is dropped, repeated or not: the count is not reset by a
    // different byte, only at the word's end.
    if constexpr (kLimitRepeats) {
      if (repeatCount > maxRepeats) continue;
    }
    // A filter (-n, -g) leaves the byte out: it is written, but not counted. Bytes
    // past the 255th count in the word's length only.
    if (!longWord) word[lengthPlusOne - 1] = classes.stored[byte];
    lengthPlusOne += classes.kept[byte];
    // The byte as read, not its capital: under -i "aA" is no repeat. A byte left out
    // does not change it.
    if constexpr (kLimitRepeats) previousChar = classes.kept[byte] ? byte : previousChar;
  }

  if constexpr (kLimitRepeats) {
    if (acceptedWindow != nullptr) {
      previousChar = acceptedWindow[31 - std::countl_zero(acceptedBytes)];
    }
  }
  const int64_t handled = next - bytes;
  scan.lengthPlusOne = lengthPlusOne;
  scan.repeatCount = repeatCount;
  scan.previousChar = previousChar;
  scan.fileBytesRead += handled;
  state.bytesProcessed += handled;
  state.totalWords += wordEnds;
  state.longestWord = longestWord;
  return static_cast<size_t>(handled);
}

void ReportUnreadable() {
  ReportError("cannot read " + state.inputPath + ": " + HostErrorText());
  state.inputUnreadable = true;
}

// Reads the open file block by block into the scanner until its end, a failed read,
// or a full table.
void ScanInputFile(InputFile& file) {
  while (!TableFull()) {
    size_t got = 0;
    if (!ReadInputBlock(file, readBuffer, kReadBlockSize, got)) {
      ReportUnreadable();
      return;
    }
    if (got == 0) return;
    ScanBytes(readBuffer, got);
  }
}

}  // namespace

void ResetScanState() {
  scan = ScanState{};
  scan.lengthPlusOne = 1;
}

void StartFileWords() {
  scan.lengthPlusOne = 1;
  scan.repeatCount = 0;
}

size_t ScanBytes(const uint8_t* bytes, size_t length) {
  // The table may have filled on an earlier call: no byte is handled then.
  if (TableFull()) return 0;
  return settings.limitRepeats ? ScanBlock<true>(bytes, length) : ScanBlock<false>(bytes, length);
}

void EndFileWords() {
  // A word that runs to the last byte of a file ends there as at a delimiter, with
  // the same count, limits, duplicate test and store. Not after a full table: the
  // scan stopped there, the file did not end.
  if (scan.lengthPlusOne <= 1 || TableFull()) return;
  ++state.totalWords;
  scan.repeatCount = 0;
  const bool fitsLimits = scan.lengthPlusOne >= settings.minLength &&
                          (!settings.useMaxLength || scan.lengthPlusOne <= settings.lengthLimit);
  if (fitsLimits) {
    if (scan.lengthPlusOne - 1 > state.longestWord) state.longestWord = scan.lengthPlusOne - 1;
    const size_t kept = KeptBytes(scan.lengthPlusOne);
    if (!settings.checkDuplicates || !ContainsPaddedWord(scan.currentWord, kept)) {
      StoreFinishedWord(scan.currentWord, kept, scan.fileBytesRead, false, 0, 0);
    }
  }
  scan.lengthPlusOne = 1;
}

void ScanFile() {
  if (!state.moreFiles) return;
  StartFileWords();

  // The first line end also ends the last progress text of the file before, which
  // stays visible above the name. The name line and the start-of-file text go out in
  // one write: over thousands of small files the system calls are what costs.
  std::string start = "\r\nNow extracting from file -> " + state.inputName + "\r\n";
  // The slot the next word will take, not the words stored so far.
  if (!settings.quiet) start += ProgressText("0.0", table.nextIndex);
  ConsoleWrite(start);

  scan.fileBytesRead = 0;
  scan.fileSize = 0;
  InputFile file;
  const bool opened = settings.readStandardInput
                          ? OpenStandardInput(file)
                          : OpenInputFileAt(file, state.inputDirectory, state.inputEntry);
  if (opened) {
    scan.fileSize = file.readToEnd ? kSizeUnknown : file.size;
    ScanInputFile(file);
    CloseInputFile(file);
  } else {
    ReportUnreadable();
  }
  // A file that could not be read to its end ends where the reading stopped.
  EndFileWords();

  // Written also when a full table stopped the scan early.
  if (!settings.quiet) WriteProgress("100.0", WordCount());
  if (TableFull()) {
    ConsoleWrite("\r\n");
    ConsoleLine("Array Full - Couldn't parse the whole filemask.");
    ReportTableFull(table, state.inputName);
    state.moreFiles = false;
  }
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
