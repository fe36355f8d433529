// The text of HTML and XML documents, through libxml2's HTML and XML readers.
#include "documents/markup_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <cstring>

namespace qlmr {
namespace {

// libxml2 reports through a function; the readers keep quiet and report the outcome.
void IgnoreMessage(void*, const char*, ...) {}
void IgnoreError(void*, xmlErrorPtr) {}

// Compares whole names, case included. libxml2's HTML parser gives element names in lower case,
// and in XML a bound namespace prefix is not part of `name`, so "p" matches w:p, a:p and text:p
// alike.
bool NameIn(const xmlChar* name, std::initializer_list<const char*> names) {
  for (const char* candidate : names) {
    if (std::strcmp(reinterpret_cast<const char*>(name), candidate) == 0) return true;
  }
  return false;
}

// These elements end a word at both their start and their end: two cells "a" and "b" give "a" and
// "b" on separate lines, while "wo" in a b element followed by "rd" stays "word".
bool HtmlBlock(const xmlChar* name) {
  return NameIn(
      name,
      {"p",        "div",        "li",     "td",      "th",      "tr",     "h1",    "h2",   "h3",
       "h4",       "h5",         "h6",     "title",   "head",    "body",   "table", "ul",   "ol",
       "pre",      "blockquote", "html",   "address", "article", "aside",  "dd",    "dl",   "dt",
       "fieldset", "figcaption", "figure", "footer",  "form",    "header", "hr",    "main", "nav",
       "section",  "caption",    "thead",  "tbody",   "tfoot",   "option"});
}

// xmlGetProp returns a copy that the caller must free, or null when the attribute is absent. The
// line feeds keep the value apart from the text around the element.
void AppendProperty(xmlNode* node, const char* attribute, std::string& text) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(attribute));
  if (value == nullptr) return;
  text.push_back('\n');
  text.append(reinterpret_cast<const char*>(value));
  text.push_back('\n');
  xmlFree(value);
}

bool MetaWithText(xmlNode* node) {
  xmlChar* name = xmlGetProp(node, reinterpret_cast<const xmlChar*>("name"));
  if (name == nullptr) return false;
  std::string lower(reinterpret_cast<const char*>(name));
  xmlFree(name);
  // HTML compares these names without regard to case, so "Keywords" must match too; adding 32
  // turns "K" (75) into "k" (107).
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "description" || lower == "keywords";
}

// Returns whether the children of `node` are read.
bool EnterHtml(xmlNode* node, std::string& text) {
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    if (node->content != nullptr) text.append(reinterpret_cast<const char*>(node->content));
    return false;
  }
  if (node->type != XML_ELEMENT_NODE) return false;
  // Refused before the attributes are read, so neither the content nor an alt or title of these
  // elements reaches the text.
  if (NameIn(node->name, {"script", "style", "template"})) return false;
  // br is no block: it breaks here once and adds nothing in LeaveHtml.
  if (HtmlBlock(node->name) || NameIn(node->name, {"br"})) text.push_back('\n');
  AppendProperty(node, "alt", text);
  AppendProperty(node, "title", text);
  if (NameIn(node->name, {"meta"}) && MetaWithText(node)) AppendProperty(node, "content", text);
  return true;
}

void LeaveHtml(xmlNode* node, std::string& text) {
  if (node->type == XML_ELEMENT_NODE && HtmlBlock(node->name)) text.push_back('\n');
}

// Elements that end a word in office documents. Spans and runs are not listed, so a word split
// over several of them stays whole.
bool OfficeBreak(const xmlChar* name) {
  return NameIn(name, {"p", "h", "tc", "table-cell", "tab", "br", "line-break", "s", "cr", "si",
                       "tr", "table-row"});
}

bool EnterXml(xmlNode* node, XmlRules rules, std::string& text) {
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    // In Office Open XML only text directly inside a "t" element counts. This leaves out field
    // instructions, which sit in other elements, and the white space used to indent the markup.
    const bool read = rules != XmlRules::kOfficeOpenXml ||
                      (node->parent != nullptr && NameIn(node->parent->name, {"t"}));
    if (read && node->content != nullptr) {
      text.append(reinterpret_cast<const char*>(node->content));
    }
    return false;
  }
  // Comments and entity references also end here. Not entering a reference matters: its child is
  // the entity's declaration, and following it would expand the entity after all.
  if (node->type != XML_ELEMENT_NODE) return false;
  if (rules == XmlRules::kEveryElement || OfficeBreak(node->name)) text.push_back('\n');
  return true;
}

void LeaveXml(xmlNode* node, XmlRules rules, std::string& text) {
  if (node->type != XML_ELEMENT_NODE) return;
  if (rules == XmlRules::kEveryElement || OfficeBreak(node->name)) text.push_back('\n');
}

// Visits the tree below `document` in document order without recursion, so that a
// deeply nested document cannot exhaust the stack.
void WalkTree(xmlDoc* document, bool html, XmlRules rules, std::string& text) {
  // libxml2 lays out xmlDoc and xmlNode with the same leading fields, so the document can stand as
  // the parent at which the climb ends.
  xmlNode* const top = reinterpret_cast<xmlNode*>(document);
  xmlNode* node = document->children;
  while (node != nullptr) {
    const bool descend = html ? EnterHtml(node, text) : EnterXml(node, rules, text);
    if (descend && node->children != nullptr) {
      node = node->children;
      continue;
    }
    // Reached when a node has no children to read. It is left, then the walk moves to its next
    // sibling or climbs, leaving each parent whose children are done. For a p holding "a" and a b
    // with "c", this leaves "c", b and p in turn and gives "ac" between two line feeds. Nodes
    // whose children were refused are left here too, so the Leave functions must add nothing for
    // them.
    for (;;) {
      if (html) {
        LeaveHtml(node, text);
      } else {
        LeaveXml(node, rules, text);
      }
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
      node = node->parent;
      if (node == nullptr || node == top) return;
    }
  }
}

// libxml2 takes lengths as int, and a larger size would not fit the cast. Beyond INT32_MAX only
// the first 2147483647 bytes are parsed.
int Length(std::string_view bytes) {
  return bytes.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(bytes.size());
}

}  // namespace

void StartMarkupReaders() {
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
  xmlSetStructuredErrorFunc(nullptr, IgnoreError);
}

bool HtmlText(std::string_view bytes, std::string_view charset, std::string& text,
              std::string& reason) {
  // A string_view need not end in a null byte, but libxml2 expects a C string, hence the copy. An
  // empty charset is passed as null, which leaves the choice to libxml2 and the page's
  // declaration.
  const std::string encoding(charset);
  htmlDocPtr document = htmlReadMemory(
      bytes.data(), Length(bytes), nullptr, encoding.empty() ? nullptr : encoding.c_str(),
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (document == nullptr) {
    reason = "not an HTML page that can be parsed";
    return false;
  }
  // The rules argument has no effect on HTML; any value would do.
  WalkTree(document, true, XmlRules::kEveryElement, text);
  xmlFreeDoc(document);
  return true;
}

bool XmlText(std::string_view bytes, XmlRules rules, std::string& text, std::string& reason) {
  // No entity is loaded from outside and none is expanded in place: a document of
  // nested entities stays its own size.
  xmlDocPtr document = xmlReadMemory(bytes.data(), Length(bytes), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // Without the recover option, malformed XML gives no tree, so nothing has been added to `text`
  // when this returns false.
  if (document == nullptr) {
    reason = "malformed XML";
    return false;
  }
  WalkTree(document, false, rules, text);
  xmlFreeDoc(document);
  return true;
}

}  // namespace qlmr
