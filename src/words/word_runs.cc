// Word lists larger than memory. A sorted list without a word limit keeps its table
// within a memory budget: when a store reaches it, the table's words are sorted (in
// ranges, one a thread), merged into one sorted run in a temporary file and the table
// starts again. At the end the runs, the table and the word lists of --merge are
// merged as the lines are written: a heap of sources, each read in large blocks, the
// least word taken from it and the counts of equal words added. Runs are records of a
// length byte, the word's bytes and (under --count) its count of 64 bits; more than
// kMostRuns of them are first merged into one, so that the descriptors and the blocks
// stay few.
#include "words/word_runs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "words/word_sorter.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

// Runs kept at once; the run that would make one more first joins them all into one.
constexpr size_t kMostRuns = 64;
// The blocks that runs are read and written in: large, so that the disk sees long
// sequential reads, and within the budget's share kept for them.
constexpr size_t kLargestBlock = size_t{1} << 20;
constexpr size_t kSmallestBlock = size_t{16} << 10;
// A thread of the sort gets at least this many words.
constexpr int64_t kLeastWordsPerSortThread = int64_t{1} << 16;
// The longest line of a list: a word, a tab, the 19 digits of a count and a CR.
constexpr size_t kLongestListLine = kMaxWordLength + 1 + 19 + 1;
// The run's record of a count.
constexpr size_t kRunCountBytes = sizeof(uint64_t);

enum class SourceKind { kSlots, kRun, kList };

// One sorted source of words: a range of the table's slots, a run on disk, or a word
// list being merged.
struct WordSource {
  SourceKind kind = SourceKind::kSlots;
  bool counted = false;  // slots and runs: each word carries its count
  // kSlots: the slots still to come.
  const uint8_t* const* next = nullptr;
  const uint8_t* const* end = nullptr;
  // kRun, and the byte of it to read next.
  TemporaryFile run;
  int64_t readAt = 0;
  // kList: the file, its name in messages, and where its lines stand.
  InputFile list;
  std::string name;
  std::string start;        // bytes read before the merge, put into the block first
  bool withHeader = false;  // CR LF lines, a header before the words and a footer after
  bool headerPassed = false;
  // The block of a run or a list: bytes `at` to `filled` are still to be taken.
  uint8_t* block = nullptr;
  size_t blockSize = 0;
  size_t at = 0;
  size_t filled = 0;
  bool atEnd = false;  // nothing more to read into the block
  // The word at the head of the source; and of a list the word before it, for the
  // order (also a word that -m or -l leaves out).
  uint8_t word[kMaxWordLength] = {};
  size_t length = 0;
  uint64_t count = 0;
  // The word's first eight bytes, the first in the highest bits and 0 past its end:
  // the heap compares these and reads the words only where they agree.
  uint64_t key = 0;
  uint8_t previous[kMaxWordLength] = {};
  size_t previousLength = 0;  // 0 before the first word
};

// Sources merged into one sequence; `heap` holds those with a word at their head, the
// least first.
struct WordMerge {
  std::vector<WordSource> sources;
  std::vector<WordSource*> heap;
  uint8_t current[kMaxWordLength] = {};
  bool failed = false;
};

// The runs on disk, the lists waiting for the merge, and the merge itself.
struct RunFiles {
  int64_t budget = 0;     // the bytes the table and the merge's blocks may take
  std::string directory;  // where the runs go
  // How the table starts again after a run, and how its words are sorted.
  int64_t maxWords = 0;
  bool counted = false;  // the words carry counts, in the table and in the runs
  bool lookups = false;
  int jobs = 1;
  size_t memoryLimit = 0;  // the table's; 0 for none
  std::vector<TemporaryFile> runs;
  std::vector<WordSource> lists;
  WordMerge merge;
};

RunFiles runFiles;

std::string_view HeadWord(const WordSource& source) {
  return {reinterpret_cast<const char*>(source.word), source.length};
}

