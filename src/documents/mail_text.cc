// A small MIME reader. GMime would bring GLib and GObject into a worker that may only
// read memory and write its text back, and would convert character sets with iconv,
// whose modules are files; what mail needs here is a few hundred lines.
#include "documents/mail_text.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "documents/markup_text.h"
#include "documents/text_encoding.h"

namespace qlmr {
namespace {

// Multipart bodies inside multipart bodies, at most this deep.
constexpr int kMaxMimeDepth = 32;

// SplitEntity stores the name in lower case, so look-ups can compare it directly; the value stays
// encoded until DecodeHeaderValue or Parameter reads it.
struct Field {
  std::string name;  // in lower case
  std::string value;
};

// A message or one part of a multipart body. The fields are copies, but the body is a view into
// the text given to SplitEntity, so that text must outlive the entity.
struct Entity {
  std::vector<Field> fields;
  std::string_view body;
};

// Works byte by byte, so an offset found in the result also holds in `text`; Parameter relies on
// this. The cast keeps bytes above 127 from reaching std::tolower as negative values.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// The next line of `text` without its line end; `text` moves past it.
std::string_view NextLine(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The header fields (continuation lines joined) and the body after the empty line.
Entity SplitEntity(std::string_view text) {
  Entity entity;
  while (!text.empty()) {
    const std::string_view line = NextLine(text);
    if (line.empty()) break;
    // A line that starts with a blank continues the field before it: "Subject: a" followed by " b"
    // gives the value "a b". With no field yet, it is treated like any other line.
    if ((line.front() == ' ' || line.front() == '\t') && !entity.fields.empty()) {
      entity.fields.back().value += ' ';
      entity.fields.back().value += Trim(line);
      continue;
    }
    const size_t colon = line.find(':');
    // A line without a colon is skipped and does not end the header; only an empty line does.
    if (colon == std::string_view::npos) continue;
    entity.fields.push_back(
        {Lower(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
  }
  entity.body = text;
  return entity;
}

// The first field of that name wins when a header repeats it, and a missing one gives an empty
// string. `name` must be in lower case.
std::string FieldValue(const Entity& entity, std::string_view name) {
  for (const Field& field : entity.fields) {
    if (field.name == name) return field.value;
  }
  return {};
}

// A parameter of a Content-Type or Content-Disposition value ("charset", "boundary");
// the RFC 2231 form name*=charset'language'percent-encoded is read too.
std::string Parameter(std::string_view value, std::string_view name) {
  const std::string lower = Lower(value);
  // The whole value is searched for the plain form before the extended one, so name= wins over
  // name*= when both are present.
  for (const bool extended : {false, true}) {
    const std::string key = std::string(name) + (extended ? "*=" : "=");
    size_t at = 0;
    while ((at = lower.find(key, at)) != std::string::npos) {
      // A match counts only at the start or after ";" or white space. Looking up "name" in
      // "attachment; filename=a" finds "name=" right after "file" and searches on.
      if (at > 0 && lower[at - 1] != ';' &&
          !std::isspace(static_cast<unsigned char>(lower[at - 1]))) {
        ++at;
        continue;
      }
      // Cut from `value`, not from `lower`, because boundaries and file names must keep their
      // case.
      std::string_view rest = value.substr(at + key.size());
      std::string result;
      // Between quotes a ";" belongs to the value; without quotes it ends it.
      if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        result = std::string(rest.substr(0, rest.find('"')));
      } else {
        result = std::string(Trim(rest.substr(0, rest.find(';'))));
      }
      if (!extended) return result;
      // The text starts after the second quote mark: UTF-8'en'a%20b gives "a b". With no quote
      // mark the inner find returns npos, npos + 1 wraps to 0, the outer search fails too, and the
      // value is decoded from its start.
      const size_t quote = result.find('\'', result.find('\'') + 1);
      std::string decoded;
      for (size_t i = quote == std::string::npos ? 0 : quote + 1; i < result.size(); ++i) {
        if (result[i] == '%' && i + 2 < result.size() &&
            std::isxdigit(static_cast<unsigned char>(result[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(result[i + 2]))) {
          decoded.push_back(static_cast<char>(std::stoi(result.substr(i + 1, 2), nullptr, 16)));
          i += 2;
        } else {
          decoded.push_back(result[i]);
        }
      }
      return decoded;
    }
  }
  return {};
}

// -1 tells a character that is no hexadecimal digit from the digit 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Each character adds 6 bits, and a byte goes out once 8 are waiting. "T" (19) and "W" (22) make
// 010011010110: the top 8 bits are 77, "M", and 4 stay for the next byte. Bits already written
// remain higher up in `bits`, where the mask hides them.
std::string DecodeBase64(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else if (c == '=') {
      // Padding ends the data; the fewer than 8 bits still waiting are dropped.
      break;
    } else {
      // Line breaks and other characters outside the alphabet are skipped, so a body folded into
      // lines decodes as one run.
      continue;
    }
    bits = bits << 6 | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>(bits >> count & 0xFF));
    }
  }
  return out;
}

// Quoted-printable; in a header's Q encoding "_" stands for a space.
std::string DecodeQuotedPrintable(std::string_view text, bool header) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_' && header) {
      out.push_back(' ');
    } else if (c != '=') {
      // For example, "=3D" gives 3 * 16 + 13 = 61, which is "=" itself.
      out.push_back(c);
    } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      // A soft line break: "=" at the end of a line, blanks after it allowed.
      size_t next = i + 1;
      while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
      if (next < text.size() && text[next] == '\r') ++next;
      if (next < text.size() && text[next] == '\n') {
        // The loop's own step then passes the line feed, so the two lines join with nothing
        // between them.
        i = next;
      } else if (next >= text.size()) {
        i = next;
      } else {
        // An "=" that starts neither an escape nor a soft line break is kept, and the characters
        // after it are read as usual.
        out.push_back(c);
      }
    }
  }
  return out;
}

