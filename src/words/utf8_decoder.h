// The characters of --utf8 words: decoding UTF-8 in its shortest form, and what a
// character is to the word rules (a space, a letter, a digit, its case), taken from
// ICU's character properties.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qlmr {

// A byte that begins no valid character is a character of its own, one byte long.
// Its code is this base plus the byte, so that it equals no code point and two such
// characters are equal exactly when their bytes are.
inline constexpr uint32_t kInvalidCharacter = 0x110000;

// The longest UTF-8 sequence.
inline constexpr size_t kMaxCharacterBytes = 4;

// What a lead byte allows: the sequence's length, and the range of its second byte.
// The narrowed ranges after E0, ED, F0 and F4 are what shut out overlong forms,
// surrogates and code points past U+10FFFF; every later byte is 80 to BF. Length 0:
// the byte begins no sequence (a continuation byte, C0, C1, F5 to FF).
struct Utf8LeadByte {
  uint8_t length;
  uint8_t low;
  uint8_t high;
  uint8_t payload;  // the bits of the lead byte that belong to the code point
};

inline constexpr std::array<Utf8LeadByte, 256> kUtf8LeadBytes = [] {
  std::array<Utf8LeadByte, 256> leads{};
  for (int byte = 0; byte < 0x80; ++byte) leads[byte] = {1, 0, 0, 0x7F};
  for (int byte = 0xC2; byte <= 0xDF; ++byte) leads[byte] = {2, 0x80, 0xBF, 0x1F};
  for (int byte = 0xE0; byte <= 0xEF; ++byte) leads[byte] = {3, 0x80, 0xBF, 0x0F};
  leads[0xE0].low = 0xA0;
  leads[0xED].high = 0x9F;
  for (int byte = 0xF0; byte <= 0xF4; ++byte) leads[byte] = {4, 0x80, 0xBF, 0x07};
  leads[0xF0].low = 0x90;
  leads[0xF4].high = 0x8F;
  return leads;
}();

// Decodes the character at the start of `bytes`, of which `available` (1 or more) can
// be read. Returns its length and sets `code`: 1 to 4 bytes for a valid shortest-form
// sequence of U+0000 to U+10FFFF that is no surrogate, with its code point; 1 for any
// other byte, with kInvalidCharacter plus the byte. Returns 0 when the bytes given end
// inside what may still become a valid sequence: the bytes that follow decide. At the
// end of a file there are none, and the first byte is an invalid character.
// Inline: the scanner calls it for every character that begins with a byte of 128
// and up.
inline size_t DecodeUtf8(const uint8_t* bytes, size_t available, uint32_t& code) {
  const uint8_t lead = bytes[0];
  const Utf8LeadByte rule = kUtf8LeadBytes[lead];
  if (rule.length <= 1) {
    code = rule.length == 1 ? lead : kInvalidCharacter + lead;
    return 1;
  }
  // Written out byte by byte: the scanner spends its time here on text that is not
  // ASCII. A broken sequence costs only its lead byte: decoding goes on at the byte
  // after it, which is looked at afresh.
  code = kInvalidCharacter + lead;
  if (available < 2) return 0;
  const uint8_t second = bytes[1];
  if (second < rule.low || second > rule.high) return 1;
  uint32_t value = ((lead & rule.payload) << 6) | (second & 0x3F);
  if (rule.length > 2) {
    if (available < 3) return 0;
    const uint8_t third = bytes[2];
    if ((third & 0xC0) != 0x80) return 1;
    value = (value << 6) | (third & 0x3F);
    if (rule.length > 3) {
      if (available < 4) return 0;
      const uint8_t fourth = bytes[3];
      if ((fourth & 0xC0) != 0x80) return 1;
      value = (value << 6) | (fourth & 0x3F);
    }
  }
  code = value;
  return rule.length;
}

// The bytes of `code` (a code point, or an invalid character's byte) as one number,
// the first byte in its low bits, and their count in `length`: four bytes can be
// written at once, and only `length` of them count.
inline uint32_t PackUtf8(uint32_t code, size_t& length) {
  if (code < 0x80) {
    length = 1;
    return code;
  }
  if (code >= kInvalidCharacter) {
    length = 1;
    return code - kInvalidCharacter;
  }
  if (code < 0x800) {
    length = 2;
    return (0xC0 | (code >> 6)) | ((0x80 | (code & 0x3F)) << 8);
  }
  if (code < 0x10000) {
    length = 3;
    return (0xE0 | (code >> 12)) | ((0x80 | ((code >> 6) & 0x3F)) << 8) |
           ((0x80 | (code & 0x3F)) << 16);
  }
  length = 4;
  return (0xF0 | (code >> 18)) | ((0x80 | ((code >> 12) & 0x3F)) << 8) |
         ((0x80 | ((code >> 6) & 0x3F)) << 16) | ((0x80 | (code & 0x3F)) << 24);
}

// Writes the bytes of `code` (a code point, or an invalid character's byte) to `out`,
// which has room for kMaxCharacterBytes; returns how many.
size_t EncodeUtf8(uint32_t code, uint8_t* out);

// What a character is to the word rules, one bit each.
inline constexpr uint8_t kWhiteSpace = 1;        // Unicode White_Space
inline constexpr uint8_t kLetterMarkNumber = 2;  // general category L, M or N
inline constexpr uint8_t kDecimalDigit = 4;      // general category Nd

// The tables below hold ICU's answers for U+0000 to U+FFFF, where nearly all text
// lies, so that the scanner asks an array instead of the library. Filled once, when
// the first scan under --utf8 begins (the byte mode never touches ICU), and never
// changed afterwards, so threads may read them. Beyond U+FFFF ICU is asked each time.
struct CharacterTables {
  std::array<uint8_t, 0x10000> classes;     // CharacterClass
  std::array<uint16_t, 0x10000> upperCase;  // SimpleUpperCase; 0: ask ICU
  std::array<uint16_t, 0x10000> lowerCase;  // SimpleLowerCase; 0: ask ICU
};
extern CharacterTables characterTables;

// Fills the tables once; later calls, from any thread, return at once.
void PrepareCharacterTables();

// ICU's answers, for the code points past the tables.
uint8_t LookUpCharacterClass(uint32_t code);
uint32_t LookUpUpperCase(uint32_t code);
uint32_t LookUpLowerCase(uint32_t code);

// The bits above for `code`; an invalid character has none of them. Expects
// PrepareCharacterTables to have run.
inline uint8_t CharacterClass(uint32_t code) {
  return code < 0x10000 ? characterTables.classes[code] : LookUpCharacterClass(code);
}

// The simple upper-case and lower-case mappings: always one character, never two
// (ß stays ß). An invalid character maps to itself. Expect PrepareCharacterTables to
// have run.
inline uint32_t SimpleUpperCase(uint32_t code) {
  if (code < 0x10000 && characterTables.upperCase[code] != 0)
    return characterTables.upperCase[code];
  return LookUpUpperCase(code);
}
inline uint32_t SimpleLowerCase(uint32_t code) {
  if (code < 0x10000 && characterTables.lowerCase[code] != 0)
    return characterTables.lowerCase[code];
  return LookUpLowerCase(code);
}

}  // namespace qlmr
