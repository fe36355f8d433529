// Reading an open file into the scanner, block by block: the whole file, as one thread
// reads it, or a part of it, as a thread of the parallel scan reads its piece.
#include "words/file_scan.h"

#include <algorithm>

#include "words/scan_console.h"
#include "words/word_runs.h"

namespace qlmr {
namespace {

// One relaxed addition a block: the progress line asks for no order among them.
void NoteProgress(WordScan& target, size_t got) {
  if (target.progress == nullptr) return;
  target.progress->bytesRead.fetch_add(static_cast<int64_t>(got), std::memory_order_relaxed);
  if (target.progressKeepsWords) {
    target.progress->wordsKept.store(WordCount(target.words), std::memory_order_relaxed);
  }
}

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
    NoteProgress(target, got);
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
    NoteProgress(target, got);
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

}  // namespace qlmr
