// The scan's rules, worked out from the settings.
#include "words/scan_rules.h"

#include <algorithm>

#include "words/utf8_decoder.h"

namespace qlmr {
namespace {

ByteClasses MakeByteClasses(const RunSettings& settings, int64_t cutAtPlusOne) {
  ByteClasses classes{};
  for (int code = 0; code < 256; ++code) {
    const bool delimiter = code < 33 || (settings.cutAtPunctuation && settings.punctuation[code]);
    // A word's length plus one is at least 1, so the bound 0 is met even by an empty word.
    classes.endsWordAtPlusOne[code] = delimiter ? 0 : cutAtPlusOne;
    // The two filters act separately: with both on, '7' is left out by the first although the
    // second alone would keep it.
    classes.kept[code] = !(settings.ignoreNumbers && DigitSet[code]) &&
                         !(settings.ignoreNonAlphanumeric && NonAlphanumericSet[code]);
    classes.stored[code] = static_cast<uint8_t>(code);
    // Only ASCII letters change case, so bytes of 128 and up stay as read; 'Q' becomes 81 - 65 +
    // 97 = 113, 'q'.
    if (settings.caseMapping == CaseMapping::kLower && code >= 'A' && code <= 'Z') {
      classes.stored[code] = static_cast<uint8_t>(code - 'A' + 'a');
    } else if (settings.caseMapping == CaseMapping::kUpper && code >= 'a' && code <= 'z') {
      classes.stored[code] = static_cast<uint8_t>(code - 'a' + 'A');
    }
  }
  return classes;
}

CharacterRules MakeCharacterRules(const RunSettings& settings, int64_t cutAtPlusOne) {
  CharacterRules rules{};
  rules.cutAtPlusOne = cutAtPlusOne;
  // A mask of 0 switches its test off in AddCharacter: no class bits can match it, and none are
  // missing from it.
  rules.droppedIf = settings.ignoreNumbers ? kDecimalDigit : 0;
  rules.keptIf = settings.ignoreNonAlphanumeric ? kLetterMarkNumber : 0;
  rules.lowerCase = settings.caseMapping == CaseMapping::kLower;
  rules.upperCase = settings.caseMapping == CaseMapping::kUpper;
  return rules;
}

}  // namespace

ScanRules MakeScanRules(const RunSettings& settings) {
  // The same limit serves the cut here and the longest word below, and is already held plus one.
  const int64_t cutAtPlusOne = settings.truncateWords ? settings.lengthLimit : kNeverPlusOne;
  ScanRules rules{};
  rules.classes = MakeByteClasses(settings, cutAtPlusOne);
  // A word of no byte is never offered: there is nothing to store, and its length
  // cannot raise the longest word.
  rules.shortestOfferedPlusOne = std::max<int64_t>(settings.minLength, StoredPlusOne(1));
  rules.longestAllowedPlusOne = settings.useMaxLength ? settings.lengthLimit : kNeverPlusOne;
  // With a shortest of 6 and a longest of 4 the difference would be -2, which as an unsigned span
  // would be huge.
  if (rules.longestAllowedPlusOne < rules.shortestOfferedPlusOne) {
    // No length passes both: nothing is offered.
    rules.shortestOfferedPlusOne = kNeverPlusOne;
    rules.offeredSpan = 0;
  } else {
    // Never negative here; 4 and 9 give 5, so one unsigned comparison of the distance from the
    // shortest can test both limits.
    rules.offeredSpan =
        static_cast<uint64_t>(rules.longestAllowedPlusOne - rules.shortestOfferedPlusOne);
  }
  rules.maxRepeatsPlusOne = settings.maxRepeats;
  rules.whole = MakeWholeWordRules(settings, cutAtPlusOne);
  rules.characters = MakeCharacterRules(settings, cutAtPlusOne);
  rules.limitRepeats = settings.limitRepeats;
  rules.utf8Words = settings.utf8Words;
  return rules;
}

}  // namespace qlmr
