// The scan with several threads. The walk, in the calling thread, hands each opened
// file to the threads, a large one in pieces, which each scan with the scanner's own
// ScanOpenFile. Each thread owns a part of the words, which its bytes give it
// (WordPart), and keeps the words of that part in a table of its own, each once: no
// two tables share a word, and nothing is merged by word. The scan goes in rounds: in
// each, every thread scans pieces and hands each word it accepts to its owner, as
// records of its bytes; between rounds each thread stores the words handed to it that
// its table lacks (under --count, counts those it has), looking them up some at a time
// with their index entries fetched ahead. So each word met is looked up once, in a
// table of about a thread's share of the words, and stored once. The records keep
// their memory from round to round. The duplicate test is always on: a sorted list
// holds each word once whatever -d says, so only the full-table test needs to know how
// many words the one-thread run would have stored. At the end the threads cut the
// words of all tables into key ranges, one a thread, and each sorts its range into its
// place in the scan's table, so that nothing is merged. Whatever could make the bytes
// differ from those of one thread gives the attempt up: its caller drops it, with
// nothing written, and takes the one-thread way.
#include "words/parallel_scan.h"

#include <algorithm>
#include <array>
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
// The bytes of a round. Until the threads' tables hold the words a text repeats, nearly
// every word is handed out, and the records of a round take about as much memory as its
// bytes; so the first round is one piece, which one thread scans alone, the second a
// piece for each thread, and each one after gives each thread twice the bytes of the
// round before, up to the longest: each round ends in a wait.
constexpr int64_t kFirstRoundBytes = kPieceSize;
constexpr int64_t kRoundBytes = 8 * kPieceSize;
// Under --count a word is handed out also where its owner holds it (only the recent
// ones are counted before), so rounds are shorter.
constexpr int64_t kCountingRoundBytes = 2 * kPieceSize;
// While the threads' tables hold at most this many words in all, a thread looks each
// word up in its owner's table before handing it out (not under --count): such tables
// stay in the processor's cache, and the words a text repeats are then not handed out.
constexpr int64_t kMostWordsLookedUp = int64_t{1} << 17;
// The words each thread remembers having handed out (a power of two): enough for the
// most frequent words of a text, in a few pages that stay in the processor's cache.
// Under --count more of them: a word missing there is handed out with every time it is
// met, also where its owner holds it.
constexpr size_t kRecentWords = 2048;
constexpr size_t kCountingRecentWords = 8192;
// A file read to its end whatever its size (the only piece that is not cut by size) is
// read the one-thread way from this size on, so that one thread's records stay bounded.
constexpr int64_t kMostBytesOfOneRead = int64_t{1} << 31;
// Once a round has less than a piece a thread left, a piece of a cut file is halved
// while its halves are at least this large, the second half left for the next thread:
// the threads then end the round closer together.
constexpr int64_t kSmallestPiece = 32 * 1024;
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

// One thread's share: a scanner state, a word table and figures of its own. It starts on
// a cache line of its own: the scanner writes each byte of a word into `scan`, and a
// neighbour's stores on the same line would take it away at every byte.
struct alignas(64) Worker {
  ScanState scan;
  WordTable words;  // the words of this thread's part, each once (with counts under --count)
  // The words this thread met in the round, handOut.parts[k] those of thread k's part.
  WordHandOut handOut;
  ScanFigures figures;
  int64_t roundBytesTaken;  // the bytes of the pieces this thread took in the round
  uint8_t* buffer;          // kBlockSize bytes, taken by the thread itself when it starts
  size_t number;            // 0 for the first thread
  ParallelWork* work;       // what it shares with the others
  // At the end, the key range of each word of its table, slot k's at ranges[k - 1].
  std::vector<uint8_t> ranges;
};

