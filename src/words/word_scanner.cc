// The word scanner: reads one input file, byte by byte in file order, into words,
// stores the accepted ones in the word table and shows its progress.
#include "words/word_scanner.h"

#include <algorithm>
#include <array>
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
void WriteProgress(std::string_view percent, int64_t words) {
  std::string text(percent);
  text += "% - ";
  text += ZeroPad(words, 5);
  text += '\r';
  ConsoleWrite(text);
}

// A finished word that passed the length limits and holds at least one byte: the
// duplicate test, the store and its progress text. True when the table is now full.
// `word` is the scanner's padded word buffer.
bool OfferWord(const uint8_t* word, size_t length, int64_t fileBytesRead) {
  if (settings.checkDuplicates && ContainsPaddedWord(word, length)) return false;
  StoreWord(word, length);
  if (!settings.quiet) {
    WriteProgress(ProgressPercent(fileBytesRead, scan.fileSize), WordCount());
  }
  return TableFull();
}

// The bytes of the current word that are kept: the first 255 of those accepted.
size_t KeptBytes(int64_t lengthPlusOne) {
  return static_cast<size_t>(std::min<int64_t>(lengthPlusOne - 1, kMaxWordLength));
}

// The loop over a block. Everything the loop changes per byte lives in locals and
// goes back to `scan` and `state` once, at the end of the block, so that the bytes
// stored into the word cannot make the compiler reload it. For a byte inside a word
// the loop makes one test, against the byte's room; the filters are applied by
// arithmetic, so a dropped byte costs no mispredicted jump. The repeat limit and the
// byte filters are template parameters: without -o the loop carries no repeat logic,
// and without -i, -n and -g every byte goes into the word as read.
template <bool kLimitRepeats, bool kFilterBytes>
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
  // A finished word is offered to the table when its length plus one lies between
  // these two. A word with no byte (length plus one of 1) is never offered, and its
  // length cannot raise longestWord.
  const int64_t shortestOffered = std::max<int64_t>(settings.minLength, 2);

  uint8_t* const word = scan.currentWord;
  int64_t lengthPlusOne = scan.lengthPlusOne;
  int64_t repeatCount = scan.repeatCount;
  uint8_t previousChar = scan.previousChar;
  int64_t wordEnds = 0;
  int64_t longestWord = state.longestWord;

  const uint8_t* next = bytes;
  const uint8_t* const end = bytes + length;
  while (next != end) {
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
        // Ending a word. Every delimiter counts, also where no word was collected,
        // so CR LF counts two. A word outside the length limits is dropped without
        // touching longestWord; the counted length can exceed the 255 bytes kept,
        // and words refused as duplicates count too.
        ++wordEnds;
        repeatCount = 0;
        bool full = false;
        if (lengthPlusOne >= shortestOffered && lengthPlusOne <= longestAllowed) {
          longestWord = std::max(longestWord, lengthPlusOne - 1);
          full = OfferWord(word, KeptBytes(lengthPlusOne), scan.fileBytesRead + (next - bytes));
        }
        lengthPlusOne = 1;
        // A full table stops the scan right after the byte that filled it.
        if (full) break;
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
    if constexpr (kFilterBytes) {
      if (!longWord) word[lengthPlusOne - 1] = classes.stored[byte];
      lengthPlusOne += classes.kept[byte];
    } else {
      if (!longWord) word[lengthPlusOne - 1] = byte;
      ++lengthPlusOne;
    }
    // The byte as read, not its capital: under -i "aA" is no repeat. A byte left out
    // does not change it.
    if constexpr (kLimitRepeats) previousChar = classes.kept[byte] ? byte : previousChar;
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
  const bool filterBytes =
      settings.ignoreCase || settings.ignoreNumbers || settings.ignoreNonAlphanumeric;
  if (settings.limitRepeats) {
    return filterBytes ? ScanBlock<true, true>(bytes, length)
                       : ScanBlock<true, false>(bytes, length);
  }
  return filterBytes ? ScanBlock<false, true>(bytes, length)
                     : ScanBlock<false, false>(bytes, length);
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
    OfferWord(scan.currentWord, KeptBytes(scan.lengthPlusOne), scan.fileBytesRead);
  }
  scan.lengthPlusOne = 1;
}

void ScanFile() {
  if (!state.moreFiles) return;
  StartFileWords();

  // The first line end also ends the last progress text of the file before, which
  // stays visible above the name.
  ConsoleWrite("\r\n");
  ConsoleLine("Now extracting from file -> " + settings.inputMask);
  // The slot the next word will take, not the words stored so far.
  if (!settings.quiet) WriteProgress("0.0", table.nextIndex);

  scan.fileBytesRead = 0;
  scan.fileSize = 0;
  InputFile file;
  if (OpenInputFile(file, state.inputPath)) {
    scan.fileSize = file.size;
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
    state.moreFiles = false;
  }
}

std::string ProgressPercent(int64_t bytesRead, int64_t size) {
  // An empty file has nothing left to read.
  if (size <= 0) return "100.0";
  // Tenths of a percent, an exact half rounded up, in integers: no representation
  // error can turn 28.75 into 28.7.
  const int64_t tenths = (2000 * bytesRead + size) / (2 * size);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace qlmr