// The order of the heap: `a` before `b`. No word holds a byte 0, so a word that ends
// within the eight bytes of the key sorts before a longer one that agrees with it.
bool Before(const WordSource* a, const WordSource* b) {
  if (a->key != b->key) return a->key < b->key;
  return WordLess(HeadWord(*a), HeadWord(*b));
}

// Moves the source at `at` down the heap to its place.
void SiftDown(std::vector<WordSource*>& heap, size_t at) {
  const size_t count = heap.size();
  for (;;) {
    size_t least = 2 * at + 1;
    if (least >= count) return;
    if (least + 1 < count && Before(heap[least + 1], heap[least])) ++least;
    if (!Before(heap[least], heap[at])) return;
    std::swap(heap[least], heap[at]);
    at = least;
  }
}

void ReportTemporaryFailure(std::string_view what) {
  ReportError("cannot " + std::string(what) + " a temporary file in " + runFiles.directory + ": " +
              HostErrorText());
}

void ReportNotSorted(WordSource& source, WordMerge& merge) {
  ReportError(source.name + " is not a sorted word list");
  merge.failed = true;
}

// Moves the bytes not yet taken to the block's start and reads more after them.
bool FillBlock(WordSource& source, WordMerge& merge) {
  const size_t left = source.filled - source.at;
  std::memmove(source.block, source.block + source.at, left);
  source.at = 0;
  source.filled = left;
  size_t got = 0;
  if (source.kind == SourceKind::kRun) {
    if (!ReadTemporaryAt(source.run, source.readAt, source.block + left, source.blockSize - left,
                         got)) {
      ReportTemporaryFailure("read");
      merge.failed = true;
      return false;
    }
    source.readAt += static_cast<int64_t>(got);
    source.atEnd = source.readAt >= source.run.size;
  } else {
    if (!ReadInputBlock(source.list, source.block + left, source.blockSize - left, got)) {
      ReportError("cannot read " + source.name + ": " + HostErrorText());
      merge.failed = true;
      return false;
    }
    source.atEnd = got == 0;
    if (source.list.readToEnd) state.bytesProcessed += static_cast<int64_t>(got);
  }
  source.filled += got;
  return true;
}

// At least `need` bytes in the block, unless the source ends first.
bool Ensure(WordSource& source, WordMerge& merge, size_t need) {
  while (source.filled - source.at < need && !source.atEnd) {
    if (!FillBlock(source, merge)) return false;
  }
  return true;
}

void TakeWord(WordSource& source, const uint8_t* bytes, size_t length, uint64_t count) {
  std::memcpy(source.word, bytes, length);
  source.length = length;
  source.count = count;
  uint64_t key = 0;
  for (size_t k = 0; k < 8; ++k) key = key << 8 | (k < length ? bytes[k] : 0);
  source.key = key;
}

// The next record of a run; false at its end or on a failure.
bool NextRunWord(WordSource& source, WordMerge& merge) {
  if (!Ensure(source, merge, 1) || source.filled == source.at) return false;
  const size_t length = source.block[source.at];
  const size_t record = 1 + length + (source.counted ? kRunCountBytes : 0);
  if (!Ensure(source, merge, record)) return false;
  if (source.filled - source.at < record || length == 0) {
    ReportError("cannot read a temporary file in " + runFiles.directory + ": it ends in a word");
    merge.failed = true;
    return false;
  }
  const uint8_t* bytes = source.block + source.at + 1;
  uint64_t count = 1;
  if (source.counted) std::memcpy(&count, bytes + length, sizeof count);
  TakeWord(source, bytes, length, count);
  source.at += record;
  return true;
}

