// What the settings ask of a scan, worked out once before any byte is read: which bytes
// end words, which are kept and how they are stored, the length and repeat limits, the
// whole-word step's and the UTF-8 characters' share of the same rules.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "common/run_settings.h"
#include "words/whole_words.h"

namespace qlmr {

// A length plus one that no word reaches: the bound of a limit that is off.
inline constexpr int64_t kNeverPlusOne = std::numeric_limits<int64_t>::max();

// What the settings make of each byte: the loop asks three small tables instead of
// five settings.
struct ByteClasses {
  // The word's length plus one at which the byte ends the word instead of joining it:
  // 0 for a delimiter (below 33, or punctuation under -p), which ends any word; the
  // -t length plus one for every other byte under -t; never otherwise.
  std::array<int64_t, 256> endsWordAtPlusOne;
  std::array<uint8_t, 256> kept;    // 1: goes into the word; 0: -n or -g leaves it out
  std::array<uint8_t, 256> stored;  // as it goes into the word (-i, --lower-case)
};

// What the settings ask of a character of 128 and up under --utf8; the bytes below
// 128 take the byte classes, which give the same for them.
struct CharacterRules {
  int64_t cutAtPlusOne;  // -t: the word's length plus one at which any character ends it
  uint8_t droppedIf;     // -n: the class bit that leaves a character out
  uint8_t keptIf;        // -g: the class bit without which a character is left out
  bool upperCase;        // -i
  bool lowerCase;        // --lower-case
};

// Everything the settings ask of a scan.
struct ScanRules {
  ByteClasses classes;
  int64_t shortestOfferedPlusOne;  // -m, and never a word of no byte
  int64_t longestAllowedPlusOne;   // -l, or never
  uint64_t offeredSpan;            // the second less the first
  int64_t maxRepeatsPlusOne;       // -o: a byte is dropped while the repeat count is above it
  WholeWordRules whole;
  CharacterRules characters;  // --utf8
  bool limitRepeats;          // -o
  bool utf8Words;             // --utf8
};

ScanRules MakeScanRules(const RunSettings& settings);

}  // namespace qlmr
