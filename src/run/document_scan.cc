// The scan of documents: the reader's records turned into the scanner's bytes.
#include "run/document_scan.h"

#include <algorithm>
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
bool ReadPayload(DocumentReader& from, uint32_t length, WordScan* target, std::string& kept) {
  kept.clear();
  uint8_t piece[kPieceSize];
  while (length > 0) {
    const size_t size = std::min<size_t>(length, kPieceSize);
    if (!ReadFromDocumentReader(from, piece, size)) return false;
    if (target != nullptr) {
      // With a full table the bytes are still read and dropped: the payload must be consumed to
      // its end, or the next header would be read from the middle of it.
      if (!TableFull(target->words)) ScanBytes(*target, piece, size);
    } else if (kept.size() < 4096) {
      // Only the first 4096 bytes are kept, the rest is read and dropped. Of a 70000-byte payload,
      // the first piece (65536) fills `kept` and the second (4464) adds nothing.
      kept.append(reinterpret_cast<const char*>(piece), std::min<size_t>(size, 4096 - kept.size()));
    }
    length -= static_cast<uint32_t>(size);
  }
  return true;
}

void StartWords(WordScan& target) {
  StartFileWords(target.scan);
  target.scan.fileBytesRead = 0;
  // Records give the length of one piece of text, not of the whole, so no total is known here.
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

void StartDocumentScan(DocumentScan& documents, int count) {
  // At least one slot, even for a `count` of 0 or less: SendDocument divides by the number of
  // readers.
  documents.readers.resize(static_cast<size_t>(std::max(count, 1)));
  documents.running.assign(documents.readers.size(), false);
  for (size_t index = 0; index < documents.readers.size(); ++index) {
    documents.running[index] = StartDocumentReader(documents.readers[index]);
    if (!documents.running[index]) {
      ReportError("cannot start the document reader qlmr-read: " + HostErrorText());
      // The readers after the failed one stay marked as not running, so a file whose turn falls on
      // one of them is refused by SendDocument.
      break;
    }
  }
}

bool SendDocument(DocumentScan& documents, const InputFile& file, size_t& reader) {
  // Set before any check, and the turn moves on even when the send fails: with 3 readers the files
  // go to 0, 1, 2, 0, whatever becomes of each.
  reader = documents.nextReader;
  documents.nextReader = (documents.nextReader + 1) % documents.readers.size();
  // A reader that ended (it should not) is not started again: the run may have
  // threads by now. The files handed to it are reported unread.
  if (!documents.running[reader]) {
    SetDocumentReaderEnded();
    return false;
  }
  if (SendToDocumentReader(documents.readers[reader], file)) return true;
  StopDocumentReader(documents.readers[reader]);
  documents.running[reader] = false;
  return false;
}

// Takes records until kEnd, the one exit that leaves the reader running for its next file. A
// failed read leaves the loop instead and gives the reader up.
void ScanDocumentText(DocumentScan& documents, size_t reader, WordScan& target,
                      const std::string& name, const std::string& path, ScanResult& result) {
  DocumentReader& from = documents.readers[reader];
  StartWords(target);
  std::string current = path;
  std::string payload;
  for (;;) {
    uint8_t header[kRecordHeaderSize];
    if (!ReadFromDocumentReader(from, header, sizeof header)) break;
    const auto kind = static_cast<RecordKind>(header[0]);
    const uint32_t length = RecordPayloadLength(header);
    if (!ReadPayload(from, length, kind == RecordKind::kText ? &target : nullptr, payload)) {
      break;
    }
    switch (kind) {
      case RecordKind::kText:
        // ReadPayload has already scanned the text.
        break;
      case RecordKind::kMember:
        // The words of the part before are ended first, so that the count WriteFileEnd gets
        // includes them.
        EndWords(target);
        WriteFileEnd(WordCount(target.words), target.showProgress);
        // Later kUnreadable records are reported under this name: member "b.txt" of "a.zip" gives
        // "a.zip:b.txt".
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
        // An unknown kind is passed over whole, as its payload has been read.
        break;
    }
  }
  // Reached only when the reader failed before kEnd. The text scanned so far still counts.
  EndWords(target);
  ReportUnreadable(result, current, HostErrorText());
  StopDocumentReader(from);
  documents.running[reader] = false;
}

void EndDocumentScan(DocumentScan& documents) {
  for (DocumentReader& reader : documents.readers) StopDocumentReader(reader);
  documents.running.assign(documents.readers.size(), false);
  if (documents.binaryFiles == 0) return;
  ReportError(documents.binaryFiles == 1 ? "note: 1 binary file was passed over"
                                         : "note: " + GroupedNumber(documents.binaryFiles) +
                                               " binary files were passed over");
}

}  // namespace qlmr