// Byte order of the words of two keyed slots, whose keys hold their first eight bytes.
bool KeyedLess(const KeyedSlot& a, const KeyedSlot& b) {
  if (a.key != b.key) return a.key < b.key;
  return SlotLess(a.slot, b.slot);
}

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
  int mostOpenFiles = kMaxOpenFiles;         // the open files the walk waits at
  bool walkEnded = false;                    // (lock) no further piece will be queued
  std::atomic<bool> givenUp{false};          // the one-thread way must be taken
  std::atomic<int64_t> wordsAccepted{0};     // words within the length limits, duplicates too
  int64_t wordLimit = 0;                     // the run's table's limit; 0 for none
  size_t memoryLimit = 0;                    // the run's table's memory budget; 0 for none
  int64_t roundBytes = 0;                    // each thread's bytes in the current round
  int64_t roundsEnded = 0;                   // the rounds scanned so far
  int64_t roundBytesLeft = 0;                // (lock) the bytes of the round not yet taken
  bool scanEnded = false;                    // every piece has been scanned (set between rounds)
  std::unique_ptr<std::barrier<>> roundEnd;  // where the threads meet at the end of a round
  const RunSettings* settings = nullptr;     // what the scan was started with
  ScanRules rules{};                         // the scan's rules, made from them
  std::vector<HostThread> threads;           // one a worker, while they run
  // The tables live on after the scan as long as the result does: its table refers to
  // their words.
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<WordTable*> ownerTables;  // the threads' tables, as the scan looks words up in them
  bool lookUpOwners = false;            // the threads look words up in them this round
  ScanProgress* progress = nullptr;     // where the threads count their bytes; nullptr for none
  // The end, which the threads do together once the last round is stored: the words of
  // every table are cut into key ranges, one a thread, by words sampled from the tables
  // (`splitters`: range k holds the words from splitter k - 1 on and below splitter k),
  // each thread sorts one range, and the ranges lie in `sorted` one after the other.
  bool sortInThreads = false;          // set with scanEnded: the threads go on to the end
  std::atomic<bool> endFailed{false};  // memory ran out at the end, or the table would fill
  std::vector<KeyedSlot> splitters;    // the words that cut the ranges, in byte order
  // The words of thread t's table in range r at [t * threads + r]; then where they go in
  // `keyed` and `sorted`.
  std::vector<int64_t> rangePlaces;
  std::vector<int64_t> rangeStarts;       // where range r begins in `keyed`, and its end
  std::unique_ptr<KeyedSlot[]> keyed;     // every word, range by range
  WordTable sorted{};                     // the words of all tables in byte order, each once
  const uint8_t** sortedSlots = nullptr;  // its slots, which the threads fill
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
// run would stop somewhere in them. With -d that run stores the distinct words, as
// many as the threads' tables hold (counted between rounds); without it every word it
// accepts.
bool TableWouldFill(const ParallelWork& work) {
  if (work.wordLimit == 0) return false;
  if (work.settings->checkDuplicates) {
    int64_t count = 0;
    for (const auto& worker : work.workers) count += WordCount(worker->words);
    return count >= work.wordLimit;
  }
  return work.wordsAccepted >= work.wordLimit;
}

void ScanPiece(Worker& worker, ParallelWork& work, Piece& piece) {
  WordScan target{work.rules, worker.scan, worker.words,    worker.figures,
                  false,      true,        &worker.handOut, work.progress};
  worker.handOut.owners = work.lookUpOwners ? work.ownerTables.data() : nullptr;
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
  if (!read || (!work.settings->checkDuplicates && TableWouldFill(work))) GiveUp(work);
  if (piece.cut == nullptr || --piece.cut->piecesLeft == 0) {
    CloseInputFile(file);
    std::lock_guard<std::mutex> hold(work.lock);
    --work.openFiles;
    work.fileClosed.notify_one();
  }
}

// The next piece to scan in this round; false when the round's bytes have all been
// taken, no piece is left, or the attempt was given up.
bool TakePiece(ParallelWork& work, Worker& worker, Piece& piece) {
  std::unique_lock<std::mutex> hold(work.lock);
  if (work.roundBytesLeft <= 0) return false;
  // A thread takes the share of one that is held up, but not much more: its records
  // keep their memory from round to round.
  if (worker.roundBytesTaken >= 2 * work.roundBytes) return false;
  while (work.pieces.empty() && !work.walkEnded && !work.givenUp) work.piecesQueued.wait(hold);
  if (work.givenUp || work.pieces.empty()) return false;
  piece = work.pieces.front();
  work.pieces.pop_front();
  const auto threads = static_cast<int64_t>(work.workers.size());
  if (piece.cut != nullptr && work.roundBytesLeft < threads * kPieceSize &&
      piece.end - piece.start >= 2 * kSmallestPiece) {
    const int64_t half = piece.start + (piece.end - piece.start) / 2;
    ++piece.cut->piecesLeft;
    work.pieces.push_front({piece.cut, InputFile{}, half, piece.end});
    piece.end = half;
  }
  // A small file counts at least a read of a boundary's worth, for its opening; one
  // read to its end whatever its size counts as a piece.
  const InputFile& file = piece.cut != nullptr ? piece.cut->file : piece.whole;
  const int64_t bytes = file.readToEnd ? kPieceSize
                                       : std::max<int64_t>(piece.end - piece.start,
                                                           static_cast<int64_t>(kBoundaryBlock));
  work.roundBytesLeft -= bytes;
  worker.roundBytesTaken += bytes;
  return true;
}

