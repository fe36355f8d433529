// The scan of documents under --documents: each input file handed to the document
// reader, and the text it gives back scanned as a file's bytes are, each member of an
// archive as a file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "words/scan_result.h"
#include "words/word_scanner.h"

namespace qlmr {

struct DocumentScan {
  // The readers: each reads one file at a time, and several read the files ahead of
  // the one whose text is scanned, in turn, so that the text comes in walk order.
  std::vector<DocumentReader> readers;
  std::vector<bool> running;  // the reader was started and has not ended
  size_t nextReader = 0;      // the one the next file goes to
  int64_t binaryFiles = 0;    // files and members passed over as binary
};

// Starts `count` readers; before any thread of the run exists.
void StartDocumentScan(DocumentScan& documents, int count);

// Hands the open input `file` to the next reader in turn; `reader` says which. False
// (the reason in HostErrorText) when that reader has ended.
bool SendDocument(DocumentScan& documents, const InputFile& file, size_t& reader);

// Scans the text that `reader` gives for the file handed to it into `target`. Its
// members get name lines of their own ("NAME:MEMBER", `name` as the name lines show
// the file), and what the reader could not read is reported ("cannot read
// PATH:MEMBER: REASON", the limit note; `path` as diagnostics name the file) and
// marked in `result`.
void ScanDocumentText(DocumentScan& documents, size_t reader, WordScan& target,
                      const std::string& name, const std::string& path, ScanResult& result);

// Ends the readers, and notes how many binary files were passed over.
void EndDocumentScan(DocumentScan& documents);

}  // namespace qlmr
