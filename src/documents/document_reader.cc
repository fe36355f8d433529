// Reading one input file as a document, through libarchive for compression and
// archives, and the markup, PDF, office and mail readers for the rest.
#include "documents/document_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "documents/document_kinds.h"
#include "documents/document_protocol.h"
#include "documents/mail_text.h"
#include "documents/markup_text.h"
#include "documents/office_text.h"
#include "documents/pdf_text.h"

namespace qlmr {
namespace {

constexpr int64_t kMaxText = int64_t{1} << 30;
constexpr int64_t kRatio = 1000;
constexpr int64_t kRatioFreeBytes = int64_t{1} << 20;
constexpr size_t kTextRecordSize = 65536;
constexpr size_t kRepliesToWrite = 262144;
constexpr int64_t kWorkerCpuSeconds = 30;
constexpr int64_t kWorkerMemory = int64_t{4} << 30;

enum class SourceKind { kDescriptor, kMemory, kMember };

// Where a document's bytes come from: the input file, bytes in memory (a member
// read whole, an attachment), or the current member of an archive being read.
struct Source {
  SourceKind kind = SourceKind::kMemory;
  int descriptor = -1;
  std::string_view memory;
  archive* member = nullptr;
  int64_t position = 0;   // the next offset in the file or the memory
  bool streamed = false;  // a descriptor that cannot be read at an offset (a pipe)
  std::string head;       // a member's first bytes, read to tell its kind
  size_t headTaken = 0;   // of them, those handed on
  bool failed = false;    // a read failed, the reason in `reason`
  std::string reason;
};

// What libarchive's callbacks read from.
struct Feed {
  DocumentRun* run;
  Source* source;
  uint8_t block[65536];
};

void ReadDocument(DocumentRun& run, Source& source, const std::string& path, int depth);

int64_t AllowedDecoded(const DocumentRun& run) {
  return std::min(run.maxText, std::max(kRatioFreeBytes, kRatio * run.inputSize));
}

void FlushReplies(DocumentRun& run, bool always) {
  if (!run.writeReplies || run.repliesFailed) return;
  if (!always && run.replies.size() < kRepliesToWrite) return;
  if (!WriteReply(run.replies)) run.repliesFailed = true;
  run.replies.clear();
}

void Reply(DocumentRun& run, RecordKind kind, std::string_view payload) {
  AppendRecord(run.replies, kind, payload);
  FlushReplies(run, false);
}

// Text of the current file or member; `counted` text is decoded here for the first
// time (a worker's), and stops at the limit.
void ReplyText(DocumentRun& run, std::string_view text, bool counted) {
  if (run.limitReached) return;
  if (counted) {
    const int64_t room = AllowedDecoded(run) - run.decoded;
    if (static_cast<int64_t>(text.size()) > room) {
      text = text.substr(0, static_cast<size_t>(std::max<int64_t>(room, 0)));
      run.limitReached = true;
    }
    run.decoded += static_cast<int64_t>(text.size());
  }
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kTextRecordSize);
    Reply(run, RecordKind::kText, piece);
    text.remove_prefix(piece.size());
  }
}

const char* ArchiveReason(archive* reader) {
  const char* reason = archive_error_string(reader);
  return reason != nullptr ? reason : "damaged archive";
}

