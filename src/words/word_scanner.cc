// The word scanner: reads one input file, byte by byte in file order, into words,
// stores the accepted ones in the word table and shows its progress.
#include "words/word_scanner.h"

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
constexpr size_t kReadBlockSize = 32 * 1024;
uint8_t readBuffer[kReadBlockSize];

// What the settings make of one byte value, worked out once before the bytes are
// handled so that the loop asks one table instead of five settings.
enum ByteKind : uint8_t {
  kWordByte,   // offered to the word
  kDropped,    // offered to the word, then left out by a filter
  kDelimiter,  // ends the word
};

struct ByteClass {
  ByteKind kind;
  uint8_t stored;  // the byte as it goes into the word (a to z become A to Z under -i)
};

using ByteClassTable = std::array<ByteClass, 256>;

ByteClassTable MakeByteClasses() {
  ByteClassTable classes{};
  for (int code = 0; code < 256; ++code) {
    ByteClass& byteClass = classes[code];
    byteClass.stored = static_cast<uint8_t>(code);
    if (settings.ignoreCase && code >= 'a' && code <= 'z') {
      byteClass.stored = static_cast<uint8_t>(code - 'a' + 'A');
    }
    if (code < 33 || (settings.cutAtPunctuation && settings.punctuation[code])) {
      byteClass.kind = kDelimiter;
    } else if ((settings.ignoreNumbers && DigitSet[code]) ||
               (settings.ignoreNonAlphanumeric && NonAlphanumericSet[code])) {
      byteClass.kind = kDropped;
    } else {
      byteClass.kind = kWordByte;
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
bool OfferWord(const uint8_t* word, size_t length, int64_t fileBytesRead) {
  if (settings.checkDuplicates && ContainsWord(word, length)) return false;
  StoreWord(word, length);
  if (!settings.quiet) {
    WriteProgress(ProgressPercent(fileBytesRead, scan.fileSize), WordCount());
  }
  return TableFull();
}

// The loop over a block. Everything the loop changes per byte lives in locals and
// goes back to `scan` and `state` once, at the end of the block, so that the bytes
// stored into the word cannot make the compiler reload it. The repeat limit is a
// template parameter: without -o the loop carries no repeat logic at all.
template <bool kLimitRepeats>
size_t ScanBlock(const uint8_t* bytes, size_t length) {
  const ByteClassTable classes = MakeByteClasses();
  // The cut under -t and the upper limit under -l as plain bounds; a bound that does
  // not apply can never be reached.
  constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  const int64_t cutAt = settings.truncateWords ? settings.lengthLimit : kNever;
  const int64_t longestAllowed = settings.useMaxLength ? settings.lengthLimit : kNever;
  const int64_t minLength = settings.minLength;
  const int64_t maxRepeats = settings.maxRepeats;

  uint8_t* const word = scan.currentWord;
  size_t wordBytes = scan.wordBytes;
  int64_t lengthPlusOne = scan.lengthPlusOne;
  int64_t repeatCount = scan.repeatCount;
  uint8_t previousChar = scan.previousChar;
  int64_t wordEnds = 0;
  int64_t longestWord = state.longestWord;

  size_t handled = 0;
  while (handled < length) {
    // Handling one byte.
    const uint8_t byte = bytes[handled++];
    // The repeat is counted before the byte is classified, so bytes that a filter
    // drops count too (a delimiter's count is reset with the word at once).
    if constexpr (kLimitRepeats) {
      if (byte == previousChar) ++repeatCount;
    }
    const ByteClass byteClass = classes[byte];
    // A word that already holds the truncation length ends at whatever byte comes
    // next; that byte is consumed as the delimiter and belongs to neither piece.
    if (byteClass.kind == kDelimiter || lengthPlusOne == cutAt) {
      // Ending a word. Every delimiter counts, also where no word was collected, so
      // CR LF counts two.
      ++wordEnds;
      repeatCount = 0;
      // A word outside the length limits is dropped without touching longestWord.
      bool full = false;
      if (lengthPlusOne >= minLength && lengthPlusOne <= longestAllowed) {
        // The counted length: it can exceed the 255 bytes kept. Words refused as
        // duplicates count here too.
        if (lengthPlusOne - 1 > longestWord) longestWord = lengthPlusOne - 1;
        full = wordBytes > 0 &&
               OfferWord(word, wordBytes, scan.fileBytesRead + static_cast<int64_t>(handled));
      }
      lengthPlusOne = 1;
      wordBytes = 0;
      // A full table stops the scan right after the byte that filled it.
      if (full) break;
      continue;
    }

    // Adding a byte. Once the repeat count is past the limit, every further byte of
    // the word is dropped, repeated or not: the count is not reset by a different
    // byte, only at the word's end.
    if constexpr (kLimitRepeats) {
      if (repeatCount > maxRepeats) continue;
    }
    if (byteClass.kind == kDropped) continue;
    // Bytes past the 255 kept are still counted in the word's length.
    if (wordBytes < kMaxWordLength) word[wordBytes++] = byteClass.stored;
    ++lengthPlusOne;
    // The byte as read, not its capital: under -i "aA" is no repeat.
    if constexpr (kLimitRepeats) previousChar = byte;
  }

  scan.wordBytes = wordBytes;
  scan.lengthPlusOne = lengthPlusOne;
  scan.repeatCount = repeatCount;
  scan.previousChar = previousChar;
  scan.fileBytesRead += static_cast<int64_t>(handled);
  state.bytesProcessed += static_cast<int64_t>(handled);
  state.totalWords += wordEnds;
  state.longestWord = longestWord;
  return handled;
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

void ResetScanState() { scan = ScanState{}; }

void StartFileWords() {
  scan.wordBytes = 0;
  scan.lengthPlusOne = 1;
  scan.repeatCount = 0;
}

size_t ScanBytes(const uint8_t* bytes, size_t length) {
  // The table may have filled on an earlier call: no byte is handled then.
  if (TableFull()) return 0;
  return settings.limitRepeats ? ScanBlock<true>(bytes, length)
                               : ScanBlock<false>(bytes, length);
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
    OfferWord(scan.currentWord, scan.wordBytes, scan.fileBytesRead);
  }
  scan.lengthPlusOne = 1;
  scan.wordBytes = 0;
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
