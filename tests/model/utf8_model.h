// The --utf8 word rules, written as plainly as they can be said: one character at a
// time, each file whole, with a decoder of its own and ICU asked directly for every
// property (the scanner uses tables of its answers). The unit tests and the UTF-8 fuzz
// target hold the scanner to it.
#pragma once

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/run_settings.h"

namespace qlmr {

struct Utf8Model {
  size_t capacity = 0;                     // words the table can take
  std::vector<std::string> words;          // stored, in order
  std::unordered_set<std::string> stored;  // the same words, for the duplicate test
  int64_t totalWords = 0;
  int64_t longestWord = 0;
  int64_t bytesProcessed = 0;
  bool full = false;  // the table filled; nothing more is read
  // The word being collected.
  std::string current;        // its kept bytes: whole characters, at most 255 bytes
  bool currentDone = false;   // a character did not fit; none is kept after it
  int64_t lengthPlusOne = 1;  // its characters plus one
  int64_t repeatCount = 0;
  int64_t previousChar = 0;  // the last character accepted, as read

  // An invalid byte is a character of its own; negative, so it equals no code point.
  static int64_t InvalidByte(uint8_t byte) { return -1 - static_cast<int64_t>(byte); }

  // The character at the start of `rest` and its length in bytes: the code point of
  // a well-formed sequence, or InvalidByte of the first byte.
  static int64_t Decode(std::string_view rest, size_t& length) {
    const auto lead = static_cast<uint8_t>(rest[0]);
    length = 1;
    if (lead < 0x80) return lead;
    size_t size = 0;
    int64_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
      size = 2, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      size = 3, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      size = 4, code = lead & 0x07;
    } else {
      return InvalidByte(lead);
    }
    if (rest.size() < size) return InvalidByte(lead);
    for (size_t at = 1; at < size; ++at) {
      const auto next = static_cast<uint8_t>(rest[at]);
      if ((next & 0xC0) != 0x80) return InvalidByte(lead);
      code = (code << 6) | (next & 0x3F);
    }
    const int64_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[size] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return InvalidByte(lead);
    }
    length = size;
    return code;
  }

  static std::string Encode(int64_t code) {
    std::string bytes;
    if (code < 0) {
      bytes += static_cast<char>(-1 - code);
    } else if (code < 0x80) {
      bytes += static_cast<char>(code);
    } else if (code < 0x800) {
      bytes += static_cast<char>(0xC0 | (code >> 6));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      bytes += static_cast<char>(0xE0 | (code >> 12));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (code >> 18));
      bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
    return bytes;
  }

  void EndWord() {
    ++totalWords;
    repeatCount = 0;
    const bool fits = lengthPlusOne >= settings.minLength &&
                      !(settings.useMaxLength && lengthPlusOne > settings.lengthLimit);
    if (fits && lengthPlusOne > 1) {
      if (!(settings.checkDuplicates && stored.count(current) != 0)) {
        words.push_back(current);
        stored.insert(current);
      }
      longestWord = std::max(longestWord, lengthPlusOne - 1);
      full = words.size() >= capacity;
    }
    lengthPlusOne = 1;
    current.clear();
    currentDone = false;
  }

  void Character(int64_t code) {
    if (settings.limitRepeats && code == previousChar) ++repeatCount;
    const bool space = code > 0x7F && u_isUWhiteSpace(static_cast<UChar32>(code));
    const bool punctuation = code >= 0 && code < 128 && settings.cutAtPunctuation &&
                             settings.punctuation[static_cast<size_t>(code)];
    if ((code >= 0 && code < 33) || space || punctuation ||
        (settings.truncateWords && lengthPlusOne == settings.lengthLimit)) {
      EndWord();
      return;
    }
    if (settings.limitRepeats && repeatCount > settings.maxRepeats) return;
    const int8_t category =
        code < 0 ? int8_t{U_UNASSIGNED} : u_charType(static_cast<UChar32>(code));
    if (settings.ignoreNumbers && category == U_DECIMAL_DIGIT_NUMBER) return;
    const bool letterMarkNumber =
        code >= 0 && (U_MASK(category) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    if (settings.ignoreNonAlphanumeric && !letterMarkNumber) return;
    int64_t stored = code;
    if (code >= 0 && settings.caseMapping == CaseMapping::kLower) {
      stored = u_tolower(static_cast<UChar32>(code));
    }
    if (code >= 0 && settings.caseMapping == CaseMapping::kUpper) {
      stored = u_toupper(static_cast<UChar32>(code));
    }
    const std::string bytes = Encode(stored);
    if (current.size() + bytes.size() > 255) currentDone = true;
    if (!currentDone) current += bytes;
    ++lengthPlusOne;
    if (settings.limitRepeats) previousChar = code;
  }

  // One whole file; its last word ends with it unless the table filled.
  void File(std::string_view bytes) {
    lengthPlusOne = 1;
    repeatCount = 0;
    current.clear();
    currentDone = false;
    for (size_t at = 0; at < bytes.size() && !full;) {
      size_t length = 0;
      const int64_t code = Decode(bytes.substr(at), length);
      bytesProcessed += static_cast<int64_t>(length);
      at += length;
      Character(code);
    }
    if (!full && lengthPlusOne > 1) EndWord();
  }
};

}  // namespace qlmr
