// The walk and the scan of the input, by one thread or by several. Both ways walk
// the input afresh and scan each opened file with the scanner's ScanOpenFile; an
// attempt with threads that gives up is dropped whole, and one thread starts again
// from the beginning, as if the attempt had never been made.
#include "run/scan_input.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "documents/document_kinds.h"
#include "host/host.h"
#include "input/file_walker.h"
#include "run/document_scan.h"
#include "run/progress_line.h"
#include "words/file_scan.h"
#include "words/parallel_scan.h"
#include "words/scan_console.h"
#include "words/scan_rules.h"
#include "words/word_runs.h"
#include "words/word_scanner.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

// Files are read in large blocks into this one buffer; the bytes are still handled
// one at a time.
uint8_t readBuffer[kReadBlockSize];

// How far the scan has come, for the progress line; counted afresh by each way.
ScanProgress progress;

void ResetProgress() {
  progress.filesRead = 0;
  progress.bytesRead = 0;
  progress.bytesFound = 0;
  progress.wordsKept = 0;
}

// A file given out by the walk: counted, and under --verbose named on standard error.
void NoteFoundFile(const RunSettings& settings, const FileWalk& walk) {
  progress.filesRead.fetch_add(1, std::memory_order_relaxed);
  progress.bytesFound.store(walk.bytesFound, std::memory_order_relaxed);
  if (settings.verbose) ReportLines(PrintableText(walk.file.path) + "\n");
}

// "qlmr: cannot read NAME: REASON" for a found file, the reason from the host's latest
// failure.
void ReportUnreadableFile(ScanResult& result, const FoundFile& found) {
  ReportError("cannot read " + found.path + ": " + HostErrorText());
  result.inputUnreadable = true;
}

bool OpenFoundFile(const RunSettings& settings, const FoundFile& found, InputFile& file) {
  return settings.readStandardInput ? OpenStandardInput(file)
                                    : OpenInputFileAt(file, found.directory, found.entry);
}

// On the Linux command line without --documents, whether the opened file looks
// compressed, archived or binary by its first bytes, for the note that says
// --documents would read its text.
void NoteDocumentLike(const RunSettings& settings, const InputFile& file, ScanResult& result) {
  if (!settings.linuxCommandLine || settings.readDocuments || file.readToEnd) return;
  uint8_t head[4096];
  size_t got = 0;
  if (!ReadInputAt(file, 0, head, sizeof head, got)) return;
  switch (IdentifyDocument(std::string_view(reinterpret_cast<const char*>(head), got))) {
    case DocumentKind::kCompressed:
    case DocumentKind::kArchive:
    case DocumentKind::kSeekableArchive:
    case DocumentKind::kOffice:
    case DocumentKind::kPdf:
    case DocumentKind::kBinary:
      ++result.documentLike;
      break;
    default:
      break;
  }
}

// The end of a found file's scan: its progress text, and the note of a table that
// filled. False when it filled: the walk goes no further.
bool EndFoundFile(const RunSettings& settings, ScanResult& result, const FoundFile& found) {
  // Written also when a full table stopped the scan early.
  WriteFileEnd(WordCount(result.words), settings.consoleProgress);
  if (!TableFull(result.words)) return true;
  // Memory that ran out is no full table: the driver reports it, and no list is
  // written. Nor is a table that could not go to disk (reported).
  if (!result.words.outOfMemory && !result.words.overBudget) {
    WriteTableFull();
    ReportError(TableFullText(result.words, found.name, settings.readStandardInput));
    result.tableFull = true;
  }
  return false;
}

// The words of a file scanned by the one thread, into `result`'s table.
WordScan OneThreadWordScan(const RunSettings& settings, const ScanRules& rules, ScanState& scanned,
                           ScanResult& result) {
  return WordScan{rules,
                  scanned,
                  result.words,
                  result.figures,
                  settings.consoleProgress,
                  settings.checkDuplicates,
                  nullptr,
                  settings.progressLine ? &progress : nullptr,
                  true};
}

