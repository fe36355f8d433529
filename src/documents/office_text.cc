// The text of office documents, their zip files read with libarchive and their parts
// with the XML and HTML readers.
#include "documents/office_text.h"

#include <archive.h>
#include <archive_entry.h>

#include <optional>

#include "documents/markup_text.h"

namespace qlmr {
namespace {

// A part is read whole; one that decompresses to more than this is no document a
// person wrote.
constexpr size_t kMaxPartSize = size_t{1} << 30;

// kMarkup parts go to XmlText under the rules chosen with them, kXhtml parts to HtmlText; kNone
// parts are skipped.
enum class PartKind { kNone, kMarkup, kXhtml };

// Accepts the prefix, digits and ".xml": "ppt/slides/slide12.xml" leaves "12" and passes,
// "word/headerA.xml" leaves "A" and fails. No digits at all also pass. The prefix must not overlap
// the ".xml" ending, or remove_suffix would cut more than is left.
bool Numbered(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(".xml")) return false;
  name.remove_prefix(prefix.size());
  name.remove_suffix(4);
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Which parts hold text, and under which rules their elements bound words.
PartKind KindOfPart(std::string_view name, XmlRules& rules) {
  rules = XmlRules::kOfficeOpenXml;
  if (name == "word/document.xml" || name == "word/footnotes.xml" || name == "word/endnotes.xml" ||
      name == "word/comments.xml" || name == "xl/sharedStrings.xml" ||
      Numbered(name, "word/header") || Numbered(name, "word/footer") ||
      Numbered(name, "ppt/slides/slide") || Numbered(name, "ppt/notesSlides/notesSlide")) {
    return PartKind::kMarkup;
  }
  // Only the content.xml at the top of the zip file matches, since whole paths are compared.
  if (name == "content.xml") {
    rules = XmlRules::kOpenDocument;
    return PartKind::kMarkup;
  }
  rules = XmlRules::kEveryElement;
  if (name == "docProps/core.xml" || name == "meta.xml" || name.ends_with(".opf")) {
    return PartKind::kMarkup;
  }
  if (name.ends_with(".xhtml") || name.ends_with(".html") || name.ends_with(".htm")) {
    return PartKind::kXhtml;
  }
  return PartKind::kNone;
}

// Reads the entry whose header was read last, so archive_read_next_header must come first. `part`
// is expected empty, as the limit counts what it already holds.
bool ReadPart(archive* zip, std::string& part, std::string& reason) {
  char buffer[65536];
  for (;;) {
    const la_ssize_t got = archive_read_data(zip, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      reason =
          archive_error_string(zip) != nullptr ? archive_error_string(zip) : "damaged zip file";
      return false;
    }
    // Checked before appending, so `part` never grows beyond kMaxPartSize, whatever size the zip
    // file declares.
    if (part.size() + static_cast<size_t>(got) > kMaxPartSize) {
      reason = "a part of the document is too large";
      return false;
    }
    part.append(buffer, static_cast<size_t>(got));
  }
}

bool ReadParts(archive* zip, std::string& text, std::string& reason) {
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(zip, &entry);
    if (status == ARCHIVE_EOF) return true;
    // libarchive's failure codes lie below ARCHIVE_WARN; after a mere warning the entry is still
    // usable.
    if (status < ARCHIVE_WARN) {
      reason =
          archive_error_string(zip) != nullptr ? archive_error_string(zip) : "damaged zip file";
      return false;
    }
    const char* path = archive_entry_pathname(entry);
    XmlRules rules;
    const PartKind kind = path == nullptr ? PartKind::kNone : KindOfPart(path, rules);
    // The unread data is passed over by the next header call. `rules` is unset when the path is
    // null, but this leaves before it is used.
    if (kind == PartKind::kNone) continue;
    std::string part;
    if (!ReadPart(zip, part, reason)) return false;
    // Keeps the last word of one part from joining the first of the next.
    text.push_back('\n');
    const bool ok = kind == PartKind::kXhtml ? HtmlText(part, "", text, reason)
                                             : XmlText(part, rules, text, reason);
    if (!ok) {
      // Names the part at fault, as in "word/document.xml: malformed XML". Text from earlier parts
      // stays in `text`.
      reason = std::string(path) + ": " + reason;
      return false;
    }
  }
}

}  // namespace

bool OfficeText(std::string_view bytes, std::string& text, std::string& reason) {
  archive* zip = archive_read_new();
  archive_read_support_format_zip(zip);
  // libarchive reads from `bytes` directly, so they must stay in place until the archive is freed.
  bool ok = archive_read_open_memory(zip, bytes.data(), bytes.size()) == ARCHIVE_OK;
  if (!ok) {
    reason = archive_error_string(zip) != nullptr ? archive_error_string(zip) : "damaged zip file";
  }
  ok = ok && ReadParts(zip, text, reason);
  // Reached on success and failure alike. The error string belongs to the archive, so `reason` has
  // to be copied before this.
  archive_read_free(zip);
  return ok;
}

}  // namespace qlmr
