// Conversions to UTF-8 of our own, so that no reader needs iconv: its modules are
// files that a confined worker cannot open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlmr {

// Appends the UTF-8 form of `codePoint` (U+FFFD for one that is no character).
void AppendUtf8(uint32_t codePoint, std::string& out);

// Appends `count` UTF-16 units as UTF-8; a surrogate without its pair becomes U+FFFD.
void AppendUtf16(const uint16_t* units, size_t count, std::string& out);

// Appends ISO 8859-1 bytes as UTF-8.
void AppendLatin1(std::string_view bytes, std::string& out);

// Appends `bytes` in the character set `charset` (a MIME name, any case) as UTF-8:
// UTF-8 and ASCII as they are, ISO 8859-1 and Windows-1252 converted; any other set
// as it is.
void AppendInCharset(std::string_view bytes, std::string_view charset, std::string& out);

}  // namespace qlmr