// The next line of a list, its line end taken off; false at its end or on a failure.
bool NextListLine(WordSource& source, WordMerge& merge, std::string_view& line) {
  for (;;) {
    const auto* start = source.block + source.at;
    const auto* lineEnd =
        static_cast<const uint8_t*>(std::memchr(start, '\n', source.filled - source.at));
    if (lineEnd != nullptr) {
      line = {reinterpret_cast<const char*>(start), static_cast<size_t>(lineEnd - start)};
      source.at += line.size() + 1;
      break;
    }
    if (source.filled - source.at > kLongestListLine) {
      ReportNotSorted(source, merge);
      return false;
    }
    if (source.atEnd) {
      // The last line may lack its line end.
      if (source.filled == source.at) return false;
      line = {reinterpret_cast<const char*>(start), source.filled - source.at};
      source.at = source.filled;
      break;
    }
    if (!FillBlock(source, merge)) return false;
  }
  if (!source.withHeader) return true;
  if (line.empty() || line.back() != '\r') {
    ReportNotSorted(source, merge);
    return false;
  }
  line.remove_suffix(1);
  return true;
}

// Passes over the header of a list with one, up to the empty line that ends it. Its
// lines name masks and files, so they may be longer than any word line: a long line
// is passed over a block at a time, its last bytes kept for the check that it ends in
// CR LF. False when the list ends first or is no list.
bool PassHeader(WordSource& source, WordMerge& merge) {
  for (;;) {
    const auto* start = source.block + source.at;
    const auto* lineEnd =
        static_cast<const uint8_t*>(std::memchr(start, '\n', source.filled - source.at));
    if (lineEnd == nullptr) {
      if (source.atEnd) return false;
      // Two bytes of a long line stay: its end is then never taken for the empty line.
      if (source.filled - source.at > kLongestListLine) source.at = source.filled - 2;
      if (!FillBlock(source, merge)) return false;
      continue;
    }
    const std::string_view line(reinterpret_cast<const char*>(start),
                                static_cast<size_t>(lineEnd - start));
    source.at += line.size() + 1;
    if (line.empty() || line.back() != '\r') {
      ReportNotSorted(source, merge);
      return false;
    }
    if (line.size() == 1) {
      source.headerPassed = true;
      return true;
    }
  }
}

bool WithinLengthLimits(size_t length) {
  const auto lengthPlusOne = static_cast<int64_t>(StoredPlusOne(static_cast<int64_t>(length)));
  return lengthPlusOne >= settings.minLength &&
         (!settings.useMaxLength || lengthPlusOne <= settings.lengthLimit);
}

// The next word of a list that -m and -l let through; each line read counts in the
// footer's total, and the order is checked over every line.
bool NextListWord(WordSource& source, WordMerge& merge) {
  if (source.withHeader && !source.headerPassed && !PassHeader(source, merge)) return false;
  std::string_view line;
  while (NextListLine(source, merge, line)) {
    // The empty line that begins the footer ends the words.
    if (source.withHeader && line.empty()) return false;
    std::string_view word;
    uint64_t count = 0;
    const std::string_view before(reinterpret_cast<const char*>(source.previous),
                                  source.previousLength);
    if (!ReadWordLine(line, word, count) || (!before.empty() && !WordLess(before, word))) {
      ReportNotSorted(source, merge);
      return false;
    }
    std::memcpy(source.previous, word.data(), word.size());
    source.previousLength = word.size();
    ++state.totalWords;
    if (!WithinLengthLimits(word.size())) continue;
    state.longestWord = std::max(state.longestWord, static_cast<int64_t>(word.size()));
    TakeWord(source, reinterpret_cast<const uint8_t*>(word.data()), word.size(), count);
    return true;
  }
  return false;
}

// Puts the next word of `source` at its head; false when it has none.
bool Advance(WordSource& source, WordMerge& merge) {
  switch (source.kind) {
    case SourceKind::kSlots: {
      if (source.next == source.end) return false;
      // Sorted slots lead all over the arena: the words a few slots on are fetched
      // while this one is taken.
      constexpr std::ptrdiff_t kAhead = 16;
      if (source.end - source.next > kAhead) __builtin_prefetch(source.next[kAhead]);
      const uint8_t* slot = *source.next++;
      TakeWord(source, slot + 1, slot[0], source.counted ? SlotCount(slot) : 1);
      return true;
    }
    case SourceKind::kRun:
      return NextRunWord(source, merge);
    case SourceKind::kList:
      return NextListWord(source, merge);
  }
  return false;
}

