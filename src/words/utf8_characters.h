// The characters of --utf8 words: decoding UTF-8 in its shortest form, and what a
// character is to the word rules (a space, a letter, a digit, its case), taken from
// ICU's character properties.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlmr {

// A byte that begins no valid character is a character of its own, one byte long.
// Its code is this base plus the byte, so that it equals no code point and two such
// characters are equal exactly when their bytes are.
inline constexpr uint32_t kInvalidCharacter = 0x110000;

// The longest UTF-8 sequence.
inline constexpr size_t kMaxCharacterBytes = 4;

// Decodes the character at the start of `bytes`, of which `available` (1 or more) can
// be read. Returns its length and sets `code`: 1 to 4 bytes for a valid shortest-form
// sequence of U+0000 to U+10FFFF that is no surrogate, with its code point; 1 for any
// other byte, with kInvalidCharacter plus the byte. Returns 0 when the bytes given end
// inside what may still become a valid sequence: the bytes that follow decide. At the
// end of a file there are none, and the first byte is an invalid character.
size_t DecodeUtf8(const uint8_t* bytes, size_t available, uint32_t& code);

// Writes the bytes of `code` (a code point, or an invalid character's byte) to `out`,
// which has room for kMaxCharacterBytes; returns how many.
size_t EncodeUtf8(uint32_t code, uint8_t* out);

// What a character is to the word rules, one bit each.
inline constexpr uint8_t kWhiteSpace = 1;        // Unicode White_Space
inline constexpr uint8_t kLetterMarkNumber = 2;  // general category L, M or N
inline constexpr uint8_t kDecimalDigit = 4;      // general category Nd

// The bits above for `code`; an invalid character has none of them.
uint8_t CharacterClass(uint32_t code);

// The simple upper-case and lower-case mappings: always one character, never two
// (ß stays ß). An invalid character maps to itself.
uint32_t SimpleUpperCase(uint32_t code);
uint32_t SimpleLowerCase(uint32_t code);

}  // namespace qlmr
