// The last phase: sorting the stored words and writing the word-list file, a header,
// one line per word (a word equal to the one before only once) and a footer.
#include "output/word_list_writer.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/run_settings.h"
#include "host/host.h"
#include "output/header_footer.h"
#include "output/output_guard.h"
#include "words/word_runs.h"
#include "words/word_sorter.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

// The longest line of a plain list: a word, a tab and the 19 digits of a count.
constexpr size_t kMaxPlainLine = kMaxWordLength + 1 + 19;

// True when the words that the two slots refer to have the same length and bytes.
bool SameWord(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

// One word line: the word, under --count a tab and its count, and the line end. The
// lines go straight into the output file's buffer, which writes them out in large
// blocks.
void WriteWordLine(std::string_view word, bool withCount, uint64_t count) {
  WriteOutput(word);
  if (withCount) {
    char number[24] = {'\t'};
    const auto end = std::to_chars(number + 1, number + sizeof number, count).ptr;
    WriteOutput(std::string_view(number, static_cast<size_t>(end - number)));
  }
  WriteOutput(settings.plainList ? "\n" : "\r\n");
  ++state.wordsWritten;
}

// The word lines of slots 1 to `count`. Each slot is compared with the slot before it,
// whether or not that one was written, so with -s only neighbours collapse.
void WriteWordLines(int64_t count) {
  const bool withCounts = table.countWords;
  for (int64_t k = 1; k <= count; ++k) {
    const uint8_t* word = table.slots[k];
    if (k > 1 && SameWord(word, table.slots[k - 1])) continue;
    WriteWordLine(SlotWord(word), withCounts, withCounts ? SlotCount(word) : 1);
  }
}

// The word lines of a merge of runs on disk, word lists and the table, each word once
// with the counts of all added. False when a list or a run failed on the way (the
// merge has reported it): the list then ends there.
bool WriteMergedLines() {
  std::string_view word;
  uint64_t count = 0;
  while (NextMergedWord(word, count)) WriteWordLine(word, settings.countWords, count);
  return !MergeFailed();
}

void ReportNotWritten() {
  const std::string name =
      settings.outputToStandardOutput ? "standard output" : OutputFailureName(settings.outputName);
  ReportError("cannot write " + name + ": " + HostErrorText());
  state.wordListNotWritten = true;
}

bool CreateWordList() {
  if (settings.outputToStandardOutput) return CreateStandardOutput();
  return CreateOutputFile(settings.outputArgument);
}

}  // namespace

void WriteWordList() {
  // Words that could not be kept on disk make no list.
  if (state.wordListNotWritten) return;
  // These lines appear also under -q and also when nothing is sorted.
  ConsoleLine();
  ConsoleLine("Now sorting...");
  const int64_t count = WordCount(table);
  // No word is stored or looked up from here on: a growing table's index gives its
  // memory to the sort.
  EndWordLookups(table);
  // Runs on disk and word lists are merged with the table as the lines are written;
  // a parallel scan has already merged its threads' words in order.
  const bool merged = MergeWanted();
  if (merged) {
    if (!StartWordMerge()) {
      state.wordListNotWritten = true;
      return;
    }
  } else if (settings.sortOutput && !state.wordsInOrder) {
    SortWords(table, 1, count);
  }
  ConsoleLine();
  ConsoleLine("Done Sorting.");
  ConsoleLine();
  ConsoleLine("Now writing output file -> " + PrintableText(settings.outputName));

  if (!CreateWordList()) {
    ReportNotWritten();
    return;
  }
  // A plain list is the word lines alone.
  if (!settings.plainList) WriteHeader();
  if (merged && !WriteMergedLines()) {
    // What was written so far stays on standard output; a file is not put in place.
    FinishOutputFile();
    DiscardOutputFile();
    state.wordListNotWritten = true;
    return;
  }
  if (!merged) WriteWordLines(count);
  if (!settings.plainList) WriteFooter();
  // A failed write is kept by the host and shows here: the file is put in place only
  // when every byte of it reached the disk.
  if (!FinishOutputFile()) {
    ReportNotWritten();
    return;
  }
  const PlaceResult placed = PlaceOutputIfStillReplaceable();
  if (placed == PlaceResult::kFailed) ReportNotWritten();
  if (placed == PlaceResult::kTargetChanged) state.wordListNotWritten = true;
}

void CheckPlainListBytes(PlainListCheck& check, std::string_view bytes) {
  for (const char c : bytes) {
    if (check.failed) return;
    if (c != '\n') {
      // No line of a plain list is longer than a word, a tab and a count.
      check.failed =
          check.line.size() == kMaxPlainLine || (static_cast<unsigned char>(c) < 33 && c != '\t');
      check.line += c;
      continue;
    }
    std::string_view word;
    uint64_t count = 0;
    // A tab sorts before every byte of a word, so whole lines compare as their words.
    check.failed = !ReadWordLine(check.line, word, count) ||
                   (!check.previous.empty() && !(check.previous < check.line));
    check.previous.swap(check.line);
    check.line.clear();
  }
}

bool PlainListHolds(const PlainListCheck& check) { return !check.failed && check.line.empty(); }

}  // namespace qlmr
