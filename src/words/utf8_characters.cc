// The characters of --utf8 words: a UTF-8 decoder of our own (invalid bytes must
// become one-byte characters, which ICU's macros do not give for every case) and
// ICU's general categories, White_Space and simple case mappings.
#include "words/utf8_characters.h"

#include <unicode/uchar.h>

#include <array>

namespace qlmr {
namespace {

// What a lead byte allows: the sequence's length, and the range of its second byte.
// The narrowed ranges after E0, ED, F0 and F4 are what shut out overlong forms,
// surrogates and code points past U+10FFFF; every later byte is 80 to BF. Length 0:
// the byte begins no sequence (a continuation byte, C0, C1, F5 to FF).
struct LeadByte {
  uint8_t length;
  uint8_t low;
  uint8_t high;
};

constexpr std::array<LeadByte, 256> kLeadBytes = [] {
  std::array<LeadByte, 256> leads{};
  for (int byte = 0; byte < 0x80; ++byte) leads[byte] = {1, 0, 0};
  for (int byte = 0xC2; byte <= 0xDF; ++byte) leads[byte] = {2, 0x80, 0xBF};
  for (int byte = 0xE0; byte <= 0xEF; ++byte) leads[byte] = {3, 0x80, 0xBF};
  leads[0xE0] = {3, 0xA0, 0xBF};
  leads[0xED] = {3, 0x80, 0x9F};
  for (int byte = 0xF0; byte <= 0xF4; ++byte) leads[byte] = {4, 0x80, 0xBF};
  leads[0xF0] = {4, 0x90, 0xBF};
  leads[0xF4] = {4, 0x80, 0x8F};
  return leads;
}();

// The payload bits of the lead byte for each sequence length.
constexpr std::array<uint8_t, 5> kLeadBits = {0, 0x7F, 0x1F, 0x0F, 0x07};

size_t Invalid(uint8_t byte, uint32_t& code) {
  code = kInvalidCharacter + byte;
  return 1;
}

}  // namespace

size_t DecodeUtf8(const uint8_t* bytes, size_t available, uint32_t& code) {
  const uint8_t lead = bytes[0];
  const LeadByte rule = kLeadBytes[lead];
  if (rule.length == 0) return Invalid(lead, code);
  uint32_t value = lead & kLeadBits[rule.length];
  for (size_t at = 1; at < rule.length; ++at) {
    if (at >= available) return 0;
    const uint8_t next = bytes[at];
    const uint8_t low = at == 1 ? rule.low : 0x80;
    const uint8_t high = at == 1 ? rule.high : 0xBF;
    // Decoding goes on at the byte after the lead, so a broken sequence costs only
    // its lead byte; the bytes after it are looked at afresh.
    if (next < low || next > high) return Invalid(lead, code);
    value = (value << 6) | (next & 0x3F);
  }
  code = value;
  return rule.length;
}

size_t EncodeUtf8(uint32_t code, uint8_t* out) {
  if (code >= kInvalidCharacter) {
    out[0] = static_cast<uint8_t>(code - kInvalidCharacter);
    return 1;
  }
  if (code < 0x80) {
    out[0] = static_cast<uint8_t>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
  return 4;
}

uint8_t CharacterClass(uint32_t code) {
  if (code >= kInvalidCharacter) return 0;
  const auto character = static_cast<UChar32>(code);
  const uint32_t category = U_GET_GC_MASK(character);
  uint8_t bits = 0;
  if (u_isUWhiteSpace(character)) bits |= kWhiteSpace;
  if ((category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) bits |= kLetterMarkNumber;
  if ((category & U_GC_ND_MASK) != 0) bits |= kDecimalDigit;
  return bits;
}

uint32_t SimpleUpperCase(uint32_t code) {
  if (code >= kInvalidCharacter) return code;
  return static_cast<uint32_t>(u_toupper(static_cast<UChar32>(code)));
}

uint32_t SimpleLowerCase(uint32_t code) {
  if (code >= kInvalidCharacter) return code;
  return static_cast<uint32_t>(u_tolower(static_cast<UChar32>(code)));
}

}  // namespace qlmr