// Each source's first word, and the heap of those that have one. The sources must not
// move from here on.
void StartMerge(WordMerge& merge) {
  merge.heap.clear();
  for (WordSource& source : merge.sources) {
    if (Advance(source, merge)) merge.heap.push_back(&source);
  }
  for (size_t at = merge.heap.size() / 2; at-- > 0;) SiftDown(merge.heap, at);
}

// Puts the next word of the least source at its head, and the source in its place.
void AdvanceLeast(WordMerge& merge) {
  std::vector<WordSource*>& heap = merge.heap;
  if (!Advance(*heap.front(), merge)) {
    heap.front() = heap.back();
    heap.pop_back();
  }
  if (!heap.empty()) SiftDown(heap, 0);
}

bool NextWord(WordMerge& merge, std::string_view& word, uint64_t& count) {
  if (merge.failed || merge.heap.empty()) return false;
  const WordSource* least = merge.heap.front();
  const size_t length = least->length;
  const uint64_t key = least->key;
  std::memcpy(merge.current, least->word, length);
  word = {reinterpret_cast<const char*>(merge.current), length};
  count = least->count;
  AdvanceLeast(merge);
  // A table without the duplicate test holds a word many times; the others each once.
  while (!merge.heap.empty() && merge.heap.front()->key == key &&
         HeadWord(*merge.heap.front()) == word) {
    count += merge.heap.front()->count;
    AdvanceLeast(merge);
  }
  return !merge.failed;
}

void FreeBlocks(WordMerge& merge) {
  for (WordSource& source : merge.sources) {
    FreeBlock(source.block, source.blockSize);
    source.block = nullptr;
  }
}

// The bytes each run's block may take when `sources` are read at once: an eighth of
// the budget among them.
size_t BlockSizeFor(size_t sources) {
  const auto share = static_cast<size_t>(runFiles.budget / 8) / std::max<size_t>(sources, 1);
  return std::clamp(share, kSmallestBlock, kLargestBlock);
}

bool GiveBlock(WordSource& source, size_t size) {
  source.blockSize = size;
  source.block = AllocateBlock(size);
  return source.block != nullptr;
}

// The runs on disk as sources, each with a block of its own.
bool AddRunSources(WordMerge& merge, size_t otherSources) {
  const size_t size = BlockSizeFor(runFiles.runs.size() + otherSources);
  for (const TemporaryFile& run : runFiles.runs) {
    WordSource source;
    source.kind = SourceKind::kRun;
    source.counted = runFiles.counted;
    source.run = run;
    StartReadingTemporaryFile(run);
    merge.sources.push_back(source);
    if (!GiveBlock(merge.sources.back(), size)) return false;
  }
  return true;
}

// Slots `lo` to `hi` of a table, sorted by a thread of their own.
struct SortRange {
  WordTable* words;
  int64_t lo;
  int64_t hi;
};

void SortRangeOf(void* range) {
  const SortRange& given = *static_cast<SortRange*>(range);
  SortWords(*given.words, given.lo, given.hi);
}

