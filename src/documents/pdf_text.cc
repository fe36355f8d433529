// The text of PDF documents, through poppler's C++ interface.
#include "documents/pdf_text.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <memory>

#include "documents/text_encoding.h"

namespace qlmr {
namespace {

// One page with one word in a standard font: enough for poppler to load its global
// tables and its text maps.
constexpr char kWarmUpDocument[] =
    "%PDF-1.4\n"
    "1 0 obj\n"
    "<< /Type /Catalog /Pages 2 0 R >>\n"
    "endobj\n"
    "2 0 obj\n"
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"
    "endobj\n"
    "3 0 obj\n"
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 30] /Contents 4 0 R /Resources << /Font << /F1 "
    "5 0 R >> >> >>\n"
    "endobj\n"
    "4 0 obj\n"
    "<< /Length 34 >>\n"
    "stream\n"
    "BT /F1 12 Tf 10 10 Td (warm) Tj ET\n"
    "endstream\n"
    "endobj\n"
    "5 0 obj\n"
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n"
    "endobj\n"
    "xref\n"
    "0 6\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000058 00000 n \n"
    "0000000115 00000 n \n"
    "0000000239 00000 n \n"
    "0000000323 00000 n \n"
    "trailer\n"
    "<< /Size 6 /Root 1 0 R >>\n"
    "startxref\n"
    "393\n"
    "%%EOF\n";

// Kept for the life of the process: poppler gives its global tables back when its
// last document goes, and would then read them again, from files, at the next one.
poppler::document* warmUpDocument = nullptr;

void IgnoreMessage(const std::string&, void*) {}

// poppler's own conversion to UTF-8 goes through iconv, whose modules are files.
void AppendText(const poppler::ustring& text, std::string& out) {
  AppendUtf16(reinterpret_cast<const uint16_t*>(text.data()), text.size(), out);
  out.push_back('\n');
}

}  // namespace

void StartPdfReader() {
  poppler::set_debug_error_function(IgnoreMessage, nullptr);
  warmUpDocument =
      poppler::document::load_from_raw_data(kWarmUpDocument, sizeof kWarmUpDocument - 1);
  if (warmUpDocument == nullptr) return;
  std::unique_ptr<poppler::page> page(warmUpDocument->create_page(0));
  if (page != nullptr) page->text();
  warmUpDocument->get_title();
}

bool PdfText(std::string_view bytes, std::string& text, std::string& reason) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    reason = "PDF document too large";
    return false;
  }
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (document == nullptr) {
    reason = "not a PDF document that poppler can read";
    return false;
  }
  if (document->is_locked()) {
    reason = "the PDF document is encrypted";
    return false;
  }
  AppendText(document->get_title(), text);
  AppendText(document->get_author(), text);
  AppendText(document->get_subject(), text);
  AppendText(document->get_keywords(), text);
  const int pages = document->pages();
  for (int index = 0; index < pages; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (page != nullptr) AppendText(page->text(), text);
  }
  return true;
}

}  // namespace qlmr