// Reads up to `capacity` bytes; 0 at the end or on a failure (`source.failed`). The
// decoded bytes of a member count against the limits.
size_t ReadSource(DocumentRun& run, Source& source, uint8_t* buffer, size_t capacity) {
  if (source.failed || run.limitReached) return 0;
  if (source.kind == SourceKind::kDescriptor) {
    if (source.streamed && source.headTaken < source.head.size()) {
      const size_t got = std::min(capacity, source.head.size() - source.headTaken);
      std::copy_n(source.head.data() + source.headTaken, got, buffer);
      source.headTaken += got;
      return got;
    }
    const int64_t got = ReadDocumentAt(source.descriptor, source.position, buffer, capacity);
    if (got < 0) {
      source.failed = true;
      source.reason = ReaderErrorText();
      return 0;
    }
    source.position += got;
    run.inputSize = std::max(run.inputSize, source.position);
    return static_cast<size_t>(got);
  }
  if (source.kind == SourceKind::kMemory) {
    const size_t start = std::min(source.memory.size(), static_cast<size_t>(source.position));
    const size_t got = std::min(capacity, source.memory.size() - start);
    std::copy_n(source.memory.data() + start, got, buffer);
    source.position += static_cast<int64_t>(got);
    return got;
  }
  size_t got;
  if (source.headTaken < source.head.size()) {
    got = std::min(capacity, source.head.size() - source.headTaken);
    std::copy_n(source.head.data() + source.headTaken, got, buffer);
    source.headTaken += got;
    return got;
  }
  const la_ssize_t read = archive_read_data(source.member, buffer, capacity);
  if (read < 0) {
    source.failed = true;
    source.reason = ArchiveReason(source.member);
    return 0;
  }
  got = static_cast<size_t>(read);
  const int64_t room = AllowedDecoded(run) - run.decoded;
  if (static_cast<int64_t>(got) > room) {
    got = static_cast<size_t>(std::max<int64_t>(room, 0));
    run.limitReached = true;
  }
  run.decoded += static_cast<int64_t>(got);
  return got;
}

// The first bytes of the source, read without handing them on.
std::string_view PeekSource(DocumentRun& run, Source& source) {
  if (source.kind == SourceKind::kMemory) return source.memory.substr(0, kHeadSize);
  source.head.resize(kHeadSize);
  size_t filled = 0;
  if (source.kind == SourceKind::kDescriptor && !source.streamed) {
    while (filled < kHeadSize) {
      const int64_t got = ReadDocumentAt(source.descriptor, static_cast<int64_t>(filled),
                                         reinterpret_cast<uint8_t*>(source.head.data()) + filled,
                                         kHeadSize - filled);
      if (got <= 0) {
        if (got < 0) {
          source.failed = true;
          source.reason = ReaderErrorText();
        }
        break;
      }
      filled += static_cast<size_t>(got);
    }
    source.head.resize(filled);
    return source.head;
  }
  // A member or a pipe: what is read to tell its kind is handed on first.
  while (filled < kHeadSize) {
    source.headTaken = source.head.size();
    const size_t got = ReadSource(
        run, source, reinterpret_cast<uint8_t*>(source.head.data()) + filled, kHeadSize - filled);
    if (got == 0) break;
    filled += got;
  }
  source.head.resize(filled);
  source.headTaken = 0;
  return source.head;
}

// The whole of the source, at most `limit` bytes; false when it held more.
bool ReadWhole(DocumentRun& run, Source& source, int64_t limit, std::string& bytes) {
  if (source.kind == SourceKind::kMemory) {
    bytes.assign(source.memory);
    return true;
  }
  uint8_t block[65536];
  for (;;) {
    const size_t got = ReadSource(run, source, block, sizeof block);
    if (got == 0) return true;
    if (static_cast<int64_t>(bytes.size() + got) > limit) {
      run.limitReached = true;
      return false;
    }
    bytes.append(reinterpret_cast<const char*>(block), got);
  }
}

la_ssize_t FeedRead(archive* reader, void* client, const void** buffer) {
  Feed& feed = *static_cast<Feed*>(client);
  *buffer = feed.block;
  const size_t got = ReadSource(*feed.run, *feed.source, feed.block, sizeof feed.block);
  if (feed.source->failed) {
    archive_set_error(reader, EIO, "%s", feed.source->reason.c_str());
    return -1;
  }
  return static_cast<la_ssize_t>(got);
}

la_int64_t FeedSeek(archive*, void* client, la_int64_t offset, int whence) {
  Source& source = *static_cast<Feed*>(client)->source;
  const int64_t size = source.kind == SourceKind::kMemory
                           ? static_cast<int64_t>(source.memory.size())
                           : DocumentSize(source.descriptor);
  int64_t target = offset;
  if (whence == SEEK_CUR) target += source.position;
  if (whence == SEEK_END) {
    if (size < 0) return ARCHIVE_FATAL;
    target += size;
  }
  if (target < 0) return ARCHIVE_FATAL;
  source.position = target;
  return target;
}

