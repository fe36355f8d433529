// Telling what a document is from its first bytes, never from its name.
#pragma once

#include <cstddef>
#include <string_view>

namespace qlmr {

enum class DocumentKind {
  kEmpty,
  kCompressed,  // gzip, bzip2, xz, lzma, zstd, lz4, compress: one stream, or a compressed archive
  kArchive,     // tar, cpio, ar, ISO 9660: read as it streams
  kSeekableArchive,  // zip and 7-Zip, whose directory lies at the end
  kOffice,           // Office Open XML, OpenDocument and EPUB: zip files of XML parts
  kPdf,
  kMail,  // one message, or an mbox
  kHtml,
  kXml,
  kBinary,  // none of the above, with a NUL byte
  kPlain,
};

// The bytes of the head that IdentifyDocument looks at: enough for the ISO 9660
// volume descriptor at 32 KiB and for the NUL test of binary files.
inline constexpr size_t kHeadSize = 65536;

// What the document that starts with `head` (its first kHeadSize bytes, or all of
// it) is.
DocumentKind IdentifyDocument(std::string_view head);

}  // namespace qlmr
