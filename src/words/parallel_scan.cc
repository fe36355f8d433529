// The scan with several threads. The walk, in the calling thread, hands each opened
// file to the threads, a large one in pieces, which each scan with the scanner's own
// ScanOpenFile. The words found so far live once, in
// shared tables that a word's bytes assign it to (its shard); the threads only read
// them while they scan. The scan goes in rounds: in each, every thread scans pieces
// into a small table of its own, keeping only the words that no shard holds yet;
// between rounds the threads move those words into the shards, each thread filling
// shards of its own, and empty their tables. So the memory is about that of one
// thread's table, and each word is stored about once. Under --count a word found in a
// shard cannot be counted there, by several threads at once: each thread counts it in
// counts of its own, one for each entry of the shards' indexes, added into the shards
// between rounds. Those cost every thread 4 bytes an entry, so once the shards hold
// many words each thread's table holds every word of its round with its count instead,
// and those counts are added into the shards. The duplicate test is always on: a sorted
// list holds each word once whatever -d says, so only the full-table test needs to know
// how many words the one-thread run would have stored. At the end the shards are
// sorted, each by a thread, and merged range by range into the scan's table in byte
// order. Whatever could make the bytes differ from those of one thread gives the
// attempt up: its caller drops it, with nothing written, and takes the one-thread way.
#include "words/parallel_scan.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/run_settings.h"
#include "host/host.h"
#include "words/file_scan.h"
#include "words/scan_result.h"
#include "words/scan_rules.h"
#include "words/word_runs.h"
#include "words/word_scanner.h"
#include "words/word_sorter.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

// Each thread reads in blocks of this size.
constexpr size_t kBlockSize = 16 * 1024;
// The bytes of the first round, which one thread scans alone, so that the shards hold
// the most frequent words before every thread's table starts; then each round gives
// each thread twice the bytes of the round before, up to the last size. Short rounds
// keep the threads' tables small; each round ends in a wait, so they are not shorter.
constexpr int64_t kFirstRoundBytes = 4 * kPieceSize;
constexpr int64_t kLongestRoundBytes = 16 * kPieceSize;
// Under --count a thread counts the words it finds in the shards in counts of its own,
// one for each entry of the shards' indexes, while those stay small; then its table
// holds every word of its round with its count, not only the new ones, and its rounds
// stay shorter.
constexpr int64_t kLongestCountingRoundBytes = 4 * kPieceSize;
constexpr size_t kMostEntriesCountedApart = size_t{1} << 16;
// A thread's counts kept apart are 32 bits: a file read to its end whatever its size
// (the only piece that is not cut by size) is read the one-thread way from this size on.
constexpr int64_t kMostBytesOfOneRead = int64_t{1} << 31;
// A piece's boundary is looked for in reads of this size.
constexpr size_t kBoundaryBlock = 4096;
// The walk waits while this many files are open and not yet read to their end, so
// that a folder of many small files cannot use up the descriptors.
constexpr int kMaxOpenFiles = 256;

// A file opened by the walk and cut into pieces, read by the threads.
struct OpenedFile {
  InputFile file;
  std::atomic<int64_t> piecesLeft;  // the thread that ends the last one closes it
};

// A part of a file for one thread: bytes `start` to `end` as cut by size; the
// boundaries move on to the next delimiter (see PieceBoundary).
struct Piece {
  OpenedFile* cut;  // the file it is a piece of; nullptr for a whole file
  InputFile whole;  // a whole file, read from its start to its end as one thread reads it
  int64_t start;
  int64_t end;
};