// The formats and filters are named one by one: some of libarchive's filters would
// start an outside program where the library lacks the code itself.
void SupportFormats(archive* reader, DocumentKind kind) {
  if (kind == DocumentKind::kSeekableArchive) {
    archive_read_support_format_zip(reader);
    archive_read_support_format_7zip(reader);
    return;
  }
  archive_read_support_format_tar(reader);
  archive_read_support_format_cpio(reader);
  archive_read_support_format_ar(reader);
  archive_read_support_format_iso9660(reader);
  if (kind != DocumentKind::kCompressed) return;
  archive_read_support_format_raw(reader);
  archive_read_support_filter_gzip(reader);
  archive_read_support_filter_bzip2(reader);
  archive_read_support_filter_xz(reader);
  archive_read_support_filter_lzma(reader);
  archive_read_support_filter_zstd(reader);
  archive_read_support_filter_lz4(reader);
  archive_read_support_filter_compress(reader);
}

std::string MemberPath(const std::string& path, archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  const std::string member = name != nullptr && *name != '\0' ? name : "?";
  return path.empty() ? member : path + ":" + member;
}

// The levels that one reader opens: each compression it undoes (it undoes a file
// compressed many times over in one go) and the archive, if there is one.
int Levels(archive* reader) {
  return archive_filter_count(reader) - 1 + (archive_format(reader) == ARCHIVE_FORMAT_RAW ? 0 : 1);
}

void ReadMembers(DocumentRun& run, archive* reader, const std::string& path, int depth) {
  archive_entry* entry = nullptr;
  bool first = true;
  while (!run.limitReached && !run.repliesFailed) {
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) return;
    if (status < ARCHIVE_WARN) {
      Reply(run, RecordKind::kUnreadable, ArchiveReason(reader));
      return;
    }
    if (first) {
      // Bytes that looked compressed but that no filter took would be told the same
      // again, level after level.
      if (Levels(reader) == 0) {
        Reply(run, RecordKind::kUnreadable, "damaged compressed data");
        return;
      }
      depth += Levels(reader);
      first = false;
      if (depth > kMaxNesting) {
        Reply(run, RecordKind::kUnreadable, "archives nested more than 8 deep");
        return;
      }
    }
    Source member;
    member.kind = SourceKind::kMember;
    member.member = reader;
    // A compressed file that holds no archive is one stream, read as the file itself.
    if (archive_format(reader) == ARCHIVE_FORMAT_RAW) {
      ReadDocument(run, member, path, depth);
      if (member.failed) Reply(run, RecordKind::kUnreadable, member.reason);
      return;
    }
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
      continue;
    }
    const std::string memberPath = MemberPath(path, entry);
    Reply(run, RecordKind::kMember, memberPath);
    ReadDocument(run, member, memberPath, depth);
    if (member.failed) {
      Reply(run, RecordKind::kUnreadable, member.reason);
      // A member whose data is damaged leaves the archive's stream where no header
      // can be found again.
      return;
    }
  }
}

void ReadArchive(DocumentRun& run, Source& source, DocumentKind kind, const std::string& path,
                 int depth) {
  std::string whole;
  Source held;
  held.kind = SourceKind::kMemory;
  Source* from = &source;
  // zip and 7-Zip keep their directory at the end: a member is read whole first, so
  // that it can be read as a file.
  const bool seekable = source.kind != SourceKind::kMember && !source.streamed;
  if (kind == DocumentKind::kSeekableArchive && !seekable) {
    if (!ReadWhole(run, source, run.maxText, whole)) return;
    if (source.failed) {
      Reply(run, RecordKind::kUnreadable, source.reason);
      return;
    }
    held.memory = whole;
    from = &held;
  }
  auto feed = std::make_unique<Feed>();
  feed->run = &run;
  feed->source = from;
  archive* reader = archive_read_new();
  SupportFormats(reader, kind);
  archive_read_set_callback_data(reader, feed.get());
  archive_read_set_read_callback(reader, FeedRead);
  if (from->kind == SourceKind::kMemory || (from->kind == SourceKind::kDescriptor && seekable)) {
    archive_read_set_seek_callback(reader, FeedSeek);
  }
  if (archive_read_open1(reader) != ARCHIVE_OK) {
    if (!run.limitReached) Reply(run, RecordKind::kUnreadable, ArchiveReason(reader));
  } else {
    ReadMembers(run, reader, path, depth);
  }
  archive_read_free(reader);
  // The failure was told where it happened.
  source.failed = false;
}

