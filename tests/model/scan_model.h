// The word rules, byte by byte and as plainly as they can be put: the reference that
// the scanner, with its whole-word step and its tables, is held against by the unit
// tests and by the scanner's fuzz target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/run_settings.h"

namespace qlmr_model {

// One scan under the current settings, into a table of its own.
struct ScanModel {
  std::vector<std::string> words;          // stored, in the order stored
  std::unordered_set<std::string> stored;  // the same words, for the duplicate test
  size_t capacity = 14999;                 // the table is full at this many words
  int64_t totalWords = 0;
  int64_t longestWord = 0;
  int64_t bytesProcessed = 0;
  std::string current;        // the word being collected, at most 255 bytes
  int64_t lengthPlusOne = 1;  // its length plus one, also the bytes past the 255 kept
  int64_t repeatCount = 0;
  uint8_t previousChar = 0;

  bool Full() const { return words.size() >= capacity; }

  // A word already in the table when the scan starts.
  void Prefill(const std::string& word) {
    words.push_back(word);
    stored.insert(word);
  }

  void StartFile() {
    current.clear();
    lengthPlusOne = 1;
    repeatCount = 0;
  }

  void EndWord() {
    ++totalWords;
    repeatCount = 0;
    const qlmr::RunSettings& s = qlmr::settings;
    const bool fits =
        lengthPlusOne >= s.minLength && !(s.useMaxLength && lengthPlusOne > s.lengthLimit);
    if (fits) {
      if (!current.empty() && !(s.checkDuplicates && stored.count(current) != 0)) {
        words.push_back(current);
        stored.insert(current);
      }
      longestWord = std::max(longestWord, lengthPlusOne - 1);
    }
    lengthPlusOne = 1;
    current.clear();
  }

  // Handles one byte; true when it was a delimiter.
  bool Byte(uint8_t byte) {
    const qlmr::RunSettings& s = qlmr::settings;
    ++bytesProcessed;
    if (s.limitRepeats && byte == previousChar) ++repeatCount;
    if (byte < 33 || (s.truncateWords && lengthPlusOne == s.lengthLimit) ||
        (s.cutAtPunctuation && s.punctuation[byte])) {
      EndWord();
      return true;
    }
    if (s.limitRepeats && repeatCount > s.maxRepeats) return false;
    if (s.ignoreNumbers && qlmr::DigitSet[byte]) return false;
    if (s.ignoreNonAlphanumeric && qlmr::NonAlphanumericSet[byte]) return false;
    uint8_t as = byte;
    if (s.caseMapping == qlmr::CaseMapping::kLower && byte >= 'A' && byte <= 'Z') {
      as = static_cast<uint8_t>(byte + 32);
    } else if (s.caseMapping == qlmr::CaseMapping::kUpper && byte >= 'a' && byte <= 'z') {
      as = static_cast<uint8_t>(byte - 32);
    }
    if (current.size() < 255) current += static_cast<char>(as);
    ++lengthPlusOne;
    if (s.limitRepeats) previousChar = byte;
    return false;
  }

  // Handles the bytes of a block in order, stopping right after the byte that filled
  // the table; returns the bytes handled.
  size_t Bytes(const uint8_t* bytes, size_t length) {
    size_t handled = 0;
    while (handled < length && !Full()) Byte(bytes[handled++]);
    return handled;
  }

  // The end of a file: a word still being collected ends as at a delimiter, unless it
  // holds no byte or the table is full.
  void EndFile() {
    if (lengthPlusOne > 1 && !Full()) EndWord();
  }
};

}  // namespace qlmr_model
