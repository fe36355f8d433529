// The last phase: sorting the stored words and writing the word-list file, a header,
// one line per word (a word equal to the one before only once) and a footer.
#include "output/word_list_writer.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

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

// Word lines are made in parts of this many slots, each into a buffer of its own, and
// with several jobs the parts are made by helper threads while this thread writes the
// ones made, in order: in byte order the slots refer to words all over the memory, and
// a thread that waits for one word's bytes at a time spends most of the writing there.
// There is a buffer a job, so the buffers stay a few MiB whatever the list.
constexpr int64_t kSlotsPerPart = int64_t{1} << 15;
// A word's bytes are fetched this many slots before its line is made.
constexpr int64_t kFetchAhead = 8;
// A list of one part (the default table's) goes out whenever its lines reach this
// size, so that it needs no buffer of its size. Longer lists are made a part at a
// time also by one thread: the loop that waits for the words' bytes runs faster when
// no write comes between its lines.
constexpr size_t kStraightBytes = 4 * 1024;

// One word line: the word, under --count a tab and its count, and the line end.
void AddWordLine(std::string& lines, std::string_view word, bool withCount, uint64_t count) {
  lines += word;
  if (withCount) {
    char number[24] = {'\t'};
    const auto end = std::to_chars(number + 1, number + sizeof number, count).ptr;
    lines.append(number, static_cast<size_t>(end - number));
  }
  lines += settings.plainList ? "\n" : "\r\n";
}

void WriteWordLine(std::string_view word, bool withCount, uint64_t count) {
  std::string line;
  AddWordLine(line, word, withCount, count);
  WriteOutput(line);
  ++state.wordsWritten;
}

// The lines of slots `first` to `last` of the table, made into `lines`.
struct LinePart {
  int64_t first;
  int64_t last;
  std::string lines;
  int64_t written;  // the lines made
  bool failed;      // memory ran out: the part is made again by the writing thread
  bool straight;    // made by the writing thread and written as it is made
};

// Each slot is compared with the slot before it, whether or not that one was written
// and whichever part it is in, so with -s only neighbours collapse.
void MakeLines(LinePart& part) {
  const bool withCounts = table.countWords;
  part.lines.clear();
  part.written = 0;
  part.lines.reserve(part.straight ? kStraightBytes + kMaxPlainLine + 2
                                   : static_cast<size_t>(part.last - part.first + 1) * 12);
  for (int64_t k = part.first; k <= part.last; ++k) {
    if (k + kFetchAhead <= part.last) __builtin_prefetch(table.slots[k + kFetchAhead]);
    const uint8_t* word = table.slots[k];
    if (k > 1 && SameWord(word, table.slots[k - 1])) continue;
    AddWordLine(part.lines, SlotWord(word), withCounts, withCounts ? SlotCount(word) : 1);
    ++part.written;
    if (part.straight && part.lines.size() >= kStraightBytes) {
      WriteOutput(part.lines);
      part.lines.clear();
    }
  }
}

void MakeLinesCatching(LinePart& part) {
  try {
    MakeLines(part);
  } catch (const std::bad_alloc&) {
    std::string().swap(part.lines);
    part.failed = true;
  }
}

// The parts of a list and their buffers, which the helper threads and the writing thread
// share: part p is made in buffers[p % buffers.size()], once the part made there before
// has been written. The fields marked (lock) are read and written only under `lock`.
struct LineParts {
  std::mutex lock;
  std::condition_variable changed;  // a part was made or written
  std::vector<LinePart> buffers;
  std::vector<int64_t> made;  // (lock) the part each buffer holds made, -1 for none
  int64_t count = 0;          // the slots of the list
  int64_t parts = 0;          // the parts of the list
  int64_t nextPart = 0;       // (lock) the next part no helper has taken
  int64_t written = 0;        // (lock) the parts written, in order
};

// Buffer `part` of the list is to hold, its lines not yet made.
LinePart& StartPart(LineParts& lines, int64_t part) {
  LinePart& buffer = lines.buffers[static_cast<size_t>(part) % lines.buffers.size()];
  buffer.first = 1 + part * kSlotsPerPart;
  buffer.last = std::min(lines.count, buffer.first + kSlotsPerPart - 1);
  buffer.failed = false;
  buffer.straight = false;
  return buffer;
}

// A helper thread: takes the parts in turn and makes each as soon as its buffer is free.
void MakePartsInThread(void* shared) {
  LineParts& lines = *static_cast<LineParts*>(shared);
  const auto buffers = static_cast<int64_t>(lines.buffers.size());
  std::unique_lock<std::mutex> hold(lines.lock);
  while (lines.nextPart < lines.parts) {
    const int64_t part = lines.nextPart++;
    while (lines.written + buffers <= part) lines.changed.wait(hold);
    hold.unlock();
    MakeLinesCatching(StartPart(lines, part));
    hold.lock();
    lines.made[static_cast<size_t>(part % buffers)] = part;
    lines.changed.notify_all();
  }
}

// Writes the parts in order as the helpers make them; a part a helper ran out of memory
// for is made here, written as it is made, which gives the same lines.
void WriteMadeParts(LineParts& lines) {
  const auto buffers = static_cast<int64_t>(lines.buffers.size());
  for (int64_t part = 0; part < lines.parts; ++part) {
    const auto at = static_cast<size_t>(part % buffers);
    {
      std::unique_lock<std::mutex> hold(lines.lock);
      while (lines.made[at] != part) lines.changed.wait(hold);
    }
    LinePart& buffer = lines.buffers[at];
    if (buffer.failed) {
      buffer.straight = true;
      MakeLines(buffer);
    }
    WriteOutput(buffer.lines);
    state.wordsWritten += buffer.written;
    std::lock_guard<std::mutex> hold(lines.lock);
    lines.written = part + 1;
    lines.changed.notify_all();
  }
}

// The word lines of slots 1 to `count`. A list of one part goes out as it is made; a
// longer one a part at a time, by the helpers where they can be started.
void WriteWordLines(int64_t count) {
  LineParts lines;
  lines.count = count;
  lines.parts = (count + kSlotsPerPart - 1) / kSlotsPerPart;
  if (lines.parts == 1) {
    LinePart whole{1, count, {}, 0, false, true};
    MakeLines(whole);
    WriteOutput(whole.lines);
    state.wordsWritten += whole.written;
    return;
  }
  const int64_t jobs = std::min<int64_t>(std::max(settings.jobs, 1), lines.parts + 1);
  lines.buffers.resize(static_cast<size_t>(jobs));
  lines.made.assign(lines.buffers.size(), -1);
  std::vector<HostThread> helpers(static_cast<size_t>(jobs - 1));
  size_t started = 0;
  for (HostThread& helper : helpers) {
    if (StartThread(helper, MakePartsInThread, &lines)) ++started;
  }
  if (started != 0) {
    WriteMadeParts(lines);
  } else {
    // No helper: this thread makes each part and writes it.
    for (int64_t part = 0; part < lines.parts; ++part) {
      LinePart& buffer = StartPart(lines, part);
      MakeLines(buffer);
      WriteOutput(buffer.lines);
      state.wordsWritten += buffer.written;
    }
  }
  for (HostThread& helper : helpers) JoinThread(helper);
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