// `encoding` must come trimmed and in lower case. Any other name, and an empty one, passes the
// bytes through unchanged, which is right for 7bit, 8bit and binary.
std::string DecodeBody(std::string_view body, const std::string& encoding) {
  if (encoding == "base64") return DecodeBase64(body);
  if (encoding == "quoted-printable") return DecodeQuotedPrintable(body, false);
  return std::string(body);
}

// Declared ahead because ReadEntity and ReadMultipart call each other.
void ReadEntity(const Entity& entity, int depth, std::string& text,
                std::vector<MailAttachment>& attachments);

// Cuts the body at its delimiter lines and reads each part as an entity one level deeper.
// `partStart` is the first byte after the latest delimiter line; it is null until the first one,
// which leaves out the preamble. Text after the closing delimiter is not reached.
void ReadMultipart(std::string_view body, const std::string& boundary, int depth, std::string& text,
                   std::vector<MailAttachment>& attachments) {
  // With an empty boundary, every line holding just "--" would pass for a delimiter.
  if (boundary.empty()) return;
  const std::string delimiter = "--" + boundary;
  std::string_view rest = body;
  const char* partStart = nullptr;
  while (!rest.empty()) {
    const char* lineStart = rest.data();
    const std::string_view line = NextLine(rest);
    if (!line.starts_with(delimiter)) continue;
    const std::string_view after = Trim(line.substr(delimiter.size()));
    // Only blanks or the closing "--" may follow. With the boundary "a", the line "--ab" is
    // therefore content, not a delimiter.
    if (!after.empty() && after != "--") continue;
    if (partStart != nullptr) {
      std::string_view part(partStart, static_cast<size_t>(lineStart - partStart));
      ReadEntity(SplitEntity(part), depth + 1, text, attachments);
    }
    if (after == "--") return;
    partStart = rest.data();
  }
  // A last part without its closing delimiter is read all the same.
  if (partStart != nullptr) {
    std::string_view part(partStart, static_cast<size_t>(body.data() + body.size() - partStart));
    ReadEntity(SplitEntity(part), depth + 1, text, attachments);
  }
}

// Sends an entity where its type and disposition lead: multipart bodies to ReadMultipart, an
// embedded message back into this function, text to `text`, the rest to `attachments`. Each nested
// step raises `depth`, which bounds the recursion; what lies deeper than kMaxMimeDepth is left out
// without an error.
void ReadEntity(const Entity& entity, int depth, std::string& text,
                std::vector<MailAttachment>& attachments) {
  if (depth > kMaxMimeDepth) return;
  const std::string contentType = FieldValue(entity, "content-type");
  std::string type = Lower(Trim(contentType.substr(0, contentType.find(';'))));
  // MIME's default when an entity names no type.
  if (type.empty()) type = "text/plain";
  if (type.starts_with("multipart/")) {
    ReadMultipart(entity.body, Parameter(contentType, "boundary"), depth, text, attachments);
    return;
  }
  const std::string encoding = Lower(Trim(FieldValue(entity, "content-transfer-encoding")));
  std::string decoded = DecodeBody(entity.body, encoding);
  const std::string disposition = FieldValue(entity, "content-disposition");
  const bool attached = Lower(Trim(disposition.substr(0, disposition.find(';')))) == "attachment";
  if (type == "message/rfc822" && !attached) {
    // `inner` views `decoded`, which must therefore stay unchanged until the nested call returns.
    const Entity inner = SplitEntity(decoded);
    ReadEntity(inner, depth + 1, text, attachments);
    return;
  }
  // The attachment mark outweighs the type: a text/html part marked so is not added to `text`.
  if (attached || !type.starts_with("text/")) {
    std::string name = DecodeHeaderValue(Parameter(disposition, "filename"));
    if (name.empty()) name = DecodeHeaderValue(Parameter(contentType, "name"));
    // The number counts the whole list, named attachments included: an unnamed one after one named
    // file becomes "attachment 2".
    if (name.empty()) name = "attachment " + std::to_string(attachments.size() + 1);
    attachments.push_back({name, std::move(decoded)});
    return;
  }
  const std::string charset = Parameter(contentType, "charset");
  // The line feeds around a part keep its first and last words from joining those of its
  // neighbours.
  text.push_back('\n');
  if (type == "text/html") {
    std::string utf8;
    AppendInCharset(decoded, charset, utf8);
    std::string reason;
    // The text was converted just above, so the parser is told UTF-8 instead of being left to the
    // page's own declaration. A page that fails to parse adds nothing and does not stop the
    // message.
    HtmlText(utf8, "UTF-8", text, reason);
  } else {
    AppendInCharset(decoded, charset, text);
  }
  text.push_back('\n');
}