// The round's records, closed for their owners: under --count the words counted among
// the recent ones go out with their times.
void CloseRecords(Worker& worker) {
  WordHandOut& handOut = worker.handOut;
  if (handOut.counted) {
    for (size_t k = 0; k < handOut.recentCount; ++k) HandOutCounted(handOut, handOut.recent[k]);
  }
}

// Between rounds: the words handed to this thread go into its table. False when memory
// ran out.
bool TakeOwnWords(Worker& worker, const ParallelWork& work) {
  for (const auto& other : work.workers) {
    const WordRecords& records = other->handOut.parts[worker.number];
    if (records.size == 0) continue;
    if (!StoreNewWords(worker.words, records.bytes.get(), records.size,
                       work.settings->countWords)) {
      return false;
    }
  }
  return true;
}

// The records of a round, emptied for the next one; their memory stays.
void EmptyRecords(Worker& worker) {
  for (WordRecords& records : worker.handOut.parts) records.size = 0;
}

int64_t RoundBytes(const ParallelWork& work) {
  return work.settings->countWords ? kCountingRoundBytes : kRoundBytes;
}

// ---- The end: the words sorted in key ranges -------------------------------------------

// The words sampled from each table to cut the ranges: enough that the ranges come out
// within a few percent of each other.
constexpr int64_t kSamplesPerRange = 256;

// Which range the word with `keyed` falls into: the splitters at or below it.
size_t RangeOf(const ParallelWork& work, const KeyedSlot& keyed) {
  return static_cast<size_t>(
      std::upper_bound(work.splitters.begin(), work.splitters.end(), keyed, KeyedLess) -
      work.splitters.begin());
}

// The first thread, once the last round is stored and while the others wait: the
// splitters, words taken evenly from every table and sorted, and the sorted table's
// slots. Sets endFailed when the table would fill (the one-thread run stops somewhere in
// the input then) or memory ran out.
void ChooseSplitters(ParallelWork& work) {
  const size_t threads = work.workers.size();
  int64_t words = 0;
  std::vector<KeyedSlot> samples;
  const int64_t perTable =
      std::max<int64_t>(16, kSamplesPerRange * 8 / static_cast<int64_t>(threads));
  for (const auto& worker : work.workers) {
    const int64_t count = WordCount(worker->words);
    if (worker->words.outOfMemory) work.endFailed = true;
    words += count;
    const int64_t taken = std::min(count, perTable);
    for (int64_t k = 0; k < taken; ++k) {
      const uint8_t* slot = worker->words.slots[1 + k * count / taken];
      samples.push_back({SortKeyAt(slot, 0), slot});
    }
  }
  if (work.wordLimit != 0 && words >= work.wordLimit) work.endFailed = true;
  std::sort(samples.begin(), samples.end(), KeyedLess);
  work.splitters.clear();
  for (size_t k = 1; k < threads && !samples.empty(); ++k) {
    work.splitters.push_back(samples[k * samples.size() / threads]);
  }
  work.rangePlaces.assign(threads * threads, 0);
  work.rangeStarts.assign(threads + 1, 0);
  // The words are not looked up again: the table keeps no index.
  SetWordLimit(work.sorted, work.settings->maxWords, work.settings->countWords, false);
  if (work.endFailed || words == 0) return;
  work.keyed.reset(new (std::nothrow) KeyedSlot[static_cast<size_t>(words)]);
  work.sortedSlots = AddSlots(work.sorted, words);
  if (work.keyed == nullptr || work.sortedSlots == nullptr) work.endFailed = true;
}

// Each thread: the range of each word of its table, and how many fall into each.
void CountRanges(Worker& worker, ParallelWork& work) {
  // No word is looked up any more: the index gives its memory to the sort.
  EndWordLookups(worker.words);
  const int64_t count = WordCount(worker.words);
  const size_t threads = work.workers.size();
  worker.ranges.resize(static_cast<size_t>(count));
  int64_t* places = &work.rangePlaces[worker.number * threads];
  for (int64_t k = 0; k < count; ++k) {
    const uint8_t* slot = worker.words.slots[1 + k];
    const size_t range = RangeOf(work, {SortKeyAt(slot, 0), slot});
    worker.ranges[static_cast<size_t>(k)] = static_cast<uint8_t>(range);
    ++places[range];
  }
}