// Sorts the words of `words` (unless `inOrder`), in ranges of one thread each, and
// makes each range a source.
void AddSortedTable(WordMerge& merge, WordTable& words, bool inOrder) {
  const int64_t count = WordCount(words);
  if (count <= 0) return;
  const int64_t threads =
      std::clamp<int64_t>(count / kLeastWordsPerSortThread, 1, std::max(runFiles.jobs, 1));
  std::vector<SortRange> ranges(static_cast<size_t>(threads));
  std::vector<HostThread> started(ranges.size());
  for (int64_t k = 0; k < threads; ++k) {
    SortRange& range = ranges[static_cast<size_t>(k)];
    range = {&words, 1 + k * count / threads, (k + 1) * count / threads};
    WordSource source;
    source.counted = words.countWords;
    source.next = words.slots + range.lo;
    source.end = words.slots + range.hi + 1;
    merge.sources.push_back(source);
    if (inOrder) continue;
    // Where a thread cannot be started, this one sorts the range: the same order.
    if (k + 1 < threads && StartThread(started[static_cast<size_t>(k)], SortRangeOf, &range)) {
      continue;
    }
    SortRangeOf(&range);
  }
  for (HostThread& thread : started) JoinThread(thread);
}

// Writes the merge into `run` as records, in blocks.
bool WriteRun(WordMerge& merge, TemporaryFile& run) {
  const size_t size =
      std::clamp(static_cast<size_t>(runFiles.budget / 16), kSmallestBlock * 4, kLargestBlock);
  uint8_t* block = AllocateBlock(size);
  if (block == nullptr) return false;
  const bool counted = runFiles.counted;
  size_t used = 0;
  bool written = true;
  std::string_view word;
  uint64_t count = 0;
  while (written && NextWord(merge, word, count)) {
    if (size - used < 1 + kMaxWordLength + kRunCountBytes) {
      written = WriteTemporaryFile(run, block, used);
      used = 0;
    }
    block[used++] = static_cast<uint8_t>(word.size());
    std::memcpy(block + used, word.data(), word.size());
    used += word.size();
    if (counted) {
      std::memcpy(block + used, &count, sizeof count);
      used += sizeof count;
    }
  }
  written = written && !merge.failed && WriteTemporaryFile(run, block, used);
  FreeBlock(block, size);
  return written;
}

// Joins every run on disk into one.
bool JoinRuns() {
  WordMerge merge;
  TemporaryFile joined;
  bool done = AddRunSources(merge, 0);
  if (done) StartMerge(merge);
  done = done && CreateTemporaryFile(runFiles.directory, joined) && WriteRun(merge, joined);
  if (!done && !merge.failed) ReportTemporaryFailure("write");
  FreeBlocks(merge);
  for (TemporaryFile& run : runFiles.runs) CloseTemporaryFile(run);
  runFiles.runs.clear();
  if (done) runFiles.runs.push_back(joined);
  return done;
}

// The words of `words` as a new run.
bool WriteTableRun(WordTable& words) {
  WordMerge merge;
  AddSortedTable(merge, words, false);
  StartMerge(merge);
  TemporaryFile run;
  if (!CreateTemporaryFile(runFiles.directory, run) || !WriteRun(merge, run)) {
    ReportTemporaryFailure("write");
    CloseTemporaryFile(run);
    return false;
  }
  runFiles.runs.push_back(run);
  return true;
}

// The run ends without a list: that has been reported.
void EndWithFailure() { state.wordListNotWritten = true; }

// Empty, with the memory limit of the budget.
void RestartTable(WordTable& words) {
  SetWordLimit(words, runFiles.maxWords, runFiles.counted, runFiles.lookups);
  words.memoryLimit = runFiles.memoryLimit;
}

}  // namespace

size_t TableMemoryLimit(const RunSettings& settings) {
  // -s and a word limit keep the list in memory, as it was found.
  if (settings.maxWords != 0 || !settings.sortOutput) return 0;
  if (runFiles.budget == 0) {
    runFiles.budget = settings.memoryBudget != 0
                          ? settings.memoryBudget
                          : std::max(UsableMemory() / 2, kSmallestMemoryBudget);
    runFiles.directory = settings.temporaryDirectory;
    if (runFiles.directory.empty()) runFiles.directory = EnvironmentValue("TMPDIR");
    if (runFiles.directory.empty()) runFiles.directory = "/tmp";
  }
  // An eighth of the budget is kept for the blocks that the runs are read in.
  return static_cast<size_t>(runFiles.budget - runFiles.budget / 8);
}