bool ReadableField(const std::string& name) {
  for (const char* readable : {"subject", "from", "to", "cc", "reply-to", "sender", "organization",
                               "keywords", "comments"}) {
    if (name == readable) return true;
  }
  return false;
}

// The header texts come first, in the order of the message and with repeated fields kept; the body
// follows, starting at depth 0.
void ReadMessage(std::string_view message, std::string& text,
                 std::vector<MailAttachment>& attachments) {
  const Entity entity = SplitEntity(message);
  for (const Field& field : entity.fields) {
    if (!ReadableField(field.name)) continue;
    text.push_back('\n');
    text += DecodeHeaderValue(field.value);
    text.push_back('\n');
  }
  ReadEntity(entity, 0, text, attachments);
}

}  // namespace

// Copies plain text and decodes the encoded words between it. In "=?UTF-8?Q?a_b?=" `start` is 0,
// `charsetEnd` 7, `encodingEnd` 9 and `end` 13; the charset is "UTF-8", the encoded text "a_b",
// the result "a b", and the search goes on at 15.
std::string DecodeHeaderValue(std::string_view value) {
  std::string out;
  size_t at = 0;
  bool afterEncodedWord = false;
  while (at < value.size()) {
    const size_t start = value.find("=?", at);
    std::string_view plain =
        value.substr(at, start == std::string_view::npos ? value.npos : start - at);
    size_t charsetEnd = start == std::string_view::npos ? value.npos : value.find('?', start + 2);
    size_t encodingEnd =
        charsetEnd == std::string_view::npos ? value.npos : value.find('?', charsetEnd + 1);
    size_t end =
        encodingEnd == std::string_view::npos ? value.npos : value.find("?=", encodingEnd + 1);
    // Without a complete word ahead, or with an encoding name that is not one letter long, all
    // that remains is copied as it stands. A value with no encoded words takes this path at once.
    if (end == std::string_view::npos || encodingEnd != charsetEnd + 2) {
      out.append(value.substr(at));
      break;
    }
    // White space between two encoded words is no part of the text.
    if (!(afterEncodedWord && Trim(plain).empty())) out.append(plain);
    std::string charset(value.substr(start + 2, charsetEnd - start - 2));
    // The charset may carry a language, as in "UTF-8*en"; only what precedes the star names the
    // set.
    charset = charset.substr(0, charset.find('*'));
    const char encoding =
        static_cast<char>(std::toupper(static_cast<unsigned char>(value[charsetEnd + 1])));
    const std::string_view encoded = value.substr(encodingEnd + 1, end - encodingEnd - 1);
    if (encoding == 'B') {
      AppendInCharset(DecodeBase64(encoded), charset, out);
    } else if (encoding == 'Q') {
      AppendInCharset(DecodeQuotedPrintable(encoded, true), charset, out);
    } else {
      // A word in an unknown encoding is kept whole, its marks included.
      out.append(value.substr(start, end + 2 - start));
    }
    afterEncodedWord = true;
    at = end + 2;
  }
  return out;
}

void MailText(std::string_view bytes, std::string& text, std::vector<MailAttachment>& attachments) {
  if (!bytes.starts_with("From ")) {
    ReadMessage(bytes, text, attachments);
    return;
  }
  // An mbox: each message starts with a "From " line at the start of a line.
  std::string_view rest = bytes;
  while (!rest.empty()) {
    // Drops the "From " separator, which is no header field of the message.
    NextLine(rest);
    // The line feed found here stays with the message it ends, so `rest` begins with the next
    // "From " line in the following round. The last message takes everything left, which ends the
    // loop.
    const size_t next = rest.find("\nFrom ");
    const std::string_view message =
        rest.substr(0, next == std::string_view::npos ? rest.size() : next + 1);
    ReadMessage(message, text, attachments);
    rest.remove_prefix(message.size());
  }
}

}  // namespace qlmr
