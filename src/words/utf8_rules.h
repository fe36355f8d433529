// The character rules of --utf8: how one character of 128 and up, or a byte that
// begins none, joins the word or ends it, and the characters that the end of a block
// or of a file cuts off. The counterpart of the byte rules (word_rules.h), which the
// bytes below 128 take.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "words/utf8_decoder.h"
#include "words/word_rules.h"
#include "words/word_scanner.h"

namespace qlmr {

// Bytes below 128 are characters of their own and take the byte rules, which give for
// them what these give; every other character takes these.

// A character as read.
struct ReadCharacter {
  uint32_t code;         // its code point, or an invalid byte's code
  const uint8_t* bytes;  // its bytes as read; four bytes can be read there
  size_t length;         // 1 to 4
};

template <bool kLimitRepeats>
inline void AddCharacter(WordCursor& word, const BlockRules& rules, const ReadCharacter& read,
                         uint8_t classBits);

// Handling one character of 128 and up (or an invalid byte) as HandleByte handles a
// byte: the repeat counted first, then a Unicode space or the -t cut ends the word,
// and any other character is offered to it; `after`: where its block goes on. The -p punctuation is
// bytes below 128 only, so it never ends a word here.
template <bool kLimitRepeats>
[[gnu::always_inline]] inline bool HandleCharacter(WordCursor& word, const BlockRules& rules,
                                                   const ReadCharacter& read,
                                                   const uint8_t* after) {
  if constexpr (kLimitRepeats) {
    if (read.code == word.previousChar) ++word.repeatCount;
  }
  const uint8_t classBits = CharacterClass(read.code);
  if ((classBits & kWhiteSpace) != 0 || word.lengthPlusOne >= rules.characters.cutAtPlusOne) {
    return FinishWord<kLimitRepeats, true>(word, rules.limits, nullptr, after);
  }
  AddCharacter<kLimitRepeats>(word, rules, read, classBits);
  return false;
}

// Adding a character, as AddByte adds a byte: -n leaves out decimal digits of every
// script, -g everything but letters, marks and numbers (invalid bytes too), -i and
// --lower-case map it to one character. Its bytes are kept while they fit in the 255;
// once one does not, no later character is kept, so that the word never ends inside a
// character and its kept characters are the first ones. Four bytes are written at
// once, the character's and what follows it, into the word buffer's padding at worst.
template <bool kLimitRepeats>
[[gnu::always_inline]] inline void AddCharacter(WordCursor& word, const BlockRules& rules,
                                                const ReadCharacter& read, uint8_t classBits) {
  if constexpr (kLimitRepeats) {
    if (word.repeatCount > rules.maxRepeatsPlusOne) return;
  }
  const CharacterRules& characters = rules.characters;
  if ((classBits & characters.droppedIf) != 0 ||
      (classBits & characters.keptIf) != characters.keptIf) {
    return;
  }
  uint8_t* const into = word.bytes + word.keptBytes;
  size_t length = read.length;
  if (characters.upperCase || characters.lowerCase) {
    const uint32_t stored =
        characters.upperCase ? SimpleUpperCase(read.code) : SimpleLowerCase(read.code);
    // A capital may take more or fewer bytes than its small letter.
    const uint32_t packed = PackUtf8(stored, length);
    for (size_t byte = 0; byte < kMaxCharacterBytes; ++byte) {
      into[byte] = static_cast<uint8_t>(packed >> (8 * byte));
    }
  } else {
    std::memcpy(into, read.bytes, kMaxCharacterBytes);
  }
  if (word.keptBytes + static_cast<int64_t>(length) <= word.keptRoom) {
    word.keptBytes += static_cast<int64_t>(length);
  } else {
    word.keptRoom = word.keptBytes;
  }
  ++word.lengthPlusOne;
  if constexpr (kLimitRepeats) word.previousChar = read.code;
}

// The character that the end of the last block cut off, now that the next block's
// bytes are here: its held bytes and the first bytes of the block are decoded
// together, and what they turn out to be is handled. A block too short to tell is
// held along with them. Returns how many bytes of the block it took; `handled`: the
// bytes handled, held ones included, and `full` when the table filled.
template <bool kLimitRepeats>
inline size_t TakeHeldCharacter(WordCursor& word, const BlockRules& rules, ScanState& scanned,
                                const uint8_t* bytes, size_t length, int64_t& handled, bool& full) {
  const auto held = static_cast<size_t>(scanned.heldLength);
  const size_t added = std::min(length, kMaxCharacterBytes);
  uint8_t joined[2 * kMaxCharacterBytes] = {};
  std::memcpy(joined, scanned.heldBytes, held);
  std::memcpy(joined + held, bytes, added);
  scanned.heldLength = 0;
  // The progress text of a word that such a character ends is placed from the held
  // bytes' position.
  BlockRules joinedRules = rules;
  joinedRules.limits.blockStart = joined;
  joinedRules.limits.blockPosition = scanned.fileBytesRead;
  size_t at = 0;
  // Only the first can still be cut off; once it is invalid, the held bytes after it
  // are continuation bytes, each an invalid character of its own.
  while (at < held) {
    uint32_t code = 0;
    const size_t taken = DecodeUtf8(joined + at, held + added - at, code);
    if (taken == 0) {
      scanned.heldLength = static_cast<int64_t>(held + added - at);
      std::memcpy(scanned.heldBytes, joined + at, held + added - at);
      break;
    }
    at += taken;
    if (HandleCharacter<kLimitRepeats>(word, joinedRules, {code, joined + at - taken, taken},
                                       joined + at)) {
      full = true;
      break;
    }
  }
  handled = static_cast<int64_t>(at);
  if (scanned.heldLength != 0) return added;
  return at > held ? at - held : 0;
}

// Under --utf8, the bytes still held when a file ends can become no character: each
// is an invalid character of its own, and is handled as such.
template <bool kLimitRepeats>
inline void EndHeldCharacters(WordScan& target) {
  ScanState& scanned = target.scan;
  uint8_t held[2 * kMaxCharacterBytes] = {};
  const int64_t heldLength = scanned.heldLength;
  std::memcpy(held, scanned.heldBytes, static_cast<size_t>(heldLength));
  scanned.heldLength = 0;
  const BlockRules rules = MakeBlockRules(target, held, nullptr);
  WordCursor word = CursorOf(scanned);
  int64_t handled = 0;
  while (handled < heldLength) {
    const uint8_t* const read = held + handled++;
    if (HandleCharacter<kLimitRepeats>(word, rules, {kInvalidCharacter + *read, read, 1},
                                       held + handled)) {
      break;
    }
  }
  KeepCursor(word, target, handled);
}

}  // namespace qlmr
