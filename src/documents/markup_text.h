// The text of HTML and XML documents: what a person reads, with the ends of words
// where the markup puts them. The readers know markup, not words: they only lay
// line feeds where a word must end.
#pragma once

#include <string>
#include <string_view>

namespace qlmr {

// Loads the XML library's parser and silences its messages; once per process, before
// any document is read.
void StartMarkupReaders();

// Appends the text of the HTML page `bytes` to `text`: the text between the tags
// (script and style left out) and the values of alt, title and of the content of
// meta description and keywords, with character references decoded to UTF-8. Block
// elements, br and attribute values end words; inline elements do not. `charset` is
// the page's character set when something outside it says ("" for the page's own
// declaration). False, with the reason, when nothing could be parsed.
bool HtmlText(std::string_view bytes, std::string_view charset, std::string& text,
              std::string& reason);

// How the elements of an XML document bound its words.
enum class XmlRules {
  kEveryElement,   // each element's start and end ends a word
  kOfficeOpenXml,  // text only in text runs (w:t, a:t, t), which join;
                   // paragraphs, cells, tabs and breaks end words
  kOpenDocument,   // all text; spans join; paragraphs, cells, tabs, breaks end words
};

// Appends the text of the XML document `bytes` to `text` under `rules`. False, with
// the reason, when it is no well-formed XML.
bool XmlText(std::string_view bytes, XmlRules rules, std::string& text, std::string& reason);

}  // namespace qlmr
