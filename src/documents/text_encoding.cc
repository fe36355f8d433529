// Conversions to UTF-8.
#include "documents/text_encoding.h"

#include <cctype>

namespace qlmr {
namespace {

// Equal sizes are settled first, so the loop can index `b` by `a`'s length.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, hence the casts from a
    // possibly signed char.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Windows-1252's characters at 0x80 to 0x9F, where ISO 8859-1 has control codes;
// 0 where it has none either.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

void AppendUtf8(uint32_t codePoint, std::string& out) {
  // Replaced before the branches, so that the four-byte form never sees more than 0x10FFFF and no
  // surrogate is encoded.
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | codePoint >> 6));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    // Shifts bind tighter than `&` and `|`: 0x20AC gives E2, 82, AC.
    out.push_back(static_cast<char>(0xE0 | codePoint >> 12));
    out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | codePoint >> 18));
    out.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

void AppendUtf16(const uint16_t* units, size_t count, std::string& out) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t unit = units[i];
    // `i + 1 < count` must come before the look at the next unit; a high surrogate that ends the
    // text falls through and AppendUtf8 replaces it.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // Ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
      // The low half is used up; taken again it would add a U+FFFD.
      ++i;
    } else {
      AppendUtf8(unit, out);
    }
  }
}

void AppendLatin1(std::string_view bytes, std::string& out) {
  // Without the cast a signed 0xE9 would widen to 0xFFFFFFE9 and come out as U+FFFD.
  for (const char byte : bytes) AppendUtf8(static_cast<unsigned char>(byte), out);
}

void AppendInCharset(std::string_view bytes, std::string_view charset, std::string& out) {
  if (SameName(charset, "iso-8859-1") || SameName(charset, "latin1") ||
      SameName(charset, "iso8859-1")) {
    AppendLatin1(bytes, out);
  } else if (SameName(charset, "windows-1252") || SameName(charset, "cp1252")) {
    for (const char byte : bytes) {
      const unsigned char code = static_cast<unsigned char>(byte);
      // 0x80 becomes 0x20AC; 0x81 has a 0 in the table and stays U+0081.
      const uint16_t high = code >= 0x80 && code < 0xA0 ? kWindows1252High[code - 0x80] : 0;
      AppendUtf8(high != 0 ? high : code, out);
    }
  } else {
    // Nothing is checked here, so `out` is valid UTF-8 only if `bytes` was.
    out.append(bytes);
  }
}

}  // namespace qlmr
