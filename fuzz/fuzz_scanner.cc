// Feeds arbitrary bytes under arbitrary word settings through the scanner, in one or
// several files of one or several blocks each, and holds the scanner against the
// reference model of the word rules: the same words in the same slots, byte for byte,
// the same counts and the same state left for the next byte. Also checks the table's
// duplicate test against a plain look at its slots.
//
// Input: the head of scan_head.h, then the bytes to scan.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/run_settings.h"
#include "fuzz_support.h"
#include "host/host.h"
#include "model/scan_model.h"
#include "model/table_scan.h"
#include "run/run_driver.h"
#include "scan_head.h"
#include "words/word_scanner.h"
#include "words/word_table.h"

namespace {

// The words that can fill the table before a scan: distinct, made of digits, which
// the scanned bytes may well repeat.
const std::vector<std::string>& PrefillWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> made;
    for (int word = 0; word < qlmr::kMaxWords; ++word) {
      made.push_back(std::to_string(100000 + word));
    }
    return made;
  }();
  return words;
}

void PrefillTable(int count, qlmr_model::ScanModel& model) {
  for (int word = 0; word < count; ++word) {
    const std::string& text = PrefillWords()[word];
    qlmr::StoreWord(qlmr::table, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    model.Prefill(text);
  }
}

std::string_view Word(int slot) { return qlmr::SlotWord(qlmr::table.slots[slot]); }

// The scan that the input is handed to, block by block.
qlmr_model::TableScan scanning;

// The scanner left what the model of the rules leaves: the same words in the same
// slots, byte for byte, the same counts, and the same state of the word being
// collected, the repeat count and the last accepted byte.
void CheckAgainstModel(const qlmr_model::ScanModel& model) {
  FUZZ_CHECK(static_cast<size_t>(qlmr::table.nextIndex - 1) == model.words.size());
  for (size_t slot = 1; slot <= model.words.size(); ++slot) {
    FUZZ_CHECK(Word(static_cast<int>(slot)) == model.words[slot - 1]);
  }
  const qlmr::ScanFigures& state = scanning.figures;
  FUZZ_CHECK(state.bytesProcessed == model.bytesProcessed);
  FUZZ_CHECK(state.totalWords == model.totalWords);
  FUZZ_CHECK(state.longestWord == model.longestWord);
  FUZZ_CHECK(scanning.scan.lengthPlusOne == model.lengthPlusOne);
  FUZZ_CHECK(scanning.scan.repeatCount == model.repeatCount);
  FUZZ_CHECK(scanning.scan.previousChar == model.previousChar);
}

// ContainsWord answers as a plain scan of the slots would, for every scanned word,
// some of the words the table was filled with, and a few words near them. The slots
// are scanned once into a set; the words filled in before the scan are known.
void CheckContainsWord(int prefilled) {
  std::unordered_set<std::string_view> scanned;
  for (int slot = prefilled + 1; slot < qlmr::table.nextIndex; ++slot) scanned.insert(Word(slot));
  const auto filled = [&](std::string_view word) {
    if (word.size() != 6) return false;
    int value = 0;
    for (const char c : word) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return value >= 100000 && value < 100000 + prefilled;
  };
  const auto stored = [&](std::string_view word) {
    return filled(word) || scanned.count(word) != 0;
  };
  std::vector<std::string> probes = {"!", "alpha", std::string(255, 'z'), "099999"};
  if (prefilled > 0) probes.push_back(PrefillWords()[prefilled]);
  for (int slot = 1; slot < qlmr::table.nextIndex; ++slot) {
    // Every scanned word, and one in a hundred of the others.
    if (slot <= prefilled && slot % 100 != 1) continue;
    const std::string_view word = Word(slot);
    probes.emplace_back(word);
    if (probes.size() > 200) continue;
    probes.emplace_back(word.substr(0, word.size() - 1));  // empty for a one-byte word
    probes.emplace_back(std::string(word) + "x");
    std::string changed(word);
    changed.back() = static_cast<char>(changed.back() ^ 1);
    probes.push_back(changed);
  }
  for (const std::string& probe : probes) {
    const bool expected = !probe.empty() && stored(probe);
    FUZZ_CHECK(qlmr::ContainsWord(qlmr::table, reinterpret_cast<const uint8_t*>(probe.data()),
                                  probe.size()) == expected);
  }
  if (qlmr::settings.checkDuplicates) {
    FUZZ_CHECK(scanned.size() == static_cast<size_t>(qlmr::table.nextIndex - 1 - prefilled));
    for (const std::string_view word : scanned) FUZZ_CHECK(!filled(word));
  }
}

}  // namespace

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
  PrefillWords();
  qlmr_model::ScanModel model;
  model.capacity = static_cast<size_t>(qlmr_fuzz::TableCapacity(head));
  const int prefilled = qlmr_fuzz::PrefilledWordCount(head);
  PrefillTable(prefilled, model);

  qlmr_model::StartTableScan(scanning);
  const size_t blockSize = size_t{1} << (head.mode & 15);
  const size_t files = 1 + (head.files & 3);
  size_t fed = 0;
  size_t handled = 0;
  for (size_t file = 0; file < files; ++file) {
    const size_t end = length * (file + 1) / files;
    qlmr_model::StartTableFile(scanning, static_cast<int64_t>(end - fed));
    model.StartFile();
    while (fed < end) {
      const size_t block = std::min(blockSize, end - fed);
      const size_t got = qlmr_model::ScanTableBytes(scanning, bytes + fed, block);
      FUZZ_CHECK(got == model.Bytes(bytes + fed, block));
      // Only a full table stops a block short.
      if (got < block) FUZZ_CHECK(qlmr::TableFull(qlmr::table));
      handled += got;
      fed += block;
    }
    qlmr_model::EndTableFile(scanning);
    model.EndFile();
    // The file's last word is ended, unless a full table stopped the scan.
    FUZZ_CHECK(scanning.scan.lengthPlusOne == 1 || qlmr::TableFull(qlmr::table));
  }

  const qlmr::ScanFigures& state = scanning.figures;
  FUZZ_CHECK(qlmr::table.nextIndex >= 1 && qlmr::table.nextIndex <= qlmr::kSlotCount);
  FUZZ_CHECK(state.bytesProcessed == static_cast<int64_t>(handled));
  // Each handled byte ends at most one word, and each file's end one more.
  FUZZ_CHECK(state.totalWords <= state.bytesProcessed + static_cast<int64_t>(files));
  FUZZ_CHECK(qlmr::table.nextIndex - 1 - prefilled <= state.totalWords);
  CheckAgainstModel(model);
  CheckContainsWord(prefilled);
  return 0;
}
