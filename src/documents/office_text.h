// The text of office documents: Office Open XML (docx, xlsx, pptx), OpenDocument
// (odt, ods, odp) and EPUB, all zip files of XML parts.
#pragma once

#include <string>
#include <string_view>

namespace qlmr {

// Appends the text of the office document `bytes` (a zip file) to `text`: the parts
// that hold its text and its metadata (docProps/core.xml, meta.xml, the EPUB
// package file), in the order the zip file holds them. False, with the reason, when
// the zip file or a text part cannot be read.
bool OfficeText(std::string_view bytes, std::string& text, std::string& reason);

}  // namespace qlmr