// The first thread, while the others wait: where each thread's words of each range go.
void PlaceRanges(ParallelWork& work) {
  const size_t threads = work.workers.size();
  int64_t at = 0;
  for (size_t range = 0; range < threads; ++range) {
    work.rangeStarts[range] = at;
    for (size_t thread = 0; thread < threads; ++thread) {
      int64_t& place = work.rangePlaces[thread * threads + range];
      const int64_t count = place;
      place = at;
      at += count;
    }
  }
  work.rangeStarts[threads] = at;
}

// Each thread: the words of its table into their ranges.
void SpreadWords(Worker& worker, ParallelWork& work) {
  int64_t* places = &work.rangePlaces[worker.number * work.workers.size()];
  const int64_t count = WordCount(worker.words);
  for (int64_t k = 0; k < count; ++k) {
    const uint8_t* slot = worker.words.slots[1 + k];
    work.keyed[static_cast<size_t>(places[worker.ranges[static_cast<size_t>(k)]]++)] = {
        SortKeyAt(slot, 0), slot};
  }
  std::vector<uint8_t>().swap(worker.ranges);
}

// Each thread: its range sorted, into the sorted table's slots.
void SortRange(const Worker& worker, ParallelWork& work) {
  if (work.rangeStarts[worker.number] == work.rangeStarts[worker.number + 1]) return;
  KeyedSlot* first = work.keyed.get() + work.rangeStarts[worker.number];
  KeyedSlot* last = work.keyed.get() + work.rangeStarts[worker.number + 1];
  SortKeyedSlots(first, static_cast<size_t>(last - first));
  const uint8_t** slots = work.sortedSlots + work.rangeStarts[worker.number];
  for (const KeyedSlot* keyed = first; keyed != last; ++keyed) *slots++ = keyed->slot;
}

// The threads together, after the last round; each step waits for the one before in
// every thread. A thread that runs out of memory stops its part, and still meets the
// others.
void SortInRanges(Worker& worker, ParallelWork& work) {
  try {
    if (!work.endFailed) CountRanges(worker, work);
  } catch (const std::bad_alloc&) {
    work.endFailed = true;
  }
  work.roundEnd->arrive_and_wait();
  if (worker.number == 0 && !work.endFailed) PlaceRanges(work);
  work.roundEnd->arrive_and_wait();
  if (!work.endFailed) SpreadWords(worker, work);
  work.roundEnd->arrive_and_wait();
  if (!work.endFailed) SortRange(worker, work);
}

// The first thread, while the others wait: whether the scan has ended, and the bytes
// of the next round.
void StartNextRound(ParallelWork& work) {
  if (TableWouldFill(work)) GiveUp(work);
  int64_t words = 0;
  for (const auto& worker : work.workers) words += WordCount(worker->words);
  // The words the threads' tables hold: those handed out join them at a round's end.
  if (work.progress != nullptr) work.progress->wordsKept.store(words, std::memory_order_relaxed);
  // Words past the memory budget go to disk, which only the one-thread way does. The
  // sort at the end takes a slot and a byte more for each word, and the records keep their
  // memory from round to round; beside them the threads' heap holds about as much
  // again, so the tables may take a quarter of the budget.
  if (work.memoryLimit != 0) {
    size_t bytes = static_cast<size_t>(words) * 2 * sizeof(uint8_t*);
    for (const auto& worker : work.workers) {
      bytes += TableBytes(worker->words);
      for (const WordRecords& records : worker->handOut.parts) bytes += records.room;
    }
    if (bytes >= work.memoryLimit / 4) GiveUp(work);
  }
  work.lookUpOwners = !work.settings->countWords && words <= kMostWordsLookedUp;
  std::lock_guard<std::mutex> hold(work.lock);
  work.scanEnded = work.givenUp || (work.walkEnded && work.pieces.empty());
  ++work.roundsEnded;
  if (work.roundsEnded > 1) work.roundBytes = std::min(2 * work.roundBytes, RoundBytes(work));
  work.roundBytesLeft = work.roundBytes * static_cast<int64_t>(work.workers.size());
  // Nothing can give the attempt up from outside any more: the walk has ended.
  work.sortInThreads = work.scanEnded && !work.givenUp;
  if (!work.sortInThreads) return;
  try {
    ChooseSplitters(work);
  } catch (const std::bad_alloc&) {
    work.endFailed = true;
  }
}

