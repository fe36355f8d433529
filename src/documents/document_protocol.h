// The records that qlmr and its document reader (qlmr-read) exchange. qlmr hands the
// reader one opened input file at a time over a socket (the descriptor travels with a
// one-byte message), and reads back the file's text as framed records: one byte of
// kind, four bytes of payload length (little-endian), the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlmr {

enum class RecordKind : uint8_t {
  kMember = 'N',      // a member starts: its path after the file's name, "B" or "A:B"
  kText = 'T',        // text of the current file or member
  kBinary = 'B',      // the current file or member is binary and was passed over
  kUnreadable = 'E',  // the current file or member could not be read: the reason
  kLimit = 'L',       // the file gave more text than is read from one file; the rest is not read
  kAttachment = 'A',  // from a worker only: an attachment's name, a NUL, its bytes
  kEnd = 'Z',         // the file is done
};

inline constexpr size_t kRecordHeaderSize = 5;

// The largest payload of one record, so that a reader can bound what it holds.
inline constexpr uint32_t kMaxRecordPayload = 1u << 30;

// Appends one framed record to `out`.
inline void AppendRecord(std::string& out, RecordKind kind, std::string_view payload) {
  const uint32_t length = static_cast<uint32_t>(payload.size());
  out.push_back(static_cast<char>(kind));
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(length >> shift));
  out.append(payload);
}

// The payload length in a record header of kRecordHeaderSize bytes.
inline uint32_t RecordPayloadLength(const uint8_t* header) {
  return static_cast<uint32_t>(header[1]) | static_cast<uint32_t>(header[2]) << 8 |
         static_cast<uint32_t>(header[3]) << 16 | static_cast<uint32_t>(header[4]) << 24;
}

}  // namespace qlmr
