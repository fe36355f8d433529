// Micro benchmarks of the word extraction and the sorter: the in-memory byte scanner
// per byte, the duplicate lookup and the store per word, the sort of a full table, and
// the sort of 1.2 million words.
// Built as qlmr_micro_bench when Google Benchmark is installed; never run by ctest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/run_settings.h"
#include "model/table_scan.h"
#include "run/run_driver.h"
#include "words/word_scanner.h"
#include "words/word_sorter.h"
#include "words/word_table.h"

namespace {

// A fixed-seed generator, so every run measures the same bytes.
struct Random {
  uint64_t state;
  uint64_t Next() {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t bound) { return static_cast<size_t>(Next() % bound); }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

// An English-like word of 4 to 14 letters, made of syllables.
std::string MakeWord(Random& random) {
  static const char* const kOnsets[] = {
      "b",  "c",  "d",  "f",  "g",  "h",  "k",  "l",  "m",  "n",  "p",  "r",   "s",  "t",  "v", "w",
      "bl", "br", "ch", "cr", "dr", "fl", "gr", "pl", "pr", "sh", "st", "str", "th", "tr", "",  ""};
  static const char* const kNuclei[] = {"a", "e", "i", "o", "u", "ai", "ea", "ee", "oo", "ou"};
  static const char* const kCodas[] = {"",  "",   "",   "",   "n",  "r",  "s",  "t",
                                       "l", "nd", "st", "ng", "ck", "rd", "nt", "sh"};
  static const char* const kSuffixes[] = {"", "", "", "", "", "ing", "ed", "er", "ly", "ness"};
  std::string word;
  const size_t syllables = 1 + random.Below(3);
  for (size_t s = 0; s < syllables; ++s) {
    word += kOnsets[random.Below(std::size(kOnsets))];
    word += kNuclei[random.Below(std::size(kNuclei))];
    word += kCodas[random.Below(std::size(kCodas))];
  }
  return word + kSuffixes[random.Below(std::size(kSuffixes))];
}

// `count` different words of 4 to 14 letters.
std::vector<std::string> DistinctWords(size_t count, uint64_t seed) {
  Random random{seed};
  std::vector<std::string> words;
  std::unordered_set<std::string> taken;
  while (words.size() < count) {
    std::string word = MakeWord(random);
    if (word.size() >= 4 && word.size() <= 14 && taken.insert(word).second) {
      words.push_back(word);
    }
  }
  return words;
}

// 8 MiB of English-like text: Zipf-distributed words from 12,000 words of 4 to 14
// letters and 30 short ones, commas after frequent words, lines of 7 to 15 words,
// every fifth paragraph with CR LF. It holds fewer than 14,999 distinct words, so
// a scan with the duplicate test never fills the table.
const std::string& EnglishText() {
  static const std::string text = [] {
    static const char* const kShort[] = {"the", "of",  "and", "to",  "a",   "in",  "is",  "it",
                                         "you", "he",  "was", "for", "on",  "are", "as",  "I",
                                         "at",  "be",  "or",  "one", "had", "by",  "but", "not",
                                         "we",  "can", "an",  "do",  "if",  "so"};
    std::vector<std::string> vocabulary = DistinctWords(12000, 7);
    std::sort(vocabulary.begin(), vocabulary.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::vector<std::string> tokens(std::begin(kShort), std::end(kShort));
    tokens.insert(tokens.end(), vocabulary.begin(), vocabulary.end());
    // Short words take about 45% of the text, each part Zipf-distributed by rank.
    std::vector<double> cumulative;
    double total = 0;
    const size_t shortCount = std::size(kShort);
    double shortSum = 0;
    double longSum = 0;
    for (size_t rank = 1; rank <= shortCount; ++rank) shortSum += 1.0 / rank;
    for (size_t rank = 1; rank <= vocabulary.size(); ++rank) longSum += 1.0 / rank;
    for (size_t k = 0; k < tokens.size(); ++k) {
      total += k < shortCount ? 0.45 / shortSum / (k + 1) : 0.55 / longSum / (k - shortCount + 1);
      cumulative.push_back(total);
    }

    Random random{42};
    constexpr size_t kSize = 8 << 20;
    std::string out;
    out.reserve(kSize + 4096);
    while (out.size() < kSize) {
      const char* lineEnd = random.Below(5) == 0 ? "\r\n" : "\n";
      for (size_t lines = 2 + random.Below(6); lines > 0; --lines) {
        for (size_t words = 7 + random.Below(9); words > 0; --words) {
          const size_t k = static_cast<size_t>(
              std::upper_bound(cumulative.begin(), cumulative.end(), random.Unit() * total) -
              cumulative.begin());
          const size_t pick = std::min(k, tokens.size() - 1);
          out += tokens[pick];
          if (pick < shortCount + 300 && random.Below(10) == 0) out += ',';
          out += words > 1 ? " " : lineEnd;
        }
      }
      out += lineEnd;
    }
    return out;
  }();
  return text;
}

// The scan that the text is handed to.
qlmr_model::TableScan scanning;

// A clean run with the defaults (words of 4 bytes or more), no progress texts.
void StartScanRun(bool checkDuplicates) {
  qlmr::ResetAll();
  qlmr::settings.consoleProgress = false;
  qlmr::settings.checkDuplicates = checkDuplicates;
  qlmr_model::StartTableScan(scanning);
}

// ScanBytes over the text, per byte. Without the duplicate test every word of 4 bytes
// or more is stored, so the table fills after every 14,999 of them; the run is then
// restarted outside the timing and the scan goes on from where it stopped.
void BM_ScanBytes(benchmark::State& state) {
  const bool checkDuplicates = state.range(0) != 0;
  const std::string& text = EnglishText();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (auto _ : state) {
    state.PauseTiming();
    StartScanRun(checkDuplicates);
    state.ResumeTiming();
    size_t at = 0;
    while (at < text.size()) {
      at += qlmr_model::ScanTableBytes(scanning, bytes + at, text.size() - at);
      if (qlmr::TableFull(qlmr::table)) {
        state.PauseTiming();
        StartScanRun(checkDuplicates);
        state.ResumeTiming();
      }
    }
  }
  const auto size = static_cast<int64_t>(text.size());
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["per_byte"] =
      benchmark::Counter(static_cast<double>(size), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  state.SetLabel(checkDuplicates ? "-d" : "no -d");
}
BENCHMARK(BM_ScanBytes)->ArgName("checkDuplicates")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A table filled with `words`, in this order.
void FillTable(const std::vector<std::string>& words) {
  qlmr::ResetAll();
  for (const std::string& word : words) {
    qlmr::StoreWord(qlmr::table, reinterpret_cast<const uint8_t*>(word.data()), word.size());
  }
}

// ContainsWord on a full table, per lookup: the stored words themselves (range 0) or
// words that are not stored (range 1; a capital never occurs in the table).
void BM_ContainsWord(benchmark::State& state) {
  const bool misses = state.range(0) != 0;
  const std::vector<std::string> words = DistinctWords(qlmr::kMaxWords, 11);
  FillTable(words);
  std::vector<std::string> queries = words;
  Random random{5};
  for (std::string& query : queries) {
    if (misses) query[random.Below(query.size())] = 'X';
  }
  // Not in the order stored, so a lookup does not find its entry in the cache
  // because the one before was its neighbour.
  for (size_t k = queries.size() - 1; k > 0; --k)
    std::swap(queries[k], queries[random.Below(k + 1)]);
  size_t next = 0;
  for (auto _ : state) {
    const std::string& query = queries[next];
    benchmark::DoNotOptimize(qlmr::ContainsWord(
        qlmr::table, reinterpret_cast<const uint8_t*>(query.data()), query.size()));
    if (++next == queries.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(misses ? "not stored" : "stored");
}
BENCHMARK(BM_ContainsWord)->ArgName("misses")->Arg(0)->Arg(1);

// StoreWord, per word: 14,999 different words into an empty table, which is emptied
// again outside the timing.
void BM_StoreWord(benchmark::State& state) {
  const std::vector<std::string> words = DistinctWords(qlmr::kMaxWords, 13);
  for (auto _ : state) {
    state.PauseTiming();
    qlmr::ResetAll();
    state.ResumeTiming();
    for (const std::string& word : words) {
      qlmr::StoreWord(qlmr::table, reinterpret_cast<const uint8_t*>(word.data()), word.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * qlmr::kMaxWords);
}
BENCHMARK(BM_StoreWord)->Unit(benchmark::kMicrosecond);

// SortWords on a full table of 14,999 words in random (0), sorted (1), reversed (2)
// and all-equal (3) order; the slots are put back outside the timing.
void BM_SortWords(benchmark::State& state) {
  static const char* const kOrders[] = {"random", "sorted", "reversed", "all equal"};
  const int order = static_cast<int>(state.range(0));
  std::vector<std::string> words = DistinctWords(qlmr::kMaxWords, 17);
  if (order == 1 || order == 2) std::sort(words.begin(), words.end());
  if (order == 2) std::reverse(words.begin(), words.end());
  if (order == 3) std::fill(words.begin(), words.end(), words.front());
  FillTable(words);
  const std::vector<const uint8_t*> slots(qlmr::table.slots + 1,
                                          qlmr::table.slots + 1 + qlmr::kMaxWords);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(slots.begin(), slots.end(), qlmr::table.slots + 1);
    state.ResumeTiming();
    qlmr::SortWords(qlmr::table, 1, qlmr::kMaxWords);
  }
  state.SetItemsProcessed(state.iterations() * qlmr::kMaxWords);
  state.SetLabel(kOrders[order]);
}
BENCHMARK(BM_SortWords)->ArgName("order")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// `count` different words as technical text has them: identifiers and paths that share
// long beginnings, and numbers.
std::vector<std::string> TechnicalWords(size_t count, uint64_t seed) {
  static const char* const kStarts[] = {"/usr/include/", "/usr/share/doc/", "__", "get_", "set_",
                                        "0x7ff",         "http://www.",     "",   "",     ""};
  Random random{seed};
  std::vector<std::string> words;
  std::unordered_set<std::string> taken;
  while (words.size() < count) {
    std::string word = kStarts[random.Below(std::size(kStarts))];
    const size_t parts = 1 + random.Below(3);
    for (size_t part = 0; part < parts; ++part) {
      word += MakeWord(random) + (part + 1 < parts ? "_" : "");
    }
    if (random.Below(4) == 0) word += std::to_string(random.Below(100000));
    if (word.size() >= 4 && word.size() <= 255 && taken.insert(word).second) {
      words.push_back(word);
    }
  }
  return words;
}

// Sorting 1.2 million technical words in a growing table: SortWords, which compares
// cached 8-byte prefixes first (variant 0), against std::sort of the slots by their
// words (variant 1). The slots are put back outside the timing.
void BM_SortMillion(benchmark::State& state) {
  const bool plain = state.range(0) != 0;
  const std::vector<std::string> words = TechnicalWords(1200000, 19);
  qlmr::ResetAll();
  qlmr::SetWordLimit(qlmr::table, 0, false);
  for (const std::string& word : words) {
    qlmr::StoreWord(qlmr::table, reinterpret_cast<const uint8_t*>(word.data()), word.size());
  }
  const int64_t count = qlmr::WordCount(qlmr::table);
  const std::vector<const uint8_t*> slots(qlmr::table.slots + 1, qlmr::table.slots + 1 + count);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(slots.begin(), slots.end(), qlmr::table.slots + 1);
    state.ResumeTiming();
    if (plain) {
      std::sort(qlmr::table.slots + 1, qlmr::table.slots + 1 + count,
                [](const uint8_t* a, const uint8_t* b) {
                  return qlmr::WordLess(qlmr::SlotWord(a), qlmr::SlotWord(b));
                });
    } else {
      qlmr::SortWords(qlmr::table, 1, count);
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetLabel(plain ? "std::sort of the slots" : "SortWords");
  qlmr::ResetAll();
}
BENCHMARK(BM_SortMillion)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
