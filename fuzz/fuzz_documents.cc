// Feeds any bytes to the document reader's readers as one input file: the telling of
// kinds, compressed files and archives (archives inside them too), HTML and XML,
// office files and mail, all in this process (PDF is left to poppler's own fuzzing).
// Checks that the records are well framed and end once, and that the text stays
// within the limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "documents/document_protocol.h"
#include "documents/document_reader.h"
#include "documents/markup_text.h"
#include "fuzz_support.h"

using namespace qlmr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (StartMarkupReaders(), true);
  (void)started;
  static DocumentRun run;
  ResetDocumentRun(run);
  run.writeReplies = false;
  run.forkWorkers = false;
  run.readPdf = false;
  // A smaller limit than a run's keeps each input quick; the rule is the same.
  run.maxText = int64_t{16} << 20;
  ReadDocumentBytes(run, std::string_view(reinterpret_cast<const char*>(data), size));

  std::string_view rest = run.replies;
  int64_t text = 0;
  int ends = 0;
  while (!rest.empty()) {
    FUZZ_CHECK(rest.size() >= kRecordHeaderSize);
    const auto kind = static_cast<RecordKind>(rest[0]);
    const size_t length = RecordPayloadLength(reinterpret_cast<const uint8_t*>(rest.data()));
    FUZZ_CHECK(rest.size() >= kRecordHeaderSize + length);
    FUZZ_CHECK(ends == 0);
    FUZZ_CHECK(kind == RecordKind::kMember || kind == RecordKind::kText ||
               kind == RecordKind::kBinary || kind == RecordKind::kUnreadable ||
               kind == RecordKind::kLimit || kind == RecordKind::kEnd);
    if (kind == RecordKind::kText) text += static_cast<int64_t>(length);
    if (kind == RecordKind::kEnd) ++ends;
    rest.remove_prefix(kRecordHeaderSize + length);
  }
  FUZZ_CHECK(ends == 1);
  // Decoded text stops at the limit; markup may add a line end or two per element.
  FUZZ_CHECK(text <= run.maxText + 4 * static_cast<int64_t>(size) + 16);
  return 0;
}
