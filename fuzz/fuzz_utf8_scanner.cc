// Feeds arbitrary bytes, valid UTF-8 or not, through the scanner under --utf8 and
// arbitrary word settings, in one or several files of one or several blocks each, and
// checks that it stores and counts exactly what the plain rules of utf8_model.h give.
//
// Input: an 8-byte head of settings, then the bytes to scan.
//   0  flags: 1 -l, 2 -t, 4 -o, 8 -p, 16 -g, 32 -n, 64 -i, 128 -d
//   1  minLength, 2 lengthLimit, 3 maxRepeats: the encoded value minus one (1 to 256)
//   4, 5  the two bytes of `punctuation` under -p
//   6  the block size is 2 to the power (bits 0-3); 16: --lower-case instead of -i;
//      64: progress texts on (not -q); 128: the table starts a few words short of full
//   7  the bytes are shared out over 1 to 4 files (bits 0-1)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/host.h"
#include "model/utf8_model.h"
#include "run/run_driver.h"
#include "run/run_settings.h"
#include "words/word_scanner.h"
#include "words/word_table.h"

namespace {

constexpr size_t kHeadSize = 8;

struct Head {
  uint8_t flags;
  uint8_t minLength;
  uint8_t lengthLimit;
  uint8_t maxRepeats;
  uint8_t punctuation[2];
  uint8_t mode;
  uint8_t files;
};

void ApplySettings(const Head& head) {
  qlmr::RunSettings& settings = qlmr::settings;
  settings.utf8Words = true;
  settings.useMaxLength = head.flags & 1;
  settings.truncateWords = head.flags & 2;
  settings.limitRepeats = head.flags & 4;
  settings.cutAtPunctuation = head.flags & 8;
  settings.ignoreNonAlphanumeric = head.flags & 16;
  settings.ignoreNumbers = head.flags & 32;
  settings.ignoreCase = (head.flags & 64) && !(head.mode & 16);
  settings.lowerCase = (head.flags & 64) && (head.mode & 16);
  settings.checkDuplicates = head.flags & 128;
  settings.minLength = static_cast<int16_t>(head.minLength + 1);
  settings.lengthLimit = static_cast<int16_t>(head.lengthLimit + 1);
  settings.maxRepeats = static_cast<int16_t>(head.maxRepeats + 1);
  settings.punctuation = qlmr::CharSet{};
  settings.punctuation[head.punctuation[0]] = true;
  settings.punctuation[head.punctuation[1]] = true;
  settings.quiet = (head.mode & 64) == 0;
}

// Words that can fill the table before a scan: distinct, made of digits, which the
// scanned bytes may well repeat.
std::string PrefillWord(int word) { return std::to_string(100000 + word); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qlmr_fuzz::SilenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeadSize) return 0;
  Head head;
  std::memcpy(&head, data, kHeadSize);
  const uint8_t* bytes = data + kHeadSize;
  const size_t length = size - kHeadSize;

  qlmr::ResetAll();
  ApplySettings(head);
  qlmr::Utf8Model model;
  model.capacity = qlmr::kMaxWords;
  const int prefilled = (head.mode & 128) ? qlmr::kMaxWords - 1 - (head.files >> 2) % 16 : 0;
  for (int word = 0; word < prefilled; ++word) {
    const std::string text = PrefillWord(word);
    qlmr::StoreWord(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    model.words.push_back(text);
    model.stored.insert(text);
  }

  const size_t blockSize = size_t{1} << (head.mode & 15);
  const size_t files = 1 + (head.files & 3);
  size_t fed = 0;
  for (size_t file = 0; file < files; ++file) {
    const size_t end = length * (file + 1) / files;
    model.File(std::string_view(reinterpret_cast<const char*>(bytes) + fed, end - fed));
    qlmr::StartFileWords();
    qlmr::scan.fileBytesRead = 0;
    qlmr::scan.fileSize = static_cast<int64_t>(end - fed);
    while (fed < end) {
      const size_t block = std::min(blockSize, end - fed);
      const size_t got = qlmr::ScanBytes(bytes + fed, block);
      // Only a full table stops a block short.
      FUZZ_CHECK(got == block || qlmr::TableFull());
      fed += block;
    }
    qlmr::EndFileWords();
  }

  FUZZ_CHECK(qlmr::table.nextIndex - 1 == static_cast<int>(model.words.size()));
  for (int slot = 1; slot < qlmr::table.nextIndex; ++slot) {
    FUZZ_CHECK(qlmr::SlotWord(qlmr::table.slots[slot]) == model.words[slot - 1]);
  }
  FUZZ_CHECK(qlmr::state.totalWords == model.totalWords);
  FUZZ_CHECK(qlmr::state.longestWord == model.longestWord);
  FUZZ_CHECK(qlmr::state.bytesProcessed == model.bytesProcessed);
  return 0;
}
