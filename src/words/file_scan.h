// Reading an open file into the scanner: the one reading loop of both ways of a scan,
// one thread or several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "host/host.h"
#include "words/word_scanner.h"

namespace qlmr {

// The block in which one thread's scan reads its files.
inline constexpr size_t kReadBlockSize = 256 * 1024;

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

}  // namespace qlmr
