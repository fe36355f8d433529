// Turning the bytes of an input file into words and storing the accepted ones: the
// block loop, which a scan hands each block of a file to in file order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "words/scan_rules.h"
#include "words/word_table.h"

namespace qlmr {

// The state of one scan: the word being collected, carried from block to block.
struct ScanState {
  // The bytes of the word being collected: the first lengthPlusOne - 1 of them, at
  // most 255. The padding after them lets the duplicate test read the word in whole
  // pieces.
  uint8_t currentWord[kMaxWordLength + kWordPadding];
  int64_t lengthPlusOne;  // bytes accepted into the word plus one, also those cut off
  int64_t repeatCount;    // repeats counted within the word under -o
  // The last byte accepted into a word, as read; under --utf8 the last character, its
  // code point or its code as an invalid byte (utf8_decoder.h).
  uint32_t previousChar;
  int64_t fileBytesRead;  // bytes handled from the current file
  int64_t fileSize;       // the size of the current file, taken when opened
  // Under --utf8 the word counts characters, and its bytes apart from them:
  int64_t keptBytes;  // the bytes of currentWord that hold whole characters, at most 255
  int64_t keptRoom;   // 255, or keptBytes once a character did not fit: none is kept after it
  // The first bytes of a character that the end of a block cut off, until the next
  // block tells what they are; they are handled (and counted) then.
  uint8_t heldBytes[4];
  int64_t heldLength;  // 0 to 3
};

// The figures a scan adds to.
struct ScanFigures {
  int64_t bytesProcessed;  // bytes handled
  int64_t totalWords;      // word ends met
  int64_t longestWord;     // the longest word within the length limits
  int64_t wordsAccepted;   // finished words within the limits, duplicates too
};

// How far a scan has come, for the progress line: the threads that scan add to it, and
// another thread reads it while they do.
struct ScanProgress {
  std::atomic<int64_t> filesRead{0};   // files opened for the scan
  std::atomic<int64_t> bytesRead{0};   // bytes handled
  std::atomic<int64_t> bytesFound{0};  // the size of the files the walk has found so far
  std::atomic<int64_t> wordsKept{0};   // words stored in the table
};

// Words handed from the thread of a parallel scan that met them to the thread that
// owns their part of the words: each word as its length byte and its bytes, under
// --count followed by the times it was met (32 bits), one after the other (as
// StoreNewWords takes them). Room for the longest record and its padding always
// follows them, so that a word is added with one test and whole 16-byte copies. Each
// record set fills a cache line of its own: its size changes at every word handed out,
// and a line shared with what another thread writes would go back and forth between
// the processors.
struct alignas(64) WordRecords {
  // The records, then room; what lies past them was never written (new memory costs
  // nothing until it is).
  std::unique_ptr<uint8_t[]> bytes;
  size_t room = 0;  // the bytes of `bytes`
  size_t size = 0;  // the bytes of the records
};

// The room a record may need, with the padding that may follow it.
inline constexpr size_t kRecordRoom = 1 + kMaxWordLength + sizeof(uint32_t) + kWordPadding;

// Gives `records` room for kRecordRoom more bytes (and more), keeping its records.
void GrowRecords(WordRecords& records);

// A word of up to 16 bytes, byte k in bits 8k to 8k + 7 of `low` (k below 8) or of
// `high`, the bits past it 0. No word holds a byte 0, so that tells its length, and
// both 0 is no word. Under --count, `count` is the times it was met since it was last
// handed out.
struct ShortWord {
  uint64_t low;
  uint64_t high;
  uint64_t count;
};

// What a thread of a parallel scan hands out.
struct WordHandOut {
  std::vector<WordRecords> parts;  // parts[k]: the words of part k (WordPart)
  bool counted;                    // --count: each word's times go with it
  // The words of up to 16 bytes handed out lately, each in the place its bytes give it
  // (a power of two of them): a word found there again is not handed out again, since
  // its owner has it; under --count its times are counted there, and handed out with
  // it when another word takes its place or the round ends (HandOutCounted).
  ShortWord* recent;
  size_t recentCount;
  // Where not nullptr, the owners' tables, one for each part, which nothing changes
  // while the scan runs: a word one of them holds is not handed out. Only without
  // --count, and while they are small enough to stay in the processor's cache.
  WordTable* const* owners;
};

// Adds a word of `length` bytes (1 to 255, kWordPadding readable bytes after them) to
// the records of its part, under --count with the times it was met.
inline void AddWordRecord(WordHandOut& handOut, const uint8_t* bytes, size_t length,
                          uint32_t times) {
  WordRecords& records =
      handOut.parts[WordPart(FirstEightBytes(bytes), length, handOut.parts.size())];
  if (records.room - records.size < kRecordRoom) [[unlikely]] {
    GrowRecords(records);
  }
  uint8_t* at = records.bytes.get() + records.size;
  at[0] = static_cast<uint8_t>(length);
  // The bytes past a short word land in the room after it, which nothing reads.
  if (length <= 16) {
    std::memcpy(at + 1, bytes, 16);
  } else {
    std::memcpy(at + 1, bytes, length);
  }
  records.size += 1 + length;
  if (handOut.counted) {
    std::memcpy(at + 1 + length, &times, sizeof times);
    records.size += sizeof times;
  }
}

// Under --count, hands out the word of `recent` with the times counted for it there.
inline void HandOutCounted(WordHandOut& handOut, ShortWord& recent) {
  if (recent.count == 0) return;
  uint8_t bytes[16 + kWordPadding] = {};
  size_t length = 0;
  for (; length < 16; ++length) {
    const uint64_t half = length < 8 ? recent.low : recent.high;
    bytes[length] = static_cast<uint8_t>(half >> (8 * (length % 8)));
    if (bytes[length] == 0) break;
  }
  AddWordRecord(handOut, bytes, length, static_cast<uint32_t>(recent.count));
  recent.count = 0;
}

// What one scan of bytes works on: its rules, its state, the table the words go into
// and the figures it adds to. One thread's scan shows its progress; a thread of a
// parallel scan shows nothing, and hands its words to the threads that own them.
struct WordScan {
  const ScanRules& rules;
  ScanState& scan;
  WordTable& words;
  ScanFigures& figures;
  bool showProgress;     // progress texts on the console
  bool checkDuplicates;  // a word already stored is not stored again
  // Where not nullptr, the words within the limits are neither looked up nor stored:
  // each is added to the records of its part of the words, for the thread that owns it.
  WordHandOut* handOut;
  ScanProgress* progress = nullptr;  // adds its bytes here after each block; nullptr for none
  bool progressKeepsWords = false;   // and sets the words of `words` as the ones kept
};

// The start values: an empty word, `previousChar` 0.
void ResetScanState(ScanState& scanned);

// Starts the words of a new file: an empty word, the repeat count 0.
void StartFileWords(ScanState& scanned);

// Handles `length` bytes of the current file in order, as if read one at a time.
// Stops right after the byte that filled the table; returns the bytes handled.
size_t ScanBytes(WordScan& target, const uint8_t* bytes, size_t length);

// Ends the word still being collected when a file's bytes run out, as a delimiter
// would, but only when it holds an accepted byte and the table is not full.
void EndFileWords(WordScan& target);

}  // namespace qlmr