// One found file, its name line and progress texts around its words. False when the
// table filled: the walk goes no further.
bool ScanFoundFile(const RunSettings& settings, const ScanRules& rules, ScanResult& result,
                   ScanState& scanned, const FoundFile& found) {
  WriteFileStart(found.name, result.words.nextIndex, settings.consoleProgress);
  WordScan target = OneThreadWordScan(settings, rules, scanned, result);
  InputFile file;
  if (OpenFoundFile(settings, found, file)) {
    NoteDocumentLike(settings, file, result);
    if (ScanOpenFile(target, file, kWholeFile, readBuffer, kReadBlockSize) != SpanEnd::kRead) {
      ReportUnreadableFile(result, found);
    }
    CloseInputFile(file);
  } else {
    ReportUnreadableFile(result, found);
  }
  return EndFoundFile(settings, result, found);
}

// What a scan in this thread starts from: the run's empty table, no word begun, no
// progress, and the walk before its first file.
FileWalk StartOneThreadScan(const RunSettings& settings, ScanResult& result, ScanState& scanned) {
  StartRunTable(result.words, settings);
  ResetScanState(scanned);
  ResetProgress();
  return StartWalk(settings);
}

ScanResult ScanWithOneThread(const RunSettings& settings) {
  ScanResult result;
  const ScanRules rules = MakeScanRules(settings);
  ScanState scanned{};
  FileWalk walk = StartOneThreadScan(settings, result, scanned);
  while (NextInputFile(walk)) {
    NoteFoundFile(settings, walk);
    if (ScanFoundFile(settings, rules, result, scanned, walk.file)) continue;
    // The table is full, but the walk still takes its step to the next file, which
    // shows the Skipping lines of the files passed over up to it.
    NextInputFile(walk);
    break;
  }
  result.noInput = FoundNoInput(walk);
  EndWalk(walk);
  result.inputUnreadable |= walk.unreadable;
  return result;
}

// The walk of an attempt with threads: each found file's name line, then the file
// opened and handed to the threads.
void WalkIntoThreads(const RunSettings& settings, ParallelScan& scan, ScanResult& result,
                     FileWalk& walk) {
  // The limits of the process are one thread's too, but threads that hold many files
  // open meet them where one thread would not: a failure for want of descriptors or
  // memory gives the attempt up, and one thread does the run from its start.
  while (!walk.wantOfResources && NextInputFile(walk)) {
    NoteFoundFile(settings, walk);
    WriteFileStart(walk.file.name, result.words.nextIndex, settings.consoleProgress);
    InputFile file;
    if (!OpenFoundFile(settings, walk.file, file)) {
      if (HostFailureWasForWantOfResources()) {
        GiveUpParallelScan(scan);
        return;
      }
      ReportUnreadableFile(result, walk.file);
      continue;
    }
    NoteDocumentLike(settings, file, result);
    if (!ScanFileInParallel(scan, file)) return;
  }
  if (walk.wantOfResources) GiveUpParallelScan(scan);
}

// True with `result` filled when the threads did the whole scan.
bool ScanWithThreads(const RunSettings& settings, ScanResult& result) {
  ParallelScan scan;
  ResetProgress();
  if (!StartParallelScan(scan, settings, settings.progressLine ? &progress : nullptr)) {
    return false;
  }
  // Nothing of the attempt goes out unless it succeeds.
  HeldOutput held;
  HoldOutput(held);
  FileWalk walk;
  try {
    walk = StartWalk(settings);
    WalkIntoThreads(settings, scan, result, walk);
  } catch (const std::bad_alloc&) {
    GiveUpParallelScan(scan);
  }
  EndWalk(walk);
  const bool done = EndParallelScan(scan, result);
  StopHoldingOutput();
  if (!done) return false;
  result.inputUnreadable |= walk.unreadable;
  result.noInput = FoundNoInput(walk);
  ReleaseHeldOutput(held);
  return true;
}

// A file that the walk gave out while the text of files before it was still to be
// scanned: opened and handed to a reader at once, its walk's output held back until
// its text is scanned, so that everything comes out in walk order.
struct WalkedDocument {
  bool walked = false;  // the walk gave out a file (else it ended)
  FoundFile found;
  HeldOutput held;
  InputFile file;
  bool opened = false;
  std::string openFailure;  // why it could not be opened or handed over
  size_t reader = 0;
};

