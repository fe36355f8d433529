// The head of settings that the scanner's fuzz targets read before the bytes to scan,
// so that the byte and the UTF-8 targets read one layout and one set of rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/run_settings.h"
#include "run/run_driver.h"
#include "words/word_table.h"

namespace qlmr_fuzz {

// Input: an 8-byte head of settings, then the bytes to scan.
//   0  flags: 1 -l, 2 -t, 4 -o, 8 -p, 16 -g, 32 -n, 64 -i, 128 -d
//   1  minLength, 2 lengthLimit, 3 maxRepeats: the encoded value minus one (1 to 256)
//   4, 5  the two bytes of `punctuation` under -p
//   6  the block size is 2 to the power (bits 0-3); 16: --lower-case instead of -i;
//      32: -p takes three more bytes (more than the whole-word step tests, so the
//      byte rules take every byte); 64: progress texts on (not -q); 128: the table
//      starts with a few words short of full
//   7  the bytes are shared out over 1 to 4 files (bits 0-1); bits 2-5 choose how
//      many words short of full the table starts under mode 128; 64: the table grows,
//      with room for one word less than the default (so that its duplicate tests
//      wait for later words while it is far from full, and are made at once near it)
inline constexpr size_t kScanHeadSize = 8;

struct ScanHead {
  uint8_t flags;
  uint8_t minLength;
  uint8_t lengthLimit;
  uint8_t maxRepeats;
  uint8_t punctuation[2];
  uint8_t mode;
  uint8_t files;
};

// Sets the word settings that `head` names; the others keep their start values.
inline void ApplyScanHead(const ScanHead& head) {
  qlmr::RunSettings& settings = qlmr::settings;
  settings.useMaxLength = head.flags & 1;
  settings.truncateWords = head.flags & 2;
  settings.limitRepeats = head.flags & 4;
  settings.cutAtPunctuation = head.flags & 8;
  settings.ignoreNonAlphanumeric = head.flags & 16;
  settings.ignoreNumbers = head.flags & 32;
  settings.caseMapping = (head.mode & 16) != 0    ? qlmr::CaseMapping::kLower
                         : (head.flags & 64) != 0 ? qlmr::CaseMapping::kUpper
                                                  : qlmr::CaseMapping::kAsGiven;
  settings.checkDuplicates = head.flags & 128;
  settings.minLength = static_cast<int16_t>(qlmr::StoredPlusOne(head.minLength));
  settings.lengthLimit = static_cast<int16_t>(qlmr::StoredPlusOne(head.lengthLimit));
  settings.maxRepeats = static_cast<int16_t>(qlmr::StoredPlusOne(head.maxRepeats));
  settings.punctuation = qlmr::CharSet{};
  settings.punctuation[head.punctuation[0]] = true;
  settings.punctuation[head.punctuation[1]] = true;
  if (head.mode & 32) {
    for (int more = 1; more <= 3; ++more) {
      settings.punctuation[static_cast<uint8_t>(head.punctuation[0] + 2 * more)] = true;
    }
  }
  settings.consoleProgress = (head.mode & 64) != 0;
}

// The words the table takes.
inline int64_t TableCapacity(const ScanHead& head) {
  return (head.files & 64) ? qlmr::kMaxWords - 1 : qlmr::kMaxWords;
}

// Starts one input: splits off the head, gives the run its start values and applies
// the head, the table's storage too. False when the input is too short to hold a head.
inline bool StartScanInput(const uint8_t* data, size_t size, ScanHead& head,
                           std::basic_string_view<uint8_t>& bytes) {
  if (size < kScanHeadSize) return false;
  std::memcpy(&head, data, kScanHeadSize);
  bytes = {data + kScanHeadSize, size - kScanHeadSize};
  qlmr::ResetAll();
  ApplyScanHead(head);
  qlmr::SetWordLimit(qlmr::table, TableCapacity(head), false);
  return true;
}

// How many words the table holds before the scan: none, or a few short of full.
inline int PrefilledWordCount(const ScanHead& head) {
  return (head.mode & 128) ? static_cast<int>(TableCapacity(head)) - 1 - (head.files >> 2) % 16 : 0;
}

}  // namespace qlmr_fuzz