// What each thread runs while the walk goes on: rounds, each thread's own words stored
// after each.
void ScanPieces(Worker& worker, ParallelWork& work) {
  // Taken here, so that a thread that cannot start has taken nothing.
  worker.buffer = AllocateBlock(kBlockSize);
  if (worker.buffer == nullptr) GiveUp(work);
  worker.handOut.counted = work.settings->countWords;
  const size_t recent = work.settings->countWords ? kCountingRecentWords : kRecentWords;
  worker.handOut.recent = reinterpret_cast<ShortWord*>(AllocateBlock(recent * sizeof(ShortWord)));
  if (worker.handOut.recent == nullptr) GiveUp(work);
  worker.handOut.recentCount = worker.handOut.recent != nullptr ? recent : 0;
  // Read before it is written, a page not yet written would be lent the system's page of
  // zeros, and the first word put there would cost a copy and a flush of every
  // processor's address cache: written now, each page gets its own memory at once.
  if (worker.handOut.recent != nullptr)
    std::memset(worker.handOut.recent, 0, recent * sizeof(ShortWord));
  for (;;) {
    Piece piece{};
    try {
      worker.roundBytesTaken = 0;
      while (TakePiece(work, worker, piece)) ScanPiece(worker, work, piece);
      CloseRecords(worker);
    } catch (const std::bad_alloc&) {
      GiveUp(work);
    }
    // A thread that gives up still meets the others at the end of every round.
    // Every thread has stopped scanning: the records hold still.
    work.roundEnd->arrive_and_wait();
    if (!work.givenUp && !TakeOwnWords(worker, work)) GiveUp(work);
    work.roundEnd->arrive_and_wait();
    EmptyRecords(worker);
    if (worker.number == 0) StartNextRound(work);
    work.roundEnd->arrive_and_wait();
    if (work.scanEnded) break;
  }
  if (work.sortInThreads) SortInRanges(worker, work);
}

// A thread of the scan.
void RunWorker(void* worker) {
  Worker& scanning = *static_cast<Worker*>(worker);
  ScanPieces(scanning, *scanning.work);
}

// ---- The files ------------------------------------------------------------------------

// The files of an attempt given up, which no thread will read to their end.
void CloseOpenedFiles(ParallelWork& work) {
  for (OpenedFile& opened : work.files) CloseInputFile(opened.file);
  for (Piece& piece : work.pieces) CloseInputFile(piece.whole);
  work.files.clear();
  work.pieces.clear();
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
    worker->handOut.parts.resize(static_cast<size_t>(count));
    work.ownerTables.push_back(&worker->words);
    work.workers.push_back(std::move(worker));
  }
}

// Starts one thread per worker; false when one could not be started (those that
// were are then stopped; the round's meeting point no longer waits for the others).
bool StartThreads(ParallelWork& work) {
  for (const auto& worker : work.workers) {
    worker->work = &work;
    HostThread& thread = work.threads.emplace_back();
    if (StartThread(thread, RunWorker, worker.get())) continue;
    // No thread for it, or no memory for its stack.
    work.threads.pop_back();
    GiveUp(work);
    for (size_t missing = work.threads.size(); missing < work.workers.size(); ++missing) {
      work.roundEnd->arrive_and_drop();
    }
    for (HostThread& started : work.threads) JoinThread(started);
    work.threads.clear();
    return false;
  }
  return true;
}

// The tables, given back when the last value that refers to them goes.
void FreeWork(ParallelWork* work) {
  for (const auto& worker : work->workers) {
    ResetWordTable(worker->words);
    FreeBlock(worker->buffer, kBlockSize);
    FreeBlock(reinterpret_cast<uint8_t*>(worker->handOut.recent),
              worker->handOut.recentCount * sizeof(ShortWord));
  }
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
    // A quarter of the descriptors the process may open, so that the walk's directories,
    // the list and the system's own have room beside the files.
    work->mostOpenFiles =
        static_cast<int>(std::clamp<int64_t>(OpenFileLimit() / 4, 1, kMaxOpenFiles));
    work->roundBytes = kFirstRoundBytes;
    work->roundBytesLeft = kFirstRoundBytes;
    work->lookUpOwners = !given.countWords;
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
  while (work.openFiles >= work.mostOpenFiles && !work.givenUp) work.fileClosed.wait(hold);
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
  for (HostThread& thread : work.threads) JoinThread(thread);
  work.threads.clear();
  CloseOpenedFiles(work);
  work.keyed.reset();
  if (!work.sortInThreads) return false;
  if (work.endFailed) {
    ResetWordTable(work.sorted);
    return false;
  }
  result.words = work.sorted;
  work.sorted = WordTable{};
  result.figures = AddedFigures(work);
  result.wordsInOrder = true;
  result.storage = scan.work;
  return true;
}

}  // namespace qlmr