// One thread's share: a scanner state, a word table and figures of its own.
struct Worker {
  ScanState scan;
  WordTable words;  // the words of this round that no shard held (all of them under --count)
  // Between rounds, those words' slot numbers grouped by their shards: the words of
  // shard k are byShard[shardStart[k]] to byShard[shardStart[k + 1] - 1]. Mapped for
  // the round's end only, so that its pages go back to the system when it is over.
  uint32_t* byShard = nullptr;
  size_t byShardBytes = 0;
  std::vector<size_t> shardStart;  // 2^shardBits + 1 places
  // Under --count, while the threads look words up in the shards: the counts of the
  // words found there, for each shard one for each entry of its index (KeepCountsApart).
  std::vector<uint32_t*> apartCounts;
  std::vector<size_t> apartEntries;
  ScanFigures figures;
  uint8_t* buffer;  // kBlockSize bytes, taken by the thread itself when it starts
  size_t number;    // 0 for the first thread
};

}  // namespace

// What the walk and the threads share while they scan, and the tables they fill. The
// fields marked (lock) are read and written only under `lock`.
struct ParallelWork {
  std::mutex lock;
  std::condition_variable piecesQueued;      // a piece was queued, the walk ended, or given up
  std::condition_variable fileClosed;        // an open file was closed, or given up
  std::deque<OpenedFile> files;              // (lock) every file cut; a deque keeps their places
  std::deque<Piece> pieces;                  // (lock) the pieces no thread has taken yet
  int openFiles = 0;                         // (lock) files open and not yet read to their end
  bool walkEnded = false;                    // (lock) no further piece will be queued
  std::atomic<bool> givenUp{false};          // the one-thread way must be taken
  std::atomic<int64_t> wordsAccepted{0};     // words within the length limits, duplicates too
  int64_t wordLimit = 0;                     // the run's table's limit; 0 for none
  size_t memoryLimit = 0;                    // the run's table's memory budget; 0 for none
  bool readShards = false;                   // the threads look words up in the shards this round
  int64_t roundBytes = 0;                    // each thread's bytes in the current round
  int64_t roundBytesLeft = 0;                // (lock) the bytes of the round not yet taken
  bool scanEnded = false;                    // every piece has been scanned (set between rounds)
  std::unique_ptr<std::barrier<>> roundEnd;  // where the threads meet at the end of a round
  const RunSettings* settings = nullptr;     // what the scan was started with
  ScanRules rules{};                         // the scan's rules, made from them
  std::vector<std::thread> threads;          // one a worker, while they run
  // The tables live on after the scan as long as the result does: its table refers to
  // their words.
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<std::unique_ptr<WordTable>> shards;  // 2^shardBits of them, used in rounds
  std::vector<WordTable*> shardTables;             // the same, as the scanner reads them
  int shardBits = 0;
  std::vector<WordTable*> finalTables;  // the shards, as the sort and the merge take them
  ScanProgress* progress = nullptr;     // where the threads count their bytes; nullptr for none
};