// The parsers that run in a worker: their records, text and attachments.
void ParseDocument(const DocumentRun& run, DocumentKind kind, std::string_view bytes,
                   std::string& records) {
  std::string text;
  std::string reason;
  bool ok = true;
  std::vector<MailAttachment> attachments;
  if (kind == DocumentKind::kPdf) {
    ok = run.readPdf ? PdfText(bytes, text, reason) : false;
    if (!run.readPdf) reason = "PDF documents are not read here";
  } else if (kind == DocumentKind::kOffice) {
    ok = OfficeText(bytes, text, reason);
  } else {
    MailText(bytes, text, attachments);
  }
  if (!ok) {
    AppendRecord(records, RecordKind::kUnreadable, reason);
    return;
  }
  AppendRecord(records, RecordKind::kText, text);
  for (const MailAttachment& attachment : attachments) {
    AppendRecord(records, RecordKind::kAttachment, attachment.name + '\0' + attachment.bytes);
  }
}

// Runs ParseDocument in a confined worker; the records it wrote, at most `limit`
// bytes of them, or the reason it failed.
bool ParseInWorker(DocumentRun& run, DocumentKind kind, std::string_view bytes, size_t limit,
                   std::string& records, bool& overLimit, std::string& reason) {
  Worker worker;
  if (!StartWorker(worker, reason)) return false;
  if (worker.pid == 0) {
    ConfineWorker(worker, run.workerLimits);
    std::string out;
    try {
      ParseDocument(run, kind, bytes, out);
    } catch (const std::bad_alloc&) {
      out.clear();
      AppendRecord(out, RecordKind::kUnreadable, "its reader ran out of memory");
    }
    EndWorker(WriteWorkerOutput(out) ? 0 : 1);
  }
  ReadWorkerOutput(worker, limit, records, overLimit);
  reason = FinishWorker(worker, overLimit);
  return reason.empty();
}

void ReadParsed(DocumentRun& run, DocumentKind kind, std::string_view bytes,
                const std::string& path, int depth) {
  std::string records;
  std::string reason;
  bool overLimit = false;
  const size_t limit =
      static_cast<size_t>(std::max<int64_t>(AllowedDecoded(run) - run.decoded, 0)) + 64;
  if (run.forkWorkers) {
    if (!ParseInWorker(run, kind, bytes, limit, records, overLimit, reason)) {
      Reply(run, RecordKind::kUnreadable, reason);
      return;
    }
  } else {
    ParseDocument(run, kind, bytes, records);
  }
  std::string_view rest = records;
  while (rest.size() >= kRecordHeaderSize && !run.limitReached) {
    const RecordKind recordKind = static_cast<RecordKind>(rest[0]);
    const size_t length = RecordPayloadLength(reinterpret_cast<const uint8_t*>(rest.data()));
    const std::string_view payload = rest.substr(kRecordHeaderSize, length);
    rest.remove_prefix(std::min(rest.size(), kRecordHeaderSize + length));
    if (recordKind == RecordKind::kUnreadable) {
      Reply(run, RecordKind::kUnreadable, payload);
    } else if (recordKind == RecordKind::kText) {
      ReplyText(run, payload, true);
    } else if (recordKind == RecordKind::kAttachment && payload.size() == length) {
      const size_t nul = payload.find('\0');
      const std::string name(payload.substr(0, nul));
      const std::string memberPath = path.empty() ? name : path + ":" + name;
      Source attachment;
      attachment.kind = SourceKind::kMemory;
      attachment.memory = payload.substr(nul + 1);
      run.decoded += static_cast<int64_t>(attachment.memory.size());
      Reply(run, RecordKind::kMember, memberPath);
      if (depth >= kMaxNesting) {
        Reply(run, RecordKind::kUnreadable, "documents nested more than 8 deep");
      } else {
        ReadDocument(run, attachment, memberPath, depth + 1);
      }
    }
  }
  if (overLimit) run.limitReached = true;
}

