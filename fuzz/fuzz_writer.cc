// Feeds arbitrary word tables through the sorter and the word-list writer, reads the
// file back and checks its word lines against the words that went in.
//
// Input: a 4-byte head, then the words, separated by any byte below 33.
//   0  flags: 1 -s (no sorting), 2 -c (no footer), 4 later rounds vary the words,
//      8 a table without a limit (it grows), 16 word counts (each word stored once,
//      as the scanner does it), 32 a plain list (word lines only, LF ends)
//   1  the words are stored in rounds: 1 to 4 of them, or 16, 256, 4096 or 65536 for
//      252 to 255; at most 14,999 words in all (100,000 in a table without a limit)
//   2  the remark character
//   3  the length of `optionLetters` (0 to 20, taken from the bytes after the head)
#include <dirent.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/run_settings.h"
#include "fuzz_support.h"
#include "host/host.h"
#include "output/word_list_writer.h"
#include "run/run_driver.h"
#include "words/word_table.h"

namespace {

constexpr size_t kHeadSize = 4;
constexpr const char* kListName = "wordlist.lst";

// Byte order: unsigned bytes, a proper prefix first. Left out of the coverage
// instrumentation: it is the check, not the code under test.
__attribute__((no_sanitize("coverage"))) bool ByteLess(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t at = 0; at < common; ++at) {
    const auto x = static_cast<unsigned char>(a[at]);
    const auto y = static_cast<unsigned char>(b[at]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The words of `bytes` as the table gets them: runs of bytes 33 to 255, each cut to
// 255 bytes. `longest` is the longest run before the cut.
std::vector<std::string> SplitWords(std::string_view bytes, int64_t& longest) {
  std::vector<std::string> words;
  size_t at = 0;
  longest = 0;
  while (at < bytes.size()) {
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 33) ++at;
    const size_t start = at;
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) >= 33) ++at;
    if (at == start) continue;
    longest = std::max<int64_t>(longest, static_cast<int64_t>(at - start));
    words.emplace_back(bytes.substr(start, std::min<size_t>(at - start, qlmr::kMaxWordLength)));
  }
  return words;
}

// The words in `rounds` rounds: from the second round on, each word's last byte may
// be changed, so that the table holds many words that are alike but not equal.
std::vector<std::string> StoredWords(const std::vector<std::string>& words, int rounds, bool vary,
                                     size_t most) {
  std::vector<std::string> stored;
  for (int round = 0; round < rounds; ++round) {
    for (std::string word : words) {
      if (stored.size() == most) return stored;
      if (vary && round > 0) {
        const int last = static_cast<unsigned char>(word.back()) - 33;
        word.back() = static_cast<char>(33 + (last + round) % 223);
      }
      stored.push_back(word);
    }
  }
  return stored;
}

std::vector<std::string> SplitLines(const std::string& text, std::string_view lineEnd) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(lineEnd, start);
    FUZZ_CHECK(end != std::string::npos);  // every line ends in the line end
    lines.push_back(text.substr(start, end - start));
    start = end + lineEnd.size();
  }
  return lines;
}

std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  if (DIR* directory = opendir(qlmr_fuzz::WorkDirectory().c_str())) {
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
  }
  return names;
}

