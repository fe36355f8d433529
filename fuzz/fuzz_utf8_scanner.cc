// Feeds arbitrary bytes, valid UTF-8 or not, through the scanner under --utf8 and
// arbitrary word settings, in one or several files of one or several blocks each, and
// checks that it stores and counts exactly what the plain rules of utf8_model.h give.
//
// Input: the head of scan_head.h, then the bytes to scan.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"
#include "fuzz_support.h"
#include "host/host.h"
#include "model/table_scan.h"
#include "model/utf8_model.h"
#include "run/run_driver.h"
#include "scan_head.h"
#include "words/word_scanner.h"
#include "words/word_table.h"

namespace {

// Words that can fill the table before a scan: distinct, made of digits, which the
// scanned bytes may well repeat.
std::string PrefillWord(int word) { return std::to_string(100000 + word); }

}  // namespace

// The scan that the input is handed to, block by block.
qlmr_model::TableScan scanning;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qlmr_fuzz::SilenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qlmr_fuzz::ScanHead head;
  std::basic_string_view<uint8_t> input;
  if (!qlmr_fuzz::StartScanInput(data, size, head, input)) return 0;
  const uint8_t* bytes = input.data();
  const size_t length = input.size();
  qlmr::settings.utf8Words = true;
  qlmr::Utf8Model model;
  model.capacity = qlmr_fuzz::TableCapacity(head);
  const int prefilled = qlmr_fuzz::PrefilledWordCount(head);
  for (int word = 0; word < prefilled; ++word) {
    const std::string text = PrefillWord(word);
    qlmr::StoreWord(qlmr::table, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    model.words.push_back(text);
    model.stored.insert(text);
  }

  qlmr_model::StartTableScan(scanning);
  const size_t blockSize = size_t{1} << (head.mode & 15);
  const size_t files = 1 + (head.files & 3);
  size_t fed = 0;
  for (size_t file = 0; file < files; ++file) {
    const size_t end = length * (file + 1) / files;
    model.File(std::string_view(reinterpret_cast<const char*>(bytes) + fed, end - fed));
    qlmr_model::StartTableFile(scanning, static_cast<int64_t>(end - fed));
    while (fed < end) {
      const size_t block = std::min(blockSize, end - fed);
      const size_t got = qlmr_model::ScanTableBytes(scanning, bytes + fed, block);
      // Only a full table stops a block short.
      FUZZ_CHECK(got == block || qlmr::TableFull(qlmr::table));
      fed += block;
    }
    qlmr_model::EndTableFile(scanning);
  }

  FUZZ_CHECK(qlmr::table.nextIndex - 1 == static_cast<int>(model.words.size()));
  for (int slot = 1; slot < qlmr::table.nextIndex; ++slot) {
    FUZZ_CHECK(qlmr::SlotWord(qlmr::table.slots[slot]) == model.words[slot - 1]);
  }
  FUZZ_CHECK(scanning.figures.totalWords == model.totalWords);
  FUZZ_CHECK(scanning.figures.longestWord == model.longestWord);
  FUZZ_CHECK(scanning.figures.bytesProcessed == model.bytesProcessed);
  return 0;
}
