// The scan of documents under --documents: each input file handed to the document
// reader, and the text it gives back scanned as a file's bytes are, each member of an
// archive as a file of its own.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "words/scan_result.h"
#include "words/word_scanner.h"

namespace qlmr {

struct DocumentScan {
  DocumentReader reader;
  bool started = false;     // the reader runs
  int64_t binaryFiles = 0;  // files and members passed over as binary
};

// Starts the reader; before any thread of the run exists.
void StartDocumentScan(DocumentScan& documents);

// Scans the text of the open input file `file` into `target`. Its members get name
// lines of their own ("NAME:MEMBER", `name` as the name lines show the file), and
// what the reader could not read is reported ("cannot read PATH:MEMBER: REASON", the
// limit note; `path` as diagnostics name the file) and marked in `result`.
void ScanDocument(DocumentScan& documents, WordScan& target, const InputFile& file,
                  const std::string& name, const std::string& path, ScanResult& result);

// Ends the reader, and notes how many binary files were passed over.
void EndDocumentScan(DocumentScan& documents);

}  // namespace qlmr