void ReadPlain(DocumentRun& run, Source& source) {
  uint8_t block[65536];
  for (;;) {
    const size_t got = ReadSource(run, source, block, sizeof block);
    if (got == 0) return;
    ReplyText(run, std::string_view(reinterpret_cast<const char*>(block), got), false);
  }
}

void ReadMarkup(DocumentRun& run, Source& source, DocumentKind kind) {
  std::string bytes;
  if (!ReadWhole(run, source, run.maxText, bytes) || source.failed) return;
  std::string text;
  std::string reason;
  const bool ok = kind == DocumentKind::kHtml
                      ? HtmlText(bytes, "", text, reason)
                      : XmlText(bytes, XmlRules::kEveryElement, text, reason);
  if (ok) {
    ReplyText(run, text, false);
  } else {
    Reply(run, RecordKind::kUnreadable, reason);
  }
}

void ReadDocument(DocumentRun& run, Source& source, const std::string& path, int depth) {
  const std::string_view head = PeekSource(run, source);
  if (source.failed || run.limitReached) return;
  const DocumentKind kind = IdentifyDocument(head);
  switch (kind) {
    case DocumentKind::kEmpty:
      return;
    case DocumentKind::kBinary:
      Reply(run, RecordKind::kBinary, {});
      return;
    case DocumentKind::kPlain:
      ReadPlain(run, source);
      return;
    case DocumentKind::kHtml:
    case DocumentKind::kXml:
      ReadMarkup(run, source, kind);
      return;
    case DocumentKind::kCompressed:
    case DocumentKind::kArchive:
    case DocumentKind::kSeekableArchive:
      if (depth >= kMaxNesting) {
        Reply(run, RecordKind::kUnreadable, "archives nested more than 8 deep");
        return;
      }
      ReadArchive(run, source, kind, path, depth);
      return;
    case DocumentKind::kPdf:
    case DocumentKind::kOffice:
    case DocumentKind::kMail: {
      std::string bytes;
      if (!ReadWhole(run, source, run.maxText, bytes) || source.failed) return;
      ReadParsed(run, kind, bytes, path, depth);
      return;
    }
  }
}

void FinishInput(DocumentRun& run, Source& source) {
  if (source.failed) Reply(run, RecordKind::kUnreadable, source.reason);
  if (run.limitReached) Reply(run, RecordKind::kLimit, {});
  Reply(run, RecordKind::kEnd, {});
  FlushReplies(run, true);
}

void StartInput(DocumentRun& run, int64_t size) {
  run.inputSize = std::max<int64_t>(size, 0);
  run.decoded = 0;
  run.limitReached = false;
}

}  // namespace

void ResetDocumentRun(DocumentRun& run) {
  run.replies.clear();
  run.writeReplies = true;
  run.forkWorkers = true;
  run.readPdf = true;
  run.workerLimits = {kWorkerCpuSeconds, kWorkerMemory};
  run.maxText = kMaxText;
  run.inputSize = 0;
  run.decoded = 0;
  run.limitReached = false;
  run.repliesFailed = false;
}

void StartDocumentReaders() {
  StartMarkupReaders();
  StartPdfReader();
}

void ReadInputDocument(DocumentRun& run, int descriptor) {
  StartInput(run, DocumentSize(descriptor));
  Source source;
  source.kind = SourceKind::kDescriptor;
  source.descriptor = descriptor;
  source.streamed = DocumentSize(descriptor) < 0;
  try {
    ReadDocument(run, source, "", 0);
  } catch (const std::bad_alloc&) {
    Reply(run, RecordKind::kUnreadable, "out of memory");
  }
  FinishInput(run, source);
}

void ReadDocumentBytes(DocumentRun& run, std::string_view bytes) {
  StartInput(run, static_cast<int64_t>(bytes.size()));
  Source source;
  source.kind = SourceKind::kMemory;
  source.memory = bytes;
  ReadDocument(run, source, "", 0);
  FinishInput(run, source);
}

}  // namespace qlmr
