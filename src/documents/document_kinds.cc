// Telling what a document is from its first bytes.
#include "documents/document_kinds.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace qlmr {
namespace {

bool At(std::string_view head, size_t offset, std::string_view magic) {
  return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
}

bool Compressed(std::string_view head) {
  using namespace std::string_view_literals;
  return At(head, 0, "\x1f\x8b"sv) || At(head, 0, "\x1f\x9d"sv) ||
         (At(head, 0, "BZh") && head.size() > 3 && head[3] >= '1' && head[3] <= '9') ||
         At(head, 0,
            "\xfd"
            "7zXZ\0"sv) ||
         At(head, 0, "\x28\xb5\x2f\xfd"sv) || At(head, 0, "\x04\x22\x4d\x18"sv) ||
         At(head, 0, "\x02\x21\x4c\x18"sv) ||
         // lzma_alone: the usual properties byte, then a dictionary size whose low
         // bytes are 0, and an unknown size or one that is not absurd.
         (At(head, 0, "\x5d\0\0"sv) && head.size() >= 13 &&
          (static_cast<uint8_t>(head[12]) == 0 || static_cast<uint8_t>(head[12]) == 0xff));
}

bool StreamedArchive(std::string_view head) {
  using namespace std::string_view_literals;
  return At(head, 257, "ustar") || At(head, 0, "070701") || At(head, 0, "070702") ||
         At(head, 0, "070707") || At(head, 0, "\xc7\x71"sv) || At(head, 0, "\x71\xc7"sv) ||
         At(head, 0, "!<arch>\n") || At(head, 32769, "CD001");
}

// The name of the first member of a zip file and, when it is stored, its first bytes.
bool OfficeZip(std::string_view head) {
  if (head.size() < 30) return false;
  const auto word = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(head[at])) |
           static_cast<size_t>(static_cast<uint8_t>(head[at + 1])) << 8;
  };
  const size_t nameLength = word(26);
  const size_t extraLength = word(28);
  if (head.size() < 30 + nameLength) return false;
  const std::string_view name = head.substr(30, nameLength);
  if (name == "mimetype") {
    // OpenDocument and EPUB put their media type first, uncompressed.
    const std::string_view content =
        head.substr(std::min(head.size(), 30 + nameLength + extraLength));
    return content.starts_with("application/vnd.oasis.opendocument.") ||
           content.starts_with("application/epub+zip");
  }
  for (const std::string_view first : {"[Content_Types].xml", "_rels/.rels"}) {
    if (name == first) return true;
  }
  for (const std::string_view folder : {"docProps/", "word/", "xl/", "ppt/"}) {
    if (name.starts_with(folder)) return true;
  }
  return false;
}

bool LooksLikeMarkup(std::string_view text, std::string_view tag) {
  std::string lower(text.substr(0, 1024));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(tag) != std::string::npos;
}

// A page, or a piece of one that starts with markup that only HTML has.
bool Html(std::string_view text) {
  for (const std::string_view tag :
       {"<!doctype html", "<html", "<head", "<body", "<p>", "<p ", "<div", "<br", "<table",
        "<title", "<meta", "<a href", "<span", "<h1", "<h2", "<ul", "<img"}) {
    if (LooksLikeMarkup(text, tag)) return true;
  }
  return false;
}

// A mail message starts with header fields; mbox files with "From " lines. The first
// field must be one that a message starts with, and the head must hold the fields
// that every message has.
bool Mail(std::string_view head) {
  if (head.starts_with("From ")) {
    const size_t lineEnd = head.find('\n');
    if (lineEnd == std::string_view::npos) return false;
    head.remove_prefix(lineEnd + 1);
  }
  const size_t colon = head.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 40) return false;
  std::string first(head.substr(0, colon));
  for (char& c : first) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  static constexpr std::array<std::string_view, 12> kFirstFields = {
      "return-path", "received",   "from",         "to",           "subject",
      "date",        "message-id", "mime-version", "delivered-to", "x-mozilla-status",
      "reply-to",    "sender"};
  bool known = false;
  for (const std::string_view field : kFirstFields) known = known || first == field;
  if (!known) return false;
  const size_t end =
      head.find("\n\n") != std::string_view::npos ? head.find("\n\n") : head.find("\r\n\r\n");
  std::string fields(head.substr(0, end == std::string_view::npos ? head.size() : end));
  for (char& c : fields) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return fields.find("\nfrom:") != std::string::npos || first == "from" ||
         fields.find("\nsubject:") != std::string::npos || first == "subject";
}

}  // namespace

DocumentKind IdentifyDocument(std::string_view head) {
  using namespace std::string_view_literals;
  if (head.empty()) return DocumentKind::kEmpty;
  if (Compressed(head)) return DocumentKind::kCompressed;
  if (At(head, 0, "PK\x03\x04"sv) || At(head, 0, "PK\x05\x06"sv)) {
    return OfficeZip(head) ? DocumentKind::kOffice : DocumentKind::kSeekableArchive;
  }
  if (At(head, 0, "7z\xbc\xaf\x27\x1c"sv)) return DocumentKind::kSeekableArchive;
  if (StreamedArchive(head)) return DocumentKind::kArchive;
  if (head.substr(0, 1024).find("%PDF-") != std::string_view::npos) return DocumentKind::kPdf;
  if (head.find('\0') != std::string_view::npos) return DocumentKind::kBinary;
  std::string_view text = head;
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  if (text.starts_with("<")) {
    if (Html(text)) return DocumentKind::kHtml;
    if (text.starts_with("<?xml")) return DocumentKind::kXml;
  }
  if (Mail(head)) return DocumentKind::kMail;
  return DocumentKind::kPlain;
}

}  // namespace qlmr
