// Reading one input file as a document: telling its kind, opening compressed files
// and archives member by member (archives inside archives too), handing PDF, office
// documents and mail to a confined worker, and writing the text back to qlmr as
// records, within the limits against bombs. The reader knows formats, not words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "documents/reader_host.h"

namespace qlmr {

// Archives inside archives, at most this deep.
inline constexpr int kMaxNesting = 8;

struct DocumentRun {
  std::string replies;  // records not yet written to qlmr
  bool writeReplies;    // write them out as they grow (false: keep them all in `replies`)
  bool forkWorkers;     // parse PDF, office files and mail in workers (false: here)
  bool readPdf;         // false: a PDF is reported unreadable instead (the fuzz target)
  WorkerLimits workerLimits;
  int64_t maxText;     // decoded bytes read from one input file, at most
  int64_t inputSize;   // the input file's size, for the ratio
  int64_t decoded;     // decoded bytes read so far from this input file
  bool limitReached;   // the rest of this input file is not read
  bool repliesFailed;  // qlmr is gone
};

// The start values: replies written, workers forked, the limits in force.
void ResetDocumentRun(DocumentRun& run);

// Loads what the parsers read from files once, before the reader is confined.
void StartDocumentReaders();

// Reads the input file open on `descriptor` and writes its records, the last one
// kEnd. The descriptor stays open.
void ReadInputDocument(DocumentRun& run, int descriptor);

// Reads the input file `bytes` as ReadInputDocument would and leaves its records in
// `run.replies` (for the fuzz target and the tests).
void ReadDocumentBytes(DocumentRun& run, std::string_view bytes);

}  // namespace qlmr
