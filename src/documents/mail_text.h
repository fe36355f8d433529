// The text of mail: one message or an mbox of many, read with a small MIME reader of
// our own (headers, multipart bodies, base64 and quoted-printable, RFC 2047 words).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qlmr {

struct MailAttachment {
  std::string name;   // its file name as the message gives it, else "attachment N"
  std::string bytes;  // decoded
};

// Appends to `text` the decoded header texts that a person reads (Subject, From,
// To, Cc, Reply-To, Sender, Organization, Keywords, Comments) and every text part
// decoded, in UTF-8 where its character set is UTF-8, ASCII, ISO 8859-1 or
// Windows-1252 (HTML parts through the HTML reader); every other part, and every
// part marked as an attachment, goes to `attachments` to be read as a document.
void MailText(std::string_view bytes, std::string& text, std::vector<MailAttachment>& attachments);

// The decoded form of a header value: RFC 2047 encoded words in UTF-8, the white
// space between two adjacent ones dropped.
std::string DecodeHeaderValue(std::string_view value);

}  // namespace qlmr
