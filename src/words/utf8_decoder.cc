// The characters of --utf8 words: ICU's general categories, White_Space and simple
// case mappings, and the tables that keep them at hand. The decoder is our own (in
// the header): an invalid byte must become a character of one byte, where ICU's
// macros take a broken sequence's bytes together.
#include "words/utf8_decoder.h"

#include <unicode/uchar.h>

#include <mutex>

namespace qlmr {

CharacterTables characterTables;

size_t EncodeUtf8(uint32_t code, uint8_t* out) {
  size_t length = 0;
  const uint32_t packed = PackUtf8(code, length);
  for (size_t byte = 0; byte < length; ++byte)
    out[byte] = static_cast<uint8_t>(packed >> (8 * byte));
  return length;
}

uint8_t LookUpCharacterClass(uint32_t code) {
  if (code >= kInvalidCharacter) return 0;
  const auto character = static_cast<UChar32>(code);
  const uint32_t category = U_GET_GC_MASK(character);
  uint8_t bits = 0;
  if (u_isUWhiteSpace(character)) bits |= kWhiteSpace;
  if ((category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) bits |= kLetterMarkNumber;
  if ((category & U_GC_ND_MASK) != 0) bits |= kDecimalDigit;
  return bits;
}

uint32_t LookUpUpperCase(uint32_t code) {
  if (code >= kInvalidCharacter) return code;
  return static_cast<uint32_t>(u_toupper(static_cast<UChar32>(code)));
}

uint32_t LookUpLowerCase(uint32_t code) {
  if (code >= kInvalidCharacter) return code;
  return static_cast<uint32_t>(u_tolower(static_cast<UChar32>(code)));
}

namespace {

void FillCharacterTables() {
  // A mapping that leaves U+0000 to U+FFFF, or maps U+0000 to itself, cannot be held
  // in 16 bits beside the mark 0: those few ask ICU each time.
  auto held = [](uint32_t mapped) { return mapped < 0x10000 ? static_cast<uint16_t>(mapped) : 0; };
  for (uint32_t code = 0; code < 0x10000; ++code) {
    characterTables.classes[code] = LookUpCharacterClass(code);
    characterTables.upperCase[code] = held(LookUpUpperCase(code));
    characterTables.lowerCase[code] = held(LookUpLowerCase(code));
  }
}

}  // namespace

void PrepareCharacterTables() {
  static std::once_flag filled;
  std::call_once(filled, FillCharacterTables);
}

}  // namespace qlmr
