// The scan of documents: the reader's records turned into the scanner's bytes.
#include "run/document_scan.h"

#include <vector>

#include "common/run_settings.h"
#include "documents/document_protocol.h"
#include "run/progress_line.h"
#include "words/scan_console.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

// The reader sends text in pieces of at most 64 KiB; names and reasons are short.
constexpr size_t kPieceSize = 65536;

// Reads one record's payload, keeping at most `keep` bytes of it, and scans a text
// payload as it comes when `target` is given.
bool ReadPayload(DocumentScan& documents, uint32_t length, WordScan* target, std::string& kept) {
  kept.clear();
  uint8_t piece[kPieceSize];
  while (length > 0) {
    const size_t size = std::min<size_t>(length, kPieceSize);
    if (!ReadFromDocumentReader(documents.reader, piece, size)) return false;
    if (target != nullptr) {
      if (!TableFull(target->words)) ScanBytes(*target, piece, size);
    } else if (kept.size() < 4096) {
      kept.append(reinterpret_cast<const char*>(piece), std::min<size_t>(size, 4096 - kept.size()));
    }
    length -= static_cast<uint32_t>(size);
  }
  return true;
}

void StartWords(WordScan& target) {
  StartFileWords(target.scan);
  target.scan.fileBytesRead = 0;
  target.scan.fileSize = kSizeUnknown;
}

void EndWords(WordScan& target) {
  if (!TableFull(target.words)) EndFileWords(target);
}

void ReportUnreadable(ScanResult& result, const std::string& name, const std::string& reason) {
  ReportError("cannot read " + name + ": " + reason);
  result.inputUnreadable = true;
}

}  // namespace

void StartDocumentScan(DocumentScan& documents) {
  documents.started = StartDocumentReader(documents.reader);
  if (!documents.started) {
    ReportError("cannot start the document reader qlmr-read: " + HostErrorText());
  }
}

void ScanDocument(DocumentScan& documents, WordScan& target, const InputFile& file,
                  const std::string& name, const std::string& path, ScanResult& result) {
  // A reader that ended (it should not) is not started again: the run may have
  // threads by now. The files after it are reported unread.
  if (!documents.started) {
    ReportUnreadable(result, path, "the document reader has ended");
    return;
  }
  if (!SendToDocumentReader(documents.reader, file)) {
    ReportUnreadable(result, path, HostErrorText());
    StopDocumentReader(documents.reader);
    documents.started = false;
    return;
  }
  StartWords(target);
  std::string current = path;
  std::string payload;
  for (;;) {
    uint8_t header[kRecordHeaderSize];
    if (!ReadFromDocumentReader(documents.reader, header, sizeof header)) break;
    const auto kind = static_cast<RecordKind>(header[0]);
    const uint32_t length = RecordPayloadLength(header);
    if (!ReadPayload(documents, length, kind == RecordKind::kText ? &target : nullptr, payload)) {
      break;
    }
    switch (kind) {
      case RecordKind::kText:
        break;
      case RecordKind::kMember:
        EndWords(target);
        WriteFileEnd(WordCount(target.words), target.showProgress);
        current = path + ":" + payload;
        WriteFileStart(name + ":" + payload, target.words.nextIndex, target.showProgress);
        if (settings.verbose) ReportLines(PrintableText(current) + "\n");
        StartWords(target);
        break;
      case RecordKind::kBinary:
        ++documents.binaryFiles;
        break;
      case RecordKind::kUnreadable:
        ReportUnreadable(result, current, payload);
        break;
      case RecordKind::kLimit:
        ReportError(path + ": more text than qlmr reads from one file; the rest was not read");
        result.inputUnreadable = true;
        break;
      case RecordKind::kEnd:
        EndWords(target);
        return;
      default:
        break;
    }
  }
  EndWords(target);
  ReportUnreadable(result, current, HostErrorText());
  StopDocumentReader(documents.reader);
  documents.started = false;
}

void EndDocumentScan(DocumentScan& documents) {
  StopDocumentReader(documents.reader);
  documents.started = false;
  if (documents.binaryFiles == 0) return;
  ReportError(documents.binaryFiles == 1 ? "note: 1 binary file was passed over"
                                         : "note: " + GroupedNumber(documents.binaryFiles) +
                                               " binary files were passed over");
}

}  // namespace qlmr