void WalkAhead(const RunSettings& settings, DocumentScan& documents, FileWalk& walk,
               WalkedDocument& next) {
  HoldOutput(next.held);
  next.walked = NextInputFile(walk);
  if (next.walked) {
    next.found = walk.file;
    NoteFoundFile(settings, walk);
    next.opened = OpenFoundFile(settings, next.found, next.file) &&
                  SendDocument(documents, next.file, next.reader);
    if (!next.opened) next.openFailure = HostErrorText();
  }
  StopHoldingOutput();
}

// Under --documents: the walk and the scan of one thread, each file read by a
// reader while the text of the files before it is scanned.
ScanResult ScanDocuments(const RunSettings& settings, DocumentScan& documents) {
  ScanResult result;
  const ScanRules rules = MakeScanRules(settings);
  ScanState scanned{};
  FileWalk walk = StartOneThreadScan(settings, result, scanned);
  std::deque<WalkedDocument> window;
  bool walkEnded = false;
  for (;;) {
    while (!walkEnded && window.size() < documents.readers.size()) {
      WalkAhead(settings, documents, walk, window.emplace_back());
      walkEnded = !window.back().walked;
    }
    if (window.empty()) break;
    WalkedDocument& current = window.front();
    ReleaseHeldOutput(current.held);
    if (!current.walked) break;
    WriteFileStart(current.found.name, result.words.nextIndex, settings.consoleProgress);
    WordScan target = OneThreadWordScan(settings, rules, scanned, result);
    if (current.opened) {
      ScanDocumentText(documents, current.reader, target, current.found.name, current.found.path,
                       result);
    } else {
      ReportError("cannot read " + current.found.path + ": " + current.openFailure);
      result.inputUnreadable = true;
    }
    CloseInputFile(current.file);
    const bool more = EndFoundFile(settings, result, current.found);
    window.pop_front();
    if (more) continue;
    // The table is full, but the walk still takes its step to the next file, which
    // shows the Skipping lines of the files passed over up to it.
    if (!window.empty()) {
      ReleaseHeldOutput(window.front().held);
    } else if (!walkEnded) {
      NextInputFile(walk);
    }
    for (WalkedDocument& left : window) CloseInputFile(left.file);
    break;
  }
  result.noInput = FoundNoInput(walk);
  EndWalk(walk);
  result.inputUnreadable |= walk.unreadable;
  return result;
}

ScanResult ScanEitherWay(const RunSettings& settings, DocumentScan& documents) {
  if (settings.readDocuments) return ScanDocuments(settings, documents);
  if (ParallelScanPossible(settings)) {
    ScanResult result;
    if (ScanWithThreads(settings, result)) return result;
  }
  return ScanWithOneThread(settings);
}

}  // namespace

ScanResult ScanInput(const RunSettings& settings) {
  // The document reader is started while the run has one thread, before the
  // progress line's.
  DocumentScan documents;
  // One reader a job, so that as many files are read at once as the scan of other
  // files would use threads.
  if (settings.readDocuments) StartDocumentScan(documents, std::min(settings.jobs, 16));
  if (settings.progressLine) StartProgressLine(progress);
  ScanResult result = ScanEitherWay(settings, documents);
  StopProgressLine();
  if (settings.readDocuments) EndDocumentScan(documents);
  if (result.documentLike > 0) {
    ReportError(
        result.documentLike == 1
            ? "note: 1 file looks compressed, archived or binary; --documents reads its text"
            : "note: " + GroupedNumber(result.documentLike) +
                  " files look compressed, archived or binary; --documents reads their "
                  "text");
  }
  return result;
}

void KeepScanResult(ScanResult& result) {
  // The run's table is still the empty one of the run's start.
  table = result.words;
  result.words = WordTable{};
  state.bytesProcessed = result.figures.bytesProcessed;
  state.totalWords = result.figures.totalWords;
  state.longestWord = result.figures.longestWord;
  state.inputUnreadable |= result.inputUnreadable;
  state.wordTableFull = result.tableFull;
  state.noInputFile = result.noInput;
  state.wordsInOrder = result.wordsInOrder;
}

void KeepScanResultToExit(ScanResult& result) {
  // Still referred to from here at the exit, so that no leak check takes it for lost.
  static auto* const kept = new std::shared_ptr<void>;
  *kept = std::move(result.storage);
}

}  // namespace qlmr
