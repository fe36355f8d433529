// Turning the bytes of an input file into words and storing the accepted ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"
#include "words/word_table.h"

namespace qlmr {

// The scanner's own state; one per run.
struct ScanState {
  // The bytes of the word being collected: the first lengthPlusOne - 1 of them, at
  // most 255. The padding after them lets the duplicate test read the word in whole
  // pieces.
  uint8_t currentWord[kMaxWordLength + kWordPadding];
  int64_t lengthPlusOne;  // bytes accepted into the word plus one, also those cut off
  int64_t repeatCount;    // repeats counted within the word under -o
  // The last byte accepted into a word, as read; under --utf8 the last character, its
  // code point or its code as an invalid byte (utf8_characters.h).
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

// `fileSize` of a file that is read to its end: standard input.
inline constexpr int64_t kSizeUnknown = -1;

extern ScanState scan;

// The figures a scan adds to: the run's own (kept in `state`) or a thread's.
struct ScanFigures {
  int64_t bytesProcessed;  // bytes handled
  int64_t totalWords;      // word ends met
  int64_t longestWord;     // the longest word within the length limits
  int64_t wordsAccepted;   // finished words within the limits, duplicates too
};

// What one scan of bytes works on. The run's own scan stores into `table`, adds to
// `state` and shows its progress; a thread of a parallel scan has a state, a table
// and figures of its own and shows nothing.
struct WordScan {
  ScanState& scan;
  WordTable& words;
  ScanFigures& figures;
  bool showProgress;     // progress texts on the console
  bool checkDuplicates;  // a word already stored is not stored again
  // With checkDuplicates, words stored elsewhere count as stored too: the tables of
  // 2^seenBits shards (WordShard), which nothing changes while the scan runs; nullptr
  // for none.
  WordTable* const* seen;
  int seenBits;
};

// The start values: an empty word, `previousChar` 0.
void ResetScanState();
void ResetScanState(ScanState& scanned);

// What a scan of the input leaves: its words, its figures and what went wrong. The
// words of a scan with several threads lie in the threads' tables, which `storage`
// keeps for as long as the result is kept.
struct ScanResult {
  WordTable words{};
  ScanFigures figures{};
  bool inputUnreadable = false;  // some input file or directory could not be read (reported)
  bool tableFull = false;        // the table filled, so some input was not read (reported)
  bool wordsInOrder = false;     // the words are in byte order, each once
  std::shared_ptr<void> storage;
};

// The bytes of an open file that one scan reads.
struct FileSpan {
  bool wholeFile;     // from the file's start to its end, however far that is
  int64_t start;      // else from `start`, just after a delimiter (or 0),
  int64_t end;        // to just before `end`, every byte of which must be there
  int64_t mostBytes;  // a whole file read further than this is given up
};

inline constexpr FileSpan kWholeFile{true, 0, 0, std::numeric_limits<int64_t>::max()};

// How the reads of a FileSpan ended.
enum class SpanEnd {
  kRead,        // to its end, or to the word that filled the table
  kReadFailed,  // a read failed: the host's latest failure says why
  kCutShort,    // the file ended before the span's end: it shrank since it was opened
  kTooLong,     // a whole file ran past `mostBytes`
};

// Scans `span` of the open `file` into `target`, reading into `buffer` of `capacity`
// bytes: starts the file's words, reads and scans block by block until the span ends,
// a read fails or the table fills, and ends the word still collected where the span
// reaches the end of the file (also where the reads failed). The file stays open.
SpanEnd ScanOpenFile(WordScan& target, InputFile& file, const FileSpan& span, uint8_t* buffer,
                     size_t capacity);

// The name line of a file, shown as `name`, and, without -q, its start-of-file progress
// text for the words in `words`.
void WriteFileStart(std::string_view name, const WordTable& words);

// Without -q, the progress text of a file's end.
void WriteFileEnd(const WordTable& words);

// The console's note that the table filled.
void WriteTableFull();

// Starts the words of a new file: an empty word, the repeat count 0.
void StartFileWords();
void StartFileWords(ScanState& scanned);

// Handles `length` bytes of the current file in order, as if read one at a time.
// Stops right after the byte that filled the table; returns the bytes handled.
size_t ScanBytes(const uint8_t* bytes, size_t length);
size_t ScanBytes(WordScan& target, const uint8_t* bytes, size_t length);

// Ends the word still being collected when a file's bytes run out, as a delimiter
// would, but only when it holds an accepted byte and the table is not full.
void EndFileWords();
void EndFileWords(WordScan& target);

// "45.3" for 181 of 400: the share read, in tenths of a percent, half up.
std::string ProgressPercent(int64_t bytesRead, int64_t size);

}  // namespace qlmr