// The word lines between the header (up to its first empty line) and the footer,
// whose counts are checked on the way.
std::vector<std::string> WordLines(const std::vector<std::string>& lines) {
  const std::string remark(1, qlmr::settings.remarkChar);
  FUZZ_CHECK(!lines.empty() && lines.front() == remark);
  const auto headerEnd = std::find(lines.begin(), lines.end(), "");
  FUZZ_CHECK(headerEnd != lines.end());
  auto wordsEnd = lines.end();
  if (!qlmr::settings.noComments) {
    FUZZ_CHECK(lines.end() - headerEnd >= 12);
    wordsEnd = lines.end() - 11;
    FUZZ_CHECK(wordsEnd[0].empty() && wordsEnd[10].empty());
    FUZZ_CHECK(wordsEnd[2] ==
               remark +
                   "            Bytes processed : " + std::to_string(qlmr::state.bytesProcessed) +
                   " <Total words : " + std::to_string(qlmr::state.totalWords) + ">");
    FUZZ_CHECK(wordsEnd[4] == remark + "            Words matching search specs : " +
                                  std::to_string(qlmr::state.wordsWritten));
    const int64_t shown = std::min<int64_t>(qlmr::state.longestWord, 50);
    FUZZ_CHECK(wordsEnd[6] ==
               remark + "            Longest word : " + std::to_string(shown) + " characters.");
  }
  return std::vector<std::string>(headerEnd + 1, wordsEnd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qlmr_fuzz::SilenceConsole();
  qlmr_fuzz::WorkDirectory(kListName);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeadSize) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const uint8_t flags = data[0];
  const size_t letters = std::min<size_t>(data[3] % 21, size - kHeadSize);

  qlmr::ResetAll();
  qlmr::RunSettings& settings = qlmr::settings;
  settings.sortOutput = (flags & 1) == 0;
  settings.noComments = (flags & 2) != 0;
  settings.remarkChar = static_cast<char>(data[2]);
  settings.optionLetters = std::string(input.substr(kHeadSize, letters));
  settings.outputName = qlmr_fuzz::WorkDirectory() + "/" + kListName;
  settings.outputArgument = settings.outputName;
  settings.inputMask = {"*.*", "*.*"};
  settings.plainList = (flags & 32) != 0;
  const bool growing = (flags & 8) != 0;
  const bool counts = (flags & 16) != 0;
  qlmr::SetWordLimit(qlmr::table, growing ? 0 : qlmr::kMaxWords, counts);

  int64_t longest = 0;
  const std::vector<std::string> words = SplitWords(input.substr(kHeadSize + letters), longest);
  // Large tables are rare, so that most runs stay fast.
  const int rounds = data[1] >= 252 ? 1 << (4 * (data[1] - 251)) : 1 + data[1] % 4;
  const size_t most = growing ? 100000 : static_cast<size_t>(qlmr::kMaxWords);
  std::vector<std::string> stored = StoredWords(words, rounds, (flags & 4) != 0, most);
  // With counts each word is stored once and met again through the duplicate test.
  std::map<std::string, uint64_t> met;
  for (const std::string& word : stored) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
    ++met[word];
    if (!counts || !qlmr::ContainsWord(qlmr::table, bytes, word.size()))
      qlmr::StoreWord(qlmr::table, bytes, word.size());
  }
  if (counts) {
    // The table holds each word once, in the order first met.
    std::vector<std::string> once;
    std::unordered_set<std::string> seen;
    for (const std::string& word : stored) {
      if (seen.insert(word).second) once.push_back(word);
    }
    stored = once;
  }
  // Counts beyond 32 bits, as a file over 4 GiB gives them.
  qlmr::state.bytesProcessed = static_cast<int64_t>(size) << 33;
  qlmr::state.totalWords = static_cast<int64_t>(stored.size());
  qlmr::state.longestWord = longest;

  // Each run writes a new list: what may replace an earlier one (a plain list is no
  // word list) is not the writer's concern here.
  std::remove(settings.outputName.c_str());
  qlmr::WriteWordList();
  FUZZ_CHECK(!qlmr::state.wordListNotWritten);
  // The temporary file is gone once the list is in place.
  FUZZ_CHECK(DirectoryNames() == std::vector<std::string>{kListName});

  std::ifstream file(settings.outputName, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  const std::vector<std::string> all = SplitLines(bytes.str(), settings.plainList ? "\n" : "\r\n");
  std::vector<std::string> lines = settings.plainList ? all : WordLines(all);
  if (counts) {
    // Each line is the word, a tab and the times it was met.
    for (std::string& line : lines) {
      const size_t tab = line.rfind('\t');
      FUZZ_CHECK(tab != std::string::npos);
      FUZZ_CHECK(line.substr(tab + 1) == std::to_string(met[line.substr(0, tab)]));
      line.resize(tab);
    }
  }

  FUZZ_CHECK(static_cast<size_t>(qlmr::state.wordsWritten) == lines.size());
  if (settings.sortOutput) {
    // In ascending byte order, so each line differs from the one before, and each
    // distinct stored word is there once.
    for (size_t at = 1; at < lines.size(); ++at) FUZZ_CHECK(ByteLess(lines[at - 1], lines[at]));
    const std::unordered_set<std::string_view> distinct(stored.begin(), stored.end());
    FUZZ_CHECK(lines.size() == distinct.size());
    for (const std::string& line : lines) FUZZ_CHECK(distinct.count(line) == 1);
  } else {
    // The words as stored, a word equal to the one before it written once.
    std::vector<std::string> expected = stored;
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    FUZZ_CHECK(lines == expected);
  }
  return 0;
}