namespace {

void GiveUp(ParallelWork& work) {
  std::lock_guard<std::mutex> hold(work.lock);
  work.givenUp = true;
  work.piecesQueued.notify_all();
  work.fileClosed.notify_all();
}

// ---- The threads ---------------------------------------------------------------------

// The first byte of the piece that begins, by size, at `offset`: the byte after the
// first delimiter from `offset` - 1 on, so that every piece starts as a file starts,
// with no word being collected, and the pieces of a file together hold each of its
// bytes once. Without -o nothing of a word outlives the byte below 33 that ends it.
// A word that runs over a whole piece makes that piece empty. False when the file
// could not be read as far as its size.
bool PieceBoundary(const InputFile& file, int64_t offset, uint8_t* buffer, int64_t& boundary) {
  boundary = std::clamp<int64_t>(offset, 0, file.size);
  if (boundary == 0 || boundary == file.size) return true;
  for (int64_t at = offset - 1; at < file.size;) {
    const auto wanted = static_cast<size_t>(std::min<int64_t>(kBoundaryBlock, file.size - at));
    size_t got = 0;
    if (!ReadInputAt(file, at, buffer, wanted, got) || got != wanted) return false;
    const uint8_t* delimiter =
        std::find_if(buffer, buffer + got, [](uint8_t byte) { return byte < 33; });
    if (delimiter != buffer + got) {
      boundary = at + (delimiter - buffer) + 1;
      return true;
    }
    at += static_cast<int64_t>(got);
  }
  boundary = file.size;
  return true;
}

// True when the words so far already fill the run's table, so that the one-thread
// run would stop somewhere in them. With -d that run stores the distinct words, at
// least as many as one thread's table holds; without it every word it accepts.
bool TableWouldFill(const ParallelWork& work, const Worker& worker) {
  if (work.wordLimit == 0) return false;
  if (work.settings->checkDuplicates) return WordCount(worker.words) >= work.wordLimit;
  return work.wordsAccepted >= work.wordLimit;
}

// The words of all shards.
int64_t ShardWords(const ParallelWork& work) {
  int64_t count = 0;
  for (const auto& shard : work.shards) count += WordCount(*shard);
  return count;
}

void ScanPiece(Worker& worker, ParallelWork& work, Piece& piece) {
  const SharedTables shared{work.readShards ? work.shardTables.data() : nullptr, work.shardBits};
  WordScan target{work.rules, worker.scan, worker.words, worker.figures,
                  false,      true,        shared,       work.progress};
  const int64_t acceptedBefore = worker.figures.wordsAccepted;
  InputFile& file = piece.cut != nullptr ? piece.cut->file : piece.whole;
  // A file in one piece is read as the one-thread scan reads it; a piece of a file
  // from just after the delimiter before its start to just after the one before its
  // end. A file that shrank since it was opened, or grew past what a thread counts,
  // is read the one-thread way.
  bool read = true;
  FileSpan span = kWholeFile;
  span.mostBytes = kMostBytesOfOneRead;
  if (piece.cut != nullptr) {
    span.wholeFile = false;
    read = PieceBoundary(file, piece.start, worker.buffer, span.start) &&
           PieceBoundary(file, piece.end, worker.buffer, span.end);
  }
  if (read) read = ScanOpenFile(target, file, span, worker.buffer, kBlockSize) == SpanEnd::kRead;
  work.wordsAccepted += worker.figures.wordsAccepted - acceptedBefore;
  if (!read || worker.words.outOfMemory || TableWouldFill(work, worker)) GiveUp(work);
  if (piece.cut == nullptr || --piece.cut->piecesLeft == 0) {
    CloseInputFile(file);
    std::lock_guard<std::mutex> hold(work.lock);
    --work.openFiles;
    work.fileClosed.notify_one();
  }
}

// The next piece to scan in this round; false when the round's bytes have all been
// taken, no piece is left, or the attempt was given up.
bool TakePiece(ParallelWork& work, Piece& piece) {
  std::unique_lock<std::mutex> hold(work.lock);
  if (work.roundBytesLeft <= 0) return false;
  while (work.pieces.empty() && !work.walkEnded && !work.givenUp) work.piecesQueued.wait(hold);
  if (work.givenUp || work.pieces.empty()) return false;
  piece = work.pieces.front();
  work.pieces.pop_front();
  // A small file counts at least a read of a boundary's worth, for its opening; one
  // read to its end whatever its size counts as a piece.
  const InputFile& file = piece.cut != nullptr ? piece.cut->file : piece.whole;
  work.roundBytesLeft -= file.readToEnd ? kPieceSize
                                        : std::max<int64_t>(piece.end - piece.start,
                                                            static_cast<int64_t>(kBoundaryBlock));
  return true;
}

// The shard of a thread's stored word. A stored word is followed by padding, so it
// can be read in whole pieces.
size_t ShardOf(const uint8_t* stored, int bits) {
  return WordShard(FirstEightBytes(stored + 1), stored[0], bits);
}

// At the end of a round, a thread's own words, sorted by the shards they go to (a
// counting sort: one pass to count, one to place). The thread's table is looked up no
// more, so its index is given back first: the round's end then holds each word in the
// thread's table and in its shard, but only one index. False when memory ran out.
bool SortByShard(Worker& worker, int bits) {
  EndWordLookups(worker.words);
  std::fill(worker.shardStart.begin(), worker.shardStart.end(), 0);
  const int64_t count = WordCount(worker.words);
  if (count == 0) return true;
  worker.byShardBytes = static_cast<size_t>(count) * sizeof(uint32_t);
  worker.byShard = reinterpret_cast<uint32_t*>(AllocateBlock(worker.byShardBytes));
  if (worker.byShard == nullptr) return false;
  const uint8_t* const* slots = worker.words.slots;
  for (int64_t slot = 1; slot <= count; ++slot) ++worker.shardStart[ShardOf(slots[slot], bits) + 1];
  const size_t shardCount = worker.shardStart.size() - 1;
  for (size_t k = 0; k < shardCount; ++k) worker.shardStart[k + 1] += worker.shardStart[k];
  // The places of the next word of each shard: the starts, moved on as words come.
  std::vector<size_t> next(worker.shardStart.begin(), worker.shardStart.end() - 1);
  for (int64_t slot = 1; slot <= count; ++slot) {
    worker.byShard[next[ShardOf(slots[slot], bits)]++] = static_cast<uint32_t>(slot);
  }
  return true;
}

// The block of SortByShard, given back once the shards hold its words.
void FreeByShard(Worker& worker) {
  FreeBlock(reinterpret_cast<uint8_t*>(worker.byShard), worker.byShardBytes);
  worker.byShard = nullptr;
  worker.byShardBytes = 0;
}

// One word of a thread's table into its shard: stored there when new, and under
// --count its count added.
void MoveIntoShard(WordTable& shard, const uint8_t* stored) {
  const uint8_t* found = FindPaddedWord(shard, stored + 1, stored[0]);
  if (found == nullptr) {
    StoreWord(shard, stored + 1, stored[0]);
    if (!shard.countWords || shard.outOfMemory) return;
    // Stored with the count 1.
    found = shard.slots[WordCount(shard)];
    AddSlotCount(found, SlotCount(stored) - 1);
  } else if (shard.countWords) {
    AddSlotCount(found, SlotCount(stored));
  }
}

// Between rounds: the words of every thread's table go into the shards this thread
// fills (shard k is filled by thread k modulo the threads), each once. The counts kept
// apart go in first, while the shard's index is still the one they were counted by.
void FillShards(const Worker& worker, const ParallelWork& work) {
  for (size_t k = worker.number; k < work.shards.size(); k += work.workers.size()) {
    if (work.settings->countWords && work.readShards) {
      for (const auto& other : work.workers) {
        if (other->apartCounts[k] != nullptr)
          AddCountsKeptApart(*work.shards[k], other->apartCounts[k]);
      }
    }
    for (const auto& other : work.workers) {
      for (size_t at = other->shardStart[k]; at < other->shardStart[k + 1]; ++at) {
        MoveIntoShard(*work.shards[k], other->words.slots[other->byShard[at]]);
      }
    }
  }
}

// The first thread, while the others wait: whether the scan has ended, and the bytes
// of the next round.
void StartNextRound(ParallelWork& work) {
  const int64_t kept = ShardWords(work);
  if (work.wordLimit != 0 && kept >= work.wordLimit) GiveUp(work);
  // The words the shards hold: those of the threads' tables join them at a round's end.
  if (work.progress != nullptr) work.progress->wordsKept.store(kept, std::memory_order_relaxed);
  // Words past the memory budget go to disk, which only the one-thread way does. The
  // merge at the end takes two more slots for each word.
  if (work.memoryLimit != 0) {
    size_t bytes = static_cast<size_t>(kept) * 2 * sizeof(uint8_t*);
    for (const auto& shard : work.shards) bytes += TableBytes(*shard);
    if (bytes >= work.memoryLimit) GiveUp(work);
  }
  // The counts kept apart cost each thread 4 bytes for each index entry of the shards:
  // beyond a size, the threads' tables hold every word of their rounds instead.
  if (work.settings->countWords) {
    size_t entries = 0;
    for (const auto& shard : work.shards) entries += IndexEntries(*shard);
    work.readShards = entries <= kMostEntriesCountedApart;
  }
  std::lock_guard<std::mutex> hold(work.lock);
  work.scanEnded = work.givenUp || (work.walkEnded && work.pieces.empty());
  const int64_t longest = work.readShards ? kLongestRoundBytes : kLongestCountingRoundBytes;
  work.roundBytes = std::min(2 * work.roundBytes, longest);
  work.roundBytesLeft = work.roundBytes * static_cast<int64_t>(work.workers.size());
}

// Under --count, at the start of a round in which the threads look words up in the
// shards: this thread's counts, one for each index entry of each shard, all 0. Those
// of the round before are 0 again once added; where an index has grown they are made
// anew, written through (a count read first would map the system's zero page, and
// the copy at its first store stops every processor that runs a thread of the process).
// False when memory ran out.
bool PrepareCountsApart(Worker& worker, const ParallelWork& work) {
  for (size_t k = 0; k < work.shards.size(); ++k) {
    const size_t entries = IndexEntries(*work.shards[k]);
    if (entries == worker.apartEntries[k]) continue;
    FreeBlock(reinterpret_cast<uint8_t*>(worker.apartCounts[k]),
              worker.apartEntries[k] * sizeof(uint32_t));
    worker.apartCounts[k] = nullptr;
    worker.apartEntries[k] = 0;
    if (entries == 0) continue;
    uint8_t* counts = AllocateBlock(entries * sizeof(uint32_t));
    if (counts == nullptr) return false;
    std::memset(counts, 0, entries * sizeof(uint32_t));
    worker.apartCounts[k] = reinterpret_cast<uint32_t*>(counts);
    worker.apartEntries[k] = entries;
  }
  return true;
}

void FreeCountsApart(Worker& worker) {
  for (size_t k = 0; k < worker.apartCounts.size(); ++k) {
    FreeBlock(reinterpret_cast<uint8_t*>(worker.apartCounts[k]),
              worker.apartEntries[k] * sizeof(uint32_t));
    worker.apartCounts[k] = nullptr;
    worker.apartEntries[k] = 0;
  }
}

// What each thread runs while the walk goes on: rounds, the words moved into the
// shards after each.
void ScanPieces(Worker& worker, ParallelWork& work) {
  // Taken here, so that a thread that cannot start has taken nothing.
  worker.buffer = AllocateBlock(kBlockSize);
  if (worker.buffer == nullptr) GiveUp(work);
  KeepCountsApart(worker.apartCounts.data());
  for (;;) {
    if (work.settings->countWords && work.readShards && !work.givenUp &&
        !PrepareCountsApart(worker, work)) {
      GiveUp(work);
    }
    Piece piece{};
    while (TakePiece(work, piece)) ScanPiece(worker, work, piece);
    // A thread that gives up still meets the others at the end of every round.
    if (!work.givenUp && !SortByShard(worker, work.shardBits)) GiveUp(work);
    // Every thread has stopped scanning: the tables hold still.
    work.roundEnd->arrive_and_wait();
    if (!work.givenUp) FillShards(worker, work);
    work.roundEnd->arrive_and_wait();
    if (!work.givenUp && worker.words.outOfMemory) GiveUp(work);
    FreeByShard(worker);
    SetWordLimit(worker.words, 0, work.settings->countWords);
    if (worker.number == 0) StartNextRound(work);
    work.roundEnd->arrive_and_wait();
    if (work.scanEnded) break;
  }
  KeepCountsApart(nullptr);
}

// ---- The files ------------------------------------------------------------------------

// The files of an attempt given up, which no thread will read to their end.
void CloseOpenedFiles(ParallelWork& work) {
  for (OpenedFile& opened : work.files) CloseInputFile(opened.file);
  for (Piece& piece : work.pieces) CloseInputFile(piece.whole);
  work.files.clear();
  work.pieces.clear();
}

// ---- Sorting and merging -------------------------------------------------------------

void SortTable(WordTable* words) {
  // No word is looked up any more: the index gives its memory to the sort.
  EndWordLookups(*words);
  SortWords(*words, 1, WordCount(*words));
}

// One range of the merge: the words from `low` on and below `high` (nullptr: no
// bound) of every shard, in byte order. The shards share no word, so each is there
// once, with its count under --count.
struct MergeRange {
  const std::vector<WordTable*>* tables;
  const uint8_t* low;
  const uint8_t* high;
  std::vector<const uint8_t*> words;
  bool failed;  // memory ran out
};

// The slots of one table that fall into `range`, as a half-open span, with the first
// eight bytes of the word at its head in an order that compares as the bytes do.
struct Span {
  const uint8_t* const* next;
  const uint8_t* const* end;
  uint64_t prefix;
};

bool HeadLess(const Span& a, const Span& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return SlotLess(*a.next, *b.next);
}

Span SpanIn(const WordTable& words, const MergeRange& range) {
  const uint8_t* const* first = words.slots + 1;
  const uint8_t* const* last = first + WordCount(words);
  if (range.low != nullptr) first = std::lower_bound(first, last, range.low, SlotLess);
  if (range.high != nullptr) last = std::lower_bound(first, last, range.high, SlotLess);
  return {first, last, first != last ? SortKeyAt(*first, 0) : 0};
}

void Advance(Span& span) {
  ++span.next;
  if (span.next != span.end) span.prefix = SortKeyAt(*span.next, 0);
}

void MergeSpans(MergeRange& range);

void MergeWordRange(MergeRange& range) {
  try {
    MergeSpans(range);
  } catch (const std::bad_alloc&) {
    range.failed = true;
  }
}

void MergeSpans(MergeRange& range) {
  std::vector<Span> spans;
  for (const WordTable* words : *range.tables) {
    const Span span = SpanIn(*words, range);
    if (span.next != span.end) spans.push_back(span);
  }
  while (!spans.empty()) {
    size_t least = 0;
    for (size_t k = 1; k < spans.size(); ++k) {
      if (HeadLess(spans[k], spans[least])) least = k;
    }
    range.words.push_back(*spans[least].next);
    Advance(spans[least]);
    if (spans[least].next == spans[least].end) spans.erase(spans.begin() + least);
  }
}

// The ranges of the merge, cut at words of the largest table, so that each holds
// about as many words as the others.
std::vector<MergeRange> MergeRanges(const std::vector<WordTable*>& tables, int count) {
  const WordTable* largest = tables.front();
  for (const WordTable* words : tables) {
    if (WordCount(*words) > WordCount(*largest)) largest = words;
  }
  const int64_t words = WordCount(*largest);
  const int64_t ranges = std::max<int64_t>(1, std::min<int64_t>(count, words));
  std::vector<MergeRange> cut(static_cast<size_t>(ranges));
  for (MergeRange& range : cut) range.tables = &tables;
  for (int64_t k = 1; k < ranges; ++k) {
    const uint8_t* at = largest->slots[1 + k * words / ranges];
    cut[k - 1].high = at;
    cut[k].low = at;
  }
  return cut;
}

// Runs `task` on each of `items`, each in a thread of its own; where a thread cannot
// be started, the item is done in this thread, which gives the same result.
template <typename Item, typename Task>
void InThreads(std::vector<Item>& items, Task task) {
  std::vector<std::thread> threads;
  threads.reserve(items.size());
  for (Item& item : items) {
    try {
      threads.emplace_back(task, std::ref(item));
    } catch (const std::exception&) {
      task(item);
    }
  }
  for (std::thread& thread : threads) thread.join();
}

// Puts the words of every table into `words`, sorted, each once. False when the run's
// table would be full (the one-thread run stops somewhere in the input then) or memory
// ran out.
bool MergeTables(ParallelWork& work, WordTable& words) {
  work.finalTables.clear();
  for (const auto& shard : work.shards) work.finalTables.push_back(shard.get());
  for (const WordTable* shard : work.finalTables) {
    if (shard->outOfMemory) return false;
  }
  InThreads(work.finalTables, [](WordTable* shard) { SortTable(shard); });
  std::vector<MergeRange> ranges = MergeRanges(work.finalTables, work.settings->jobs);
  InThreads(ranges, [](MergeRange& range) { MergeWordRange(range); });
  int64_t count = 0;
  for (const MergeRange& range : ranges) {
    if (range.failed) return false;
    count += static_cast<int64_t>(range.words.size());
  }
  if (work.wordLimit != 0 && count >= work.wordLimit) return false;
  for (MergeRange& range : ranges) {
    if (!AdoptWords(words, range.words.data(), static_cast<int64_t>(range.words.size()))) {
      return false;
    }
    std::vector<const uint8_t*>().swap(range.words);
  }
  return true;
}

// The figures of all threads as the one thread would have them.
ScanFigures AddedFigures(const ParallelWork& work) {
  ScanFigures figures{};
  for (const auto& worker : work.workers) {
    figures.bytesProcessed += worker->figures.bytesProcessed;
    figures.totalWords += worker->figures.totalWords;
    figures.longestWord = std::max(figures.longestWord, worker->figures.longestWord);
    figures.wordsAccepted += worker->figures.wordsAccepted;
  }
  return figures;
}

// ---- Starting and ending ---------------------------------------------------------------

void MakeWorkers(ParallelWork& work, int count) {
  for (int k = 0; k < count; ++k) {
    auto worker = std::make_unique<Worker>();
    worker->scan.lengthPlusOne = StoredPlusOne(0);
    SetWordLimit(worker->words, 0, work.settings->countWords);
    worker->number = static_cast<size_t>(k);
    work.workers.push_back(std::move(worker));
  }
  // A shard for each thread (a power of two, so a little more), so that every thread
  // has shards to fill between rounds; at most 64, since each empty shard costs its
  // first blocks once a word arrives.
  constexpr int kMostShardBits = 6;
  work.shardBits = 0;
  while ((1 << work.shardBits) < count && work.shardBits < kMostShardBits) ++work.shardBits;
  for (const auto& worker : work.workers) {
    worker->shardStart.assign((size_t{1} << work.shardBits) + 1, 0);
    worker->apartCounts.assign(size_t{1} << work.shardBits, nullptr);
    worker->apartEntries.assign(size_t{1} << work.shardBits, 0);
  }
  for (int k = 0; k < (1 << work.shardBits); ++k) {
    auto shard = std::make_unique<WordTable>();
    SetWordLimit(*shard, 0, work.settings->countWords);
    // Looked up by every thread at once: each counts what it finds in counts of its own.
    shard->countsApart = static_cast<size_t>(k) + 1;
    work.shardTables.push_back(shard.get());
    work.shards.push_back(std::move(shard));
  }
}

// Starts one thread per worker; false when one could not be started (those that
// were are then stopped; the round's meeting point no longer waits for the others).
bool StartThreads(ParallelWork& work) {
  for (const auto& worker : work.workers) {
    try {
      work.threads.emplace_back(ScanPieces, std::ref(*worker), std::ref(work));
    } catch (const std::exception&) {
      // No thread for it (std::system_error), or no memory for its start.
      GiveUp(work);
      for (size_t missing = work.threads.size(); missing < work.workers.size(); ++missing) {
        work.roundEnd->arrive_and_drop();
      }
      for (std::thread& thread : work.threads) thread.join();
      work.threads.clear();
      return false;
    }
  }
  return true;
}

// The tables, given back when the last value that refers to them goes.
void FreeWork(ParallelWork* work) {
  for (const auto& worker : work->workers) {
    ResetWordTable(worker->words);
    FreeByShard(*worker);
    FreeCountsApart(*worker);
    FreeBlock(worker->buffer, kBlockSize);
  }
  for (const auto& shard : work->shards) ResetWordTable(*shard);
  delete work;
}

// The walk has ended or the attempt was given up: no piece will come.
void EndQueue(ParallelWork& work) {
  std::lock_guard<std::mutex> hold(work.lock);
  work.walkEnded = true;
  work.piecesQueued.notify_all();
}

}  // namespace