void StartRunTable(WordTable& words, const RunSettings& settings) {
  runFiles.maxWords = settings.maxWords;
  runFiles.counted = settings.countWords;
  runFiles.lookups = settings.checkDuplicates;
  runFiles.jobs = settings.jobs;
  runFiles.memoryLimit = TableMemoryLimit(settings);
  RestartTable(words);
}

bool SpillWhenOverBudget(WordTable& words) {
  if (!words.overBudget) return !TableFull(words);
  // A run that could not be written ended the scan; nothing is tried again.
  if (state.wordListNotWritten) return false;
  // No word is looked up until the table starts again: the index gives its memory to
  // the sort.
  EndWordLookups(words);
  // On a failure the table stays full, so that the scan ends there.
  if (!WriteTableRun(words)) {
    EndWithFailure();
    return false;
  }
  RestartTable(words);
  // The sort's keys went back to the heap, which would keep their pages while the
  // table fills again.
  GiveBackFreeHeap();
  if (runFiles.runs.size() >= kMostRuns && !JoinRuns()) {
    EndWithFailure();
    return false;
  }
  return true;
}

void AddWordList(const InputFile& file, const std::string& name, bool withHeader,
                 std::string_view start) {
  WordSource source;
  source.kind = SourceKind::kList;
  source.list = file;
  source.name = name;
  source.withHeader = withHeader;
  source.start = std::string(start);
  runFiles.lists.push_back(source);
}

bool MergeWanted() { return !runFiles.runs.empty() || !runFiles.lists.empty(); }

bool StartWordMerge() {
  WordMerge& merge = runFiles.merge;
  const size_t listBlock = BlockSizeFor(runFiles.runs.size() + runFiles.lists.size());
  if (!AddRunSources(merge, runFiles.lists.size())) {
    ReportOutOfMemory("the word list was not written");
    return false;
  }
  for (WordSource& list : runFiles.lists) {
    merge.sources.push_back(list);
    WordSource& source = merge.sources.back();
    if (!GiveBlock(source, std::max({listBlock, kLongestListLine + 1, source.start.size()}))) {
      ReportOutOfMemory("the word list was not written");
      return false;
    }
    std::memcpy(source.block, source.start.data(), source.start.size());
    source.filled = source.start.size();
    std::string().swap(source.start);
  }
  runFiles.lists.clear();
  AddSortedTable(merge, table, state.wordsInOrder);
  StartMerge(merge);
  return !merge.failed;
}

bool NextMergedWord(std::string_view& word, uint64_t& count) {
  return NextWord(runFiles.merge, word, count);
}

bool MergeFailed() { return runFiles.merge.failed; }

void ResetWordRuns() {
  FreeBlocks(runFiles.merge);
  for (WordSource& source : runFiles.merge.sources) {
    if (source.kind == SourceKind::kList) CloseInputFile(source.list);
  }
  for (WordSource& list : runFiles.lists) CloseInputFile(list.list);
  for (TemporaryFile& run : runFiles.runs) CloseTemporaryFile(run);
  runFiles = RunFiles{};
}

bool ReadWordLine(std::string_view line, std::string_view& word, uint64_t& count) {
  const size_t tab = line.find('\t');
  const size_t wordEnd = tab == std::string_view::npos ? line.size() : tab;
  if (wordEnd == 0 || wordEnd > kMaxWordLength) return false;
  for (size_t k = 0; k < wordEnd; ++k) {
    if (static_cast<unsigned char>(line[k]) < 33) return false;
  }
  word = line.substr(0, wordEnd);
  count = 1;
  if (tab == std::string_view::npos) return true;
  const std::string_view digits = line.substr(tab + 1);
  // 19 digits always fit in 64 bits.
  if (digits.empty() || digits.size() > 19) return false;
  count = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace qlmr
