// The text of PDF documents through poppler: every page's text and the document
// information (title, author, subject, keywords).
#pragma once

#include <string>
#include <string_view>

namespace qlmr {

// Loads poppler's tables (the files it reads once, at its first document) by reading
// a small built-in document, and routes its messages away from standard error. Once
// per process, before any filter stops it from opening files; what it loads stays
// for the life of the process.
void StartPdfReader();

// Appends the text of the PDF document `bytes` to `text`: each page's text and each
// information entry end words. False, with the reason, when poppler cannot read it.
bool PdfText(std::string_view bytes, std::string& text, std::string& reason);

}  // namespace qlmr