bool ParallelScanPossible(const RunSettings& given) {
  // Progress texts show the one table's count as it grows, -s the order in which
  // words were met, and -o counts repeats across word and file ends. --utf8 may cut
  // pieces as the byte mode does: a byte below 33 is a character of its own there too.
  const bool progressShown = given.consoleProgress;
  return given.jobs > 1 && given.sortOutput && !given.limitRepeats && !given.readStandardInput &&
         !progressShown && !given.readDocuments;
}

bool StartParallelScan(ParallelScan& scan, const RunSettings& given, ScanProgress* progress) {
  scan.work = nullptr;
  try {
    std::shared_ptr<ParallelWork> work(new ParallelWork, FreeWork);
    work->settings = &given;
    work->progress = progress;
    work->rules = MakeScanRules(given);
    work->wordLimit = given.maxWords;
    work->memoryLimit = TableMemoryLimit(given);
    work->readShards = true;
    work->roundBytes = kFirstRoundBytes;
    work->roundBytesLeft = kFirstRoundBytes;
    work->roundEnd = std::make_unique<std::barrier<>>(given.jobs);
    MakeWorkers(*work, given.jobs);
    work->threads.reserve(work->workers.size());
    ShareOneHeap();
    if (!StartThreads(*work)) return false;
    scan.work = std::move(work);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool ScanFileInParallel(ParallelScan& scan, InputFile& file) {
  ParallelWork& work = *scan.work;
  std::unique_lock<std::mutex> hold(work.lock);
  while (work.openFiles >= kMaxOpenFiles && !work.givenUp) work.fileClosed.wait(hold);
  if (work.givenUp) {
    CloseInputFile(file);
    return false;
  }
  OpenedFile* cut = nullptr;
  try {
    // A file read to its end whatever its size is never cut.
    if (file.readToEnd || file.size <= kPieceSize) {
      work.pieces.push_back({nullptr, file, 0, file.size});
    } else {
      cut = &work.files.emplace_back();
      cut->file = file;
      const int64_t count = (file.size + kPieceSize - 1) / kPieceSize;
      cut->piecesLeft = count;
      for (int64_t k = 0; k < count; ++k) {
        work.pieces.push_back(
            {cut, InputFile{}, k * kPieceSize, std::min(file.size, (k + 1) * kPieceSize)});
      }
    }
  } catch (const std::bad_alloc&) {
    hold.unlock();
    // A file among the cut ones is closed with them, at the end.
    if (cut == nullptr) CloseInputFile(file);
    GiveUp(work);
    return false;
  }
  ++work.openFiles;
  work.piecesQueued.notify_all();
  return true;
}

void GiveUpParallelScan(ParallelScan& scan) { GiveUp(*scan.work); }

bool EndParallelScan(ParallelScan& scan, ScanResult& result) {
  ParallelWork& work = *scan.work;
  EndQueue(work);
  for (std::thread& thread : work.threads) thread.join();
  work.threads.clear();
  CloseOpenedFiles(work);
  if (work.givenUp) return false;
  WordTable merged{};
  bool done = false;
  try {
    // The words are not looked up again: the table keeps no index.
    SetWordLimit(merged, work.settings->maxWords, work.settings->countWords, false);
    done = MergeTables(work, merged);
  } catch (const std::bad_alloc&) {
  }
  if (!done) {
    ResetWordTable(merged);
    return false;
  }
  result.words = merged;
  result.figures = AddedFigures(work);
  result.wordsInOrder = true;
  result.storage = scan.work;
  return true;
}

}  // namespace qlmr
