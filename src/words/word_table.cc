// The store of accepted words: the slots, the arena that holds the words' bytes, and
// the index that answers the duplicate test without scanning every slot.
#include "words/word_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>

#include "common/run_settings.h"
#include "host/host.h"

namespace qlmr {

WordTable table;

namespace {

// ---- The default table's static storage ---------------------------------------------

// Every word takes exactly its length plus one byte (the length itself first), so a
// full table of 255-byte words needs 14,999 x 256 bytes; the padding lets the last
// word be read in whole pieces too. The array is zero storage of the program image
// that nothing clears: a page costs memory only once a word reaches it.
constexpr size_t kArenaSize = static_cast<size_t>(kMaxWords) * (kMaxWordLength + 1);
uint8_t arena[kArenaSize + kWordPadding];
uint8_t* defaultChunks[1] = {arena};
const uint8_t* defaultSlots[kSlotCount + 1];

// The default duplicate index: open addressing with linear probing over 32,768 entries
// of 32 bits, more than twice the words the table can hold, so that most lookups end
// at the first or second entry they read; at 128 KiB the index stays in the
// processor's cache beside the arena. An entry holds the word's place in the arena
// (its offset plus one; 0 marks an empty entry) and ten more bits of its hash, so
// bytes are compared only where those agree. The index refers to the arena, never to
// a slot number, because the sorter exchanges the slots.
constexpr int kIndexBits = 15;
constexpr size_t kIndexSize = size_t{1} << kIndexBits;
constexpr int kPlaceBits = 22;
constexpr uint32_t kPlaceMask = (uint32_t{1} << kPlaceBits) - 1;
static_assert(kIndexSize >= 2 * static_cast<size_t>(kMaxWords));
static_assert(kArenaSize < kPlaceMask);

uint32_t wordIndex[kIndexSize];
bool indexUsed;  // an entry was filled since the index was last emptied

// ---- Growing storage ----------------------------------------------------------------

// The arena grows in chunks of 4 MiB, so that a place in it is a chunk number above
// an offset of 22 bits.
constexpr size_t kChunkSize = size_t{1} << kPlaceBits;
constexpr int64_t kFirstSlots = 4096;
constexpr size_t kFirstIndexEntries = 4096;

}  // namespace

// A growing index entry: the word's place in the arena plus one in bits 0 to 38 (its
// chunk above its 22-bit offset; 0 marks an empty entry) and the low 25 bits of its
// hash above. The bytes are compared only where those bits agree. The entry's place in
// the index comes from the same low bits, so an index of up to 2^25 entries grows by
// moving its entries, with no word read again or hashed. (Entries of 16 bytes that also
// held a word's first eight bytes, so that a short word needs no read of the arena,
// were no faster in the benchmark and took twice the memory.)
struct GrowingEntry {
  uint64_t meta;
};

namespace {

constexpr int kGrowingPlaceBits = 39;
constexpr uint64_t kPlaceField = (uint64_t{1} << kGrowingPlaceBits) - 1;
constexpr int kHashBitsKept = 64 - kGrowingPlaceBits;
constexpr int kHashShift = kGrowingPlaceBits;
constexpr size_t kMostChunks = size_t{1} << (kGrowingPlaceBits - kPlaceBits);
// The lookups in a growing table wait for later words (PendingWords) once its index
// has this many entries (1 MiB): a smaller one stays in the processor's caches.
constexpr size_t kWaitingIndexEntries = size_t{1} << 17;
// An index of at least this many bytes is put on huge pages where the system has them.
constexpr size_t kHugeIndexBytes = size_t{2} << 20;

// ---- Reading words ------------------------------------------------------------------

// A word is read as 16-byte pieces: two numbers, byte k of the piece in bits 8k to
// 8k + 7 whatever the machine's byte order; of the last piece only the word's own
// bytes count.
struct Piece {
  uint64_t low;
  uint64_t high;
};

uint64_t Read8(const uint8_t* bytes) {
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    for (int k = 0; k < 8; ++k) value |= uint64_t{bytes[k]} << (8 * k);
  }
  return value;
}

// kKeep[n] keeps the first n (0 to 16) bytes of a piece.
constexpr std::array<Piece, 17> MakeKeepMasks() {
  std::array<Piece, 17> masks{};
  for (size_t count = 0; count <= 16; ++count) {
    for (size_t byte = 0; byte < count; ++byte) {
      uint64_t& half = byte < 8 ? masks[count].low : masks[count].high;
      half |= uint64_t{0xFF} << (8 * (byte % 8));
    }
  }
  return masks;
}

constexpr std::array<Piece, 17> kKeep = MakeKeepMasks();

// `count` (0 to 16) bytes from `bytes`; the bytes after them are read but not kept.
Piece ReadPiece(const uint8_t* bytes, size_t count) {
  return {Read8(bytes) & kKeep[count].low, Read8(bytes + 8) & kKeep[count].high};
}

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMultiplier2 = 0xC2B2AE3D27D4EB4Full;

uint64_t Mix(uint64_t hash, Piece piece) {
  hash = (hash ^ piece.low) * kMultiplier;
  hash = (hash ^ (hash >> 31) ^ piece.high) * kMultiplier2;
  return hash ^ (hash >> 29);
}

// The word a lookup looks for. A word of up to 16 bytes is held as its piece, kept to
// its own bytes, beside the mask that keeps them; a longer one by its padded bytes.
struct Probe {
  size_t length;
  Piece piece;
  Piece keep;
  const uint8_t* bytes;
};

Probe ShortProbe(uint64_t low, uint64_t high, size_t length) {
  const Piece keep = kKeep[length];
  return {length, {low & keep.low, high & keep.high}, keep, nullptr};
}

Probe PaddedProbe(const uint8_t* word, size_t length) {
  if (length <= 16) return ShortProbe(Read8(word), Read8(word + 8), length);
  return {length, {}, {}, word};
}

// A word of up to 16 bytes costs two multiplications, and no branch that depends on
// its length; a longer one is hashed piece after piece.
uint64_t HashShortProbe(const Probe& probe) {
  return Mix(probe.length * kMultiplier2, probe.piece);
}

uint64_t HashProbe(const Probe& probe) {
  if (probe.length <= 16) return HashShortProbe(probe);
  uint64_t hash = probe.length * kMultiplier2;
  size_t at = 0;
  for (; probe.length - at > 16; at += 16) hash = Mix(hash, ReadPiece(probe.bytes + at, 16));
  return Mix(hash, ReadPiece(probe.bytes + at, probe.length - at));
}

// `stored` points at a stored word's length byte. `kShort`: the probe holds at most
// 16 bytes, so the bytes of a longer word need no comparing.
template <bool kShort>
bool SameWord(const uint8_t* stored, const Probe& probe) {
  if (stored[0] != probe.length) return false;
  if (!kShort && probe.length > 16) {
    return std::memcmp(stored + 1, probe.bytes, probe.length) == 0;
  }
  const uint64_t low = (Read8(stored + 1) & probe.keep.low) ^ probe.piece.low;
  const uint64_t high = (Read8(stored + 9) & probe.keep.high) ^ probe.piece.high;
  return (low | high) == 0;
}

// ---- The default index --------------------------------------------------------------

uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> (64 - (32 - kPlaceBits))); }

const uint8_t* EntryWord(uint32_t entry) { return arena + (entry & kPlaceMask) - 1; }

// The default index's entry that holds the word, or the empty entry where it would go.
// The index is never full, so an empty entry always ends the probe sequence.
template <bool kShort>
uint32_t& FindEntry(uint32_t* index, size_t mask, uint64_t hash, const Probe& probe) {
  const uint32_t tag = TagOf(hash);
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    uint32_t& entry = index[at];
    if (entry == 0) return entry;
    if (entry >> kPlaceBits == tag && SameWord<kShort>(EntryWord(entry), probe)) return entry;
  }
}

// Records the word at `offset` of the default arena in the index, unless an equal word
// is there already (a word stored again without the duplicate test needs no second
// entry: the first one answers for it).
bool IndexDefaultWord(size_t offset) {
  const uint8_t* stored = arena + offset;
  const Probe probe = PaddedProbe(stored + 1, stored[0]);
  const uint64_t hash = HashProbe(probe);
  uint32_t& entry = FindEntry<false>(wordIndex, kIndexSize - 1, hash, probe);
  if (entry != 0) return false;
  entry = TagOf(hash) << kPlaceBits | static_cast<uint32_t>(offset + 1);
  return true;
}

// ---- The growing index --------------------------------------------------------------

uint64_t GrowingMeta(uint64_t hash, size_t chunk, size_t offset) {
  return hash << kHashShift | ((chunk << kPlaceBits | offset) + 1);
}

const uint8_t* GrowingWord(uint64_t meta, uint8_t* const* chunks) {
  const uint64_t place = (meta & kPlaceField) - 1;
  return chunks[place >> kPlaceBits] + (place & kPlaceMask);
}

// The growing index's entry that holds the word, or the empty entry where it would go.
template <bool kShort>
GrowingEntry& FindGrowingEntry(GrowingEntry* index, size_t mask, uint8_t* const* chunks,
                               uint64_t hash, const Probe& probe) {
  const uint64_t wanted = hash << kHashShift;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    GrowingEntry& entry = index[at];
    if (entry.meta == 0) return entry;
    if ((entry.meta & ~kPlaceField) == wanted &&
        SameWord<kShort>(GrowingWord(entry.meta, chunks), probe)) {
      return entry;
    }
  }
}

// The place of a lookup that found nothing, kept by the looking thread so that the
// store of the same word that follows it goes straight there: the word, its hash, and
// the empty entry, valid while the table's index is the one of that lookup.
struct Miss {
  const WordTable* words;
  uint64_t indexLife;
  GrowingEntry* entry;
  uint64_t hash;
  size_t length;
  uint8_t bytes[kMaxWordLength];
};

thread_local Miss lastMiss;
// Each index made gets a number of its own, so that a miss is never taken for one in
// an index that took the place of the one it was found in.
std::atomic<uint64_t> indexLives{0};

void KeepMiss(const WordTable& words, GrowingEntry& entry, uint64_t hash, const Probe& probe) {
  lastMiss.words = &words;
  lastMiss.indexLife = words.indexLife;
  lastMiss.entry = &entry;
  lastMiss.hash = hash;
  lastMiss.length = probe.length;
  if (probe.length > 16) {
    std::memcpy(lastMiss.bytes, probe.bytes, probe.length);
    return;
  }
  for (size_t k = 0; k < probe.length; ++k) {
    const uint64_t half = k < 8 ? probe.piece.low : probe.piece.high;
    lastMiss.bytes[k] = static_cast<uint8_t>(half >> (8 * (k % 8)));
  }
}

// Records the stored word at `offset` of chunk `chunk` in a growing index, unless an
// equal word is there already. Where the lookup just before was this word's, its hash
// and entry are taken as they are.
bool IndexGrowingWord(WordTable& words, size_t chunk, size_t offset) {
  const uint8_t* stored = words.chunks[chunk] + offset;
  const size_t length = stored[0];
  const Probe probe = PaddedProbe(stored + 1, length);
  uint64_t hash;
  if (lastMiss.words == &words && lastMiss.indexLife == words.indexLife &&
      lastMiss.length == length && std::memcmp(lastMiss.bytes, stored + 1, length) == 0) {
    lastMiss.words = nullptr;
    // Entries are never emptied while an index lives, so while the entry is empty the
    // entries before it are those the lookup passed, and an equal word stored since
    // would have taken it.
    if (lastMiss.entry->meta == 0) {
      *lastMiss.entry = {GrowingMeta(lastMiss.hash, chunk, offset)};
      return true;
    }
    hash = lastMiss.hash;
  } else {
    hash = HashProbe(probe);
  }
  GrowingEntry& entry =
      FindGrowingEntry<false>(words.index, words.indexMask, words.chunks, hash, probe);
  if (entry.meta != 0) return false;
  entry = {GrowingMeta(hash, chunk, offset)};
  return true;
}

// ---- Growing ------------------------------------------------------------------------

size_t RecordSize(const WordTable& words, size_t length) {
  return 1 + length + (words.countWords ? kCountBytes : 0);
}

size_t SlotBytes(const WordTable& words) {
  return static_cast<size_t>(words.slotCapacity) * sizeof(uint8_t*);
}

void FreeIndexBlock(GrowingEntry* index, size_t mask) {
  FreeBlock(reinterpret_cast<uint8_t*>(index), (mask + 1) * sizeof(GrowingEntry));
}

void FreeIndex(WordTable& words) {
  FreeIndexBlock(words.index, words.indexMask);
  words.index = nullptr;
  words.indexMask = 0;
  words.indexEntries = 0;
}

// A new empty index of `entries` entries for `words`; false when memory ran out (the
// old index stays then).
bool NewIndex(WordTable& words, size_t entries) {
  const size_t bytes = entries * sizeof(GrowingEntry);
  uint8_t* block = bytes >= kHugeIndexBytes ? AllocateHugeBlock(bytes) : AllocateBlock(bytes);
  if (block == nullptr) return false;
  // Written to at once, a byte a page: a page that a lookup reads first would be the
  // system's shared zero page, and the copy made at the first store into it stops
  // every processor that runs a thread of the process (a parallel scan has many).
  for (size_t at = 0; at < bytes; at += 4096) block[at] = 0;
  words.index = reinterpret_cast<GrowingEntry*>(block);
  words.indexMask = entries - 1;
  words.indexEntries = 0;
  words.indexLife = ++indexLives;
  return true;
}

// Builds the index of a growing table that has none, with `entries` entries, from the
// words in the arena (walked chunk by chunk, in the order stored).
bool BuildIndex(WordTable& words, size_t entries) {
  if (!NewIndex(words, entries)) return false;
  for (size_t chunk = 0; chunk < words.chunkCount; ++chunk) {
    const uint8_t* bytes = words.chunks[chunk];
    const size_t used = chunk + 1 == words.chunkCount ? words.chunkUsed : kChunkSize;
    // A length byte 0 marks the end of a chunk that was left for the next one.
    for (size_t offset = 0; offset < used && bytes[offset] != 0;
         offset += RecordSize(words, bytes[offset])) {
      words.indexEntries += IndexGrowingWord(words, chunk, offset);
    }
  }
  return true;
}

// Gives a growing table's index `entries` entries (more than it has). Up to 2^25 the
// entries move by the hash bits they keep, in the order of the old index, so that the
// new one is written in two streams and no word is read; beyond, the index is built
// anew from the arena, the old one given back first.
bool GrowIndex(WordTable& words, size_t entries) {
  if (entries > (size_t{1} << kHashBitsKept)) {
    FreeIndex(words);
    return BuildIndex(words, entries);
  }
  GrowingEntry* old = words.index;
  const size_t oldMask = words.indexMask;
  const int64_t filled = words.indexEntries;
  if (!NewIndex(words, entries)) return false;
  for (size_t at = 0; at <= oldMask; ++at) {
    if (old[at].meta == 0) continue;
    size_t to = (old[at].meta >> kHashShift) & words.indexMask;
    while (words.index[to].meta != 0) to = (to + 1) & words.indexMask;
    words.index[to] = old[at];
  }
  words.indexEntries = filled;
  FreeIndexBlock(old, oldMask);
  return true;
}

// The index entries a growing table needs so that it is at most five eighths full with
// `filled` entries. (At three quarters a lookup of a new word walked twice as many
// entries, and the scan of the real corpus took a twentieth longer; at one half the
// larger index was slower again.)
size_t IndexEntriesFor(int64_t filled) {
  size_t entries = kFirstIndexEntries;
  while (static_cast<size_t>(filled) * 8 >= entries * 5) entries *= 2;
  return entries;
}

// Makes room in a growing table for one more word of `length` bytes: a slot, room in
// the arena's last chunk (or a new chunk), and an index entry. False when memory ran
// out; what was there stays as it was.
bool MakeRoom(WordTable& words, size_t length) {
  if (words.nextIndex + 1 > words.slotCapacity) {
    const int64_t capacity = words.slotCapacity == 0 ? kFirstSlots : 2 * words.slotCapacity;
    uint8_t* slots = ResizeBlock(reinterpret_cast<uint8_t*>(words.slots), SlotBytes(words),
                                 static_cast<size_t>(capacity) * sizeof(uint8_t*));
    if (slots == nullptr) return false;
    words.slots = reinterpret_cast<const uint8_t**>(slots);
    words.slotCapacity = capacity;
  }
  // The padding after the new word must fit in the chunk too; it also leaves room for
  // the length byte 0 that marks where a chunk left off.
  if (words.chunkCount == 0 ||
      words.chunkUsed + RecordSize(words, length) + kWordPadding > kChunkSize) {
    if (words.chunkCount == words.chunkCapacity) {
      const size_t capacity = words.chunkCapacity == 0 ? 512 : 2 * words.chunkCapacity;
      if (capacity > kMostChunks) return false;
      uint8_t* chunks =
          ResizeBlock(reinterpret_cast<uint8_t*>(words.chunks),
                      words.chunkCapacity * sizeof(uint8_t*), capacity * sizeof(uint8_t*));
      if (chunks == nullptr) return false;
      words.chunks = reinterpret_cast<uint8_t**>(chunks);
      words.chunkCapacity = capacity;
    }
    // A chunk's pages cost memory only as words fill them.
    uint8_t* chunk = AllocateBlock(kChunkSize);
    if (chunk == nullptr) return false;
    if (words.chunkCount != 0) words.chunks[words.chunkCount - 1][words.chunkUsed] = 0;
    words.chunks[words.chunkCount++] = chunk;
    words.chunkUsed = 0;
  }
  // A table that is never asked (no duplicate test) keeps no index; its first lookup
  // makes one.
  if (words.index == nullptr) {
    return !words.indexKept || BuildIndex(words, IndexEntriesFor(words.nextIndex));
  }
  if (static_cast<size_t>(words.indexEntries + 1) * 8 >= (words.indexMask + 1) * 5) {
    return GrowIndex(words, IndexEntriesFor(words.indexEntries + 1));
  }
  return true;
}

// Gives back every block of a growing table.
void FreeStorage(WordTable& words) {
  if (!words.growing) return;
  FreeBlock(reinterpret_cast<uint8_t*>(words.slots), SlotBytes(words));
  for (size_t chunk = 0; chunk < words.chunkCount; ++chunk) {
    FreeBlock(words.chunks[chunk], kChunkSize);
  }
  FreeBlock(reinterpret_cast<uint8_t*>(words.chunks), words.chunkCapacity * sizeof(uint8_t*));
  FreeIndex(words);
  FreeBlock(reinterpret_cast<uint8_t*>(words.recent), 2 * kRecentWords * sizeof(uint64_t));
}

void UseDefaultStorage(WordTable& words) {
  // Only what a run has filled is cleared, so a run that stores nothing touches
  // neither the slots nor the index.
  if (words.chunkUsed != 0 || words.nextIndex > 1) {
    std::memset(defaultSlots, 0, sizeof defaultSlots);
  }
  if (indexUsed) std::memset(wordIndex, 0, sizeof wordIndex);
  indexUsed = false;
  words = WordTable{};
  words.slots = defaultSlots;
  words.nextIndex = 1;
  words.maxWords = kMaxWords;
  words.slotCapacity = kSlotCount + 1;
  words.chunks = defaultChunks;
  words.chunkCount = 1;
  words.chunkCapacity = 1;
}

void UseGrowingStorage(WordTable& words, int64_t maxWords, bool countWords, bool indexKept) {
  words = WordTable{};
  words.nextIndex = 1;
  words.maxWords = maxWords;
  words.growing = true;
  words.countWords = countWords;
  words.indexKept = indexKept;
}

// ---- Lookups ------------------------------------------------------------------------

void AddOccurrence(const uint8_t* stored, uint64_t times = 1) {
  uint8_t* count = const_cast<uint8_t*>(stored) + 1 + stored[0];
  uint64_t value;
  std::memcpy(&value, count, sizeof value);
  value += times;
  std::memcpy(count, &value, sizeof value);
}

// In a table that counts, a word found counts one more occurrence, or with
// `kTimesGiven` `times` more (a form apart, so that the scanner's lookup stays as
// short as it was).
template <bool kShort, bool kTimesGiven = false>
[[gnu::always_inline]] inline bool Lookup(WordTable& words, const Probe& probe, uint64_t hash,
                                          uint64_t times = 1) {
  if (words.nextIndex <= 1) return false;
  if (!words.growing) return FindEntry<kShort>(wordIndex, kIndexSize - 1, hash, probe) != 0;
  // A table that keeps no index gets one at its first lookup, and so does a table
  // whose index was given back for the sort.
  if (words.index == nullptr && !BuildIndex(words, IndexEntriesFor(words.nextIndex))) {
    words.outOfMemory = true;
    return false;
  }
  GrowingEntry& entry =
      FindGrowingEntry<kShort>(words.index, words.indexMask, words.chunks, hash, probe);
  if (entry.meta == 0) {
    KeepMiss(words, entry, hash, probe);
    return false;
  }
  if (words.countWords)
    AddOccurrence(GrowingWord(entry.meta, words.chunks), kTimesGiven ? times : 1);
  return true;
}

}  // namespace

void ResetWordTable(WordTable& words) {
  FreeStorage(words);
  // A table keeps its kind: the static storage, or storage that grows.
  if (words.growing) {
    UseGrowingStorage(words, 0, false, true);
  } else {
    UseDefaultStorage(words);
  }
}

void SetWordLimit(WordTable& words, int64_t maxWords, bool countWords, bool lookups) {
  FreeStorage(words);
  if (maxWords == kMaxWords && !countWords) {
    UseDefaultStorage(words);
  } else {
    UseGrowingStorage(words, maxWords, countWords, lookups);
  }
}

namespace {

// StoreWord, where a lookup of the word in a growing table has just found `missed`,
// the empty index entry of its hash `hash`: while the index is still that one
// (nothing grew for the new word), the entry takes the word as it is. nullptr where no
// lookup came first.
void StoreRecord(WordTable& words, const uint8_t* word, size_t length, GrowingEntry* missed,
                 uint64_t hash) {
  // Outside its contract nothing is stored, so that the arena can never overflow.
  if (TableFull(words) || length == 0 || length > kMaxWordLength) return;
  const uint64_t life = words.indexLife;
  if (words.growing && !MakeRoom(words, length)) {
    words.outOfMemory = true;
    return;
  }
  const size_t chunk = words.chunkCount - 1;
  const size_t offset = words.chunkUsed;
  uint8_t* stored = words.chunks[chunk] + offset;
  // The index and the lookups read the padding after the word, which may lie on a page
  // not yet written: read first, it would be lent the system's page of zeros, and the
  // next store there would cost a copy and a flush of every processor's address cache.
  // Writing the padding's last byte first (a 0, as a new chunk holds) gives the page its
  // own memory at once.
  if (words.growing) stored[RecordSize(words, length) + kWordPadding - 1] = 0;
  stored[0] = static_cast<uint8_t>(length);
  std::memcpy(stored + 1, word, length);
  if (words.countWords) {
    const uint64_t once = 1;
    std::memcpy(stored + 1 + length, &once, sizeof once);
  }

  // The copy in the arena is padded, so the index reads it in whole pieces.
  if (!words.growing) {
    indexUsed |= IndexDefaultWord(offset);
  } else if (missed != nullptr && words.indexLife == life) {
    *missed = {GrowingMeta(hash, chunk, offset)};
    ++words.indexEntries;
  } else if (words.index != nullptr) {
    words.indexEntries += IndexGrowingWord(words, chunk, offset);
  }

  words.chunkUsed += RecordSize(words, length);
  words.slots[words.nextIndex] = stored;
  ++words.nextIndex;
  if (words.memoryLimit != 0 && TableBytes(words) >= words.memoryLimit) words.overBudget = true;
}

}  // namespace

void StoreWord(WordTable& words, const uint8_t* word, size_t length) {
  StoreRecord(words, word, length, nullptr, 0);
}

namespace {

// Kept out of line, so that the static table's lookup stays as short as it can be.
[[gnu::noinline]] bool GrowingContainsShortWord(WordTable& words, uint64_t low, uint64_t high,
                                                size_t length) {
  const Probe probe = ShortProbe(low, high, length);
  return Lookup<true>(words, probe, HashShortProbe(probe));
}

}  // namespace

namespace {

// A word of the records on its way through StoreNewWords.
struct RecordWord {
  const uint8_t* bytes;
  size_t length;
  uint64_t hash;
  uint32_t times;
};

// The word of the records at `at`, hashed, its index entry fetched; `at` moves past it.
void TakeRecordWord(const WordTable& words, const uint8_t* records, size_t& at, bool counted,
                    RecordWord& word) {
  word.length = records[at];
  word.bytes = records + at + 1;
  at += 1 + word.length;
  word.times = 1;
  if (counted) {
    std::memcpy(&word.times, records + at, sizeof word.times);
    at += sizeof word.times;
  }
  word.hash = HashProbe(PaddedProbe(word.bytes, word.length));
  if (words.index != nullptr) __builtin_prefetch(&words.index[word.hash & words.indexMask]);
}

// Looks the word up and stores it when it is new.
void StoreRecordWord(WordTable& words, const RecordWord& word) {
  const Probe probe = PaddedProbe(word.bytes, word.length);
  const bool found = probe.length <= 16 ? Lookup<true, true>(words, probe, word.hash, word.times)
                                        : Lookup<false, true>(words, probe, word.hash, word.times);
  if (found) return;
  const int64_t slot = words.nextIndex;
  StoreWord(words, word.bytes, word.length);
  // Stored with the count 1, unless memory ran out.
  if (words.countWords && words.nextIndex > slot) AddOccurrence(words.slots[slot], word.times - 1);
}

}  // namespace

bool StoreNewWords(WordTable& words, const uint8_t* records, size_t size, bool counted) {
  // Three steps a word, each kAhead words behind the one before: its hash and the fetch
  // of its index entry, then the fetch of the word that entry refers to, then the
  // lookup. So each wait for memory overlaps with those of the words around it, and
  // every line fetched is still in the first-level cache when it is read. The index
  // may change in between (a word stored, the index grown): the fetches are only
  // hints, and every step reads the index as it is then.
  constexpr size_t kAhead = 16;
  constexpr size_t kRing = 64;
  static_assert(kRing > 2 * kAhead && (kRing & (kRing - 1)) == 0);
  RecordWord ring[kRing];
  size_t at = 0;
  size_t taken = 0;    // the words hashed
  size_t fetched = 0;  // the words whose stored word was fetched
  size_t stored = 0;   // the words looked up (and stored when new)
  for (;;) {
    const bool more = at < size;
    if (more) TakeRecordWord(words, records, at, counted, ring[taken++ % kRing]);
    // The entry is in the cache by now: the word it refers to is fetched, so that the
    // comparison finds it there too. (Written here and not as a function of its own,
    // which the compiler drops: a fetch changes nothing it can see.)
    if (fetched < taken && (taken - fetched > kAhead || !more)) {
      const RecordWord& word = ring[fetched++ % kRing];
      const uint64_t meta =
          words.index != nullptr ? words.index[word.hash & words.indexMask].meta : 0;
      if (meta != 0) __builtin_prefetch(GrowingWord(meta, words.chunks));
    }
    if (stored < fetched && (fetched - stored > kAhead || !more)) {
      if (TableFull(words)) return false;
      StoreRecordWord(words, ring[stored++ % kRing]);
    } else if (!more && stored == taken) {
      break;
    }
  }
  return !TableFull(words);
}

bool TableTakesBlock(const WordTable& words, size_t bytes) {
  // An index that the processor's caches hold answers at once: waiting gains nothing
  // there, and costs the queueing.
  if (!words.growing || words.indexMask + 1 < kWaitingIndexEntries) return false;
  // Every word ends at a delimiter, so a block holds at most one word in two bytes,
  // beside the word begun before it (and, under --utf8, one ended by the character
  // held from there).
  const size_t most = bytes / 2 + 2;
  const auto count = static_cast<size_t>(WordCount(words));
  if (words.maxWords != 0 && count + most >= static_cast<size_t>(words.maxWords)) return false;
  if (words.memoryLimit == 0) return true;
  // TableBytes once they are all stored, at the most: their bytes and length bytes
  // (and counts), the end of every chunk they could leave unused, their slots, and an
  // index that has grown for them and is about to double.
  const size_t record = 1 + (words.countWords ? kCountBytes : 0);
  const size_t grown = bytes + kMaxWordLength + most * record;
  const size_t leftOver = (grown / kChunkSize + 1) * (record + kMaxWordLength + kWordPadding);
  const size_t arena =
      words.chunkCount == 0 ? 0 : (words.chunkCount - 1) * kChunkSize + words.chunkUsed;
  const size_t used = static_cast<size_t>(words.nextIndex) + most;
  const size_t index =
      2 * IndexEntriesFor(words.indexEntries + static_cast<int64_t>(most) + 1) * sizeof(uint64_t);
  const size_t keys = used * 2 * sizeof(uint64_t);
  return arena + grown + leftOver + used * sizeof(uint8_t*) + std::max(index, keys) <
         words.memoryLimit;
}

namespace {

// The bytes of a word of up to 16 bytes held as a probe's piece.
void UnpackPiece(const Piece& piece, uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &piece.low, sizeof piece.low);
    std::memcpy(bytes + 8, &piece.high, sizeof piece.high);
  } else {
    for (size_t k = 0; k < 8; ++k) {
      bytes[k] = static_cast<uint8_t>(piece.low >> (8 * k));
      bytes[k + 8] = static_cast<uint8_t>(piece.high >> (8 * k));
    }
  }
}

// Tests a queued word and stores it when it is new, into the entry its test found.
// `kShort`: the word is the probe's piece, else its bytes are the probe's. True when
// the word was there already.
template <bool kShort>
bool SettleWord(WordTable& words, const Probe& probe, uint64_t hash) {
  uint8_t piece[16];
  const uint8_t* bytes = probe.bytes;
  if constexpr (kShort) bytes = piece;
  // The first word, or a table whose index is made at its first lookup.
  if (words.nextIndex <= 1 || words.index == nullptr) {
    if (Lookup<kShort>(words, probe, hash)) return true;
    if constexpr (kShort) UnpackPiece(probe.piece, piece);
    StoreWord(words, bytes, probe.length);
    return false;
  }
  GrowingEntry& entry =
      FindGrowingEntry<kShort>(words.index, words.indexMask, words.chunks, hash, probe);
  if (entry.meta != 0) {
    if (words.countWords) AddOccurrence(GrowingWord(entry.meta, words.chunks));
    return true;
  }
  if constexpr (kShort) UnpackPiece(probe.piece, piece);
  StoreRecord(words, bytes, probe.length, &entry, hash);
  return false;
}

// Tests and stores the `count` words of batch `batch`, oldest first. A short word
// found becomes one of the recent words, in the place of the one there: a word met
// only once never gets there.
void SettleBatch(WordTable& words, PendingWords& pending, size_t batch, size_t count) {
  if (words.recent == nullptr && !words.countWords) {
    words.recent = reinterpret_cast<uint64_t*>(AllocateBlock(2 * kRecentWords * sizeof(uint64_t)));
  }
  for (size_t k = 0; k < count; ++k) {
    const PendingWord& word = pending.word[batch][k];
    if (word.length > 16) {
      SettleWord<false>(words, Probe{word.length, {}, {}, pending.longBytes[batch][k]}, word.hash);
    } else if (SettleWord<true>(words, ShortProbe(word.low, word.high, word.length), word.hash) &&
               word.length < 16 && words.recent != nullptr) {
      const RecentKey key = RecentKeyOf(word.low, word.high, word.length);
      uint64_t* place = words.recent + RecentPlace(key);
      place[0] = key.low;
      place[1] = key.high;
    }
  }
}

// Hashes the `count` words of batch `batch` and fetches their index entries.
void HashBatch(const WordTable& words, PendingWords& pending, size_t batch, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    PendingWord& word = pending.word[batch][k];
    word.hash = word.length > 16
                    ? HashProbe(Probe{word.length, {}, {}, pending.longBytes[batch][k]})
                    : HashShortProbe(ShortProbe(word.low, word.high, word.length));
    if (words.index != nullptr) __builtin_prefetch(&words.index[word.hash & words.indexMask]);
  }
}

}  // namespace

void FetchPendingWords(WordTable& words, PendingWords& pending) {
  // Each step is asked for a batch before its answers are needed, so that the waits
  // for memory of a batch's words overlap one another and the work on other batches.
  // (With the words met most found among the recent words, the stored words of those
  // that come here are mostly far away: fetched only as each is tested, the scan of
  // the real corpus took about a twentieth longer.)
  const size_t fetched = (pending.filling + 2) % 3;
  const size_t ready = (pending.filling + 1) % 3;
  HashBatch(words, pending, pending.filling, pending.count);
  if (words.index != nullptr) {
    for (size_t k = 0; k < pending.fetched; ++k) {
      const uint64_t meta = words.index[pending.word[fetched][k].hash & words.indexMask].meta;
      if (meta != 0) __builtin_prefetch(GrowingWord(meta, words.chunks));
    }
  }
  SettleBatch(words, pending, ready, pending.ready);
  pending.ready = pending.fetched;
  pending.fetched = pending.count;
  pending.count = 0;
  pending.filling = ready;
}

void SettleWords(WordTable& words, PendingWords& pending) {
  HashBatch(words, pending, pending.filling, pending.count);
  SettleBatch(words, pending, (pending.filling + 1) % 3, pending.ready);
  SettleBatch(words, pending, (pending.filling + 2) % 3, pending.fetched);
  SettleBatch(words, pending, pending.filling, pending.count);
  pending.ready = 0;
  pending.fetched = 0;
  pending.count = 0;
}

bool ContainsShortWord(WordTable& words, uint64_t low, uint64_t high, size_t length) {
  // The scanner's most frequent call: a table of the static storage takes the shortest
  // way.
  if (words.growing) [[unlikely]]
    return GrowingContainsShortWord(words, low, high, length);
  if (words.nextIndex <= 1) return false;
  const Probe probe = ShortProbe(low, high, length);
  return FindEntry<true>(wordIndex, kIndexSize - 1, HashShortProbe(probe), probe) != 0;
}

bool ContainsPaddedWord(WordTable& words, const uint8_t* word, size_t length) {
  const Probe probe = PaddedProbe(word, length);
  return Lookup<false>(words, probe, HashProbe(probe));
}

bool ContainsWord(WordTable& words, const uint8_t* word, size_t length) {
  if (length == 0 || length > kMaxWordLength) return false;
  uint8_t padded[kMaxWordLength + kWordPadding] = {};
  std::memcpy(padded, word, length);
  return ContainsPaddedWord(words, padded, length);
}

bool TableFull(const WordTable& words) {
  return (words.maxWords != 0 && words.nextIndex > words.maxWords) || words.outOfMemory ||
         words.overBudget;
}

size_t TableBytes(const WordTable& words) {
  if (!words.growing) return 0;
  const size_t arena =
      words.chunkCount == 0 ? 0 : (words.chunkCount - 1) * kChunkSize + words.chunkUsed;
  const auto used = static_cast<size_t>(words.nextIndex);
  size_t index = 0;
  if (words.index != nullptr) {
    const size_t entries = words.indexMask + 1;
    // The next store doubles an index that is five eighths full.
    const bool doubles = static_cast<size_t>(words.indexEntries + 1) * 8 >= entries * 5;
    index = (doubles ? 2 * entries : entries) * sizeof(uint64_t);
  }
  // The sorter's keys: a slot and eight bytes of its word.
  const size_t keys = used * 2 * sizeof(uint64_t);
  return arena + used * sizeof(uint8_t*) + std::max(index, keys);
}

int64_t WordCount(const WordTable& words) { return words.nextIndex - 1; }

void EndWordLookups(WordTable& words) {
  if (words.growing) FreeIndex(words);
}

std::string TableFullText(const WordTable& words, std::string_view name, bool standardInput) {
  // Standard input is the one input: there are no later files.
  const std::string unread = standardInput ? std::string("standard input was not read")
                                           : std::string(name) + " and later files were not read";
  return "word table full (" + std::to_string(WordCount(words)) + " words); " + unread +
         " to the end; --max-words raises the limit";
}

std::string_view SlotWord(const uint8_t* slot) {
  return {reinterpret_cast<const char*>(slot + 1), slot[0]};
}

uint64_t SlotCount(const uint8_t* slot) {
  uint64_t count;
  std::memcpy(&count, slot + 1 + slot[0], sizeof count);
  return count;
}

const uint8_t** AddSlots(WordTable& words, int64_t count) {
  const int64_t needed = words.nextIndex + count;
  if (words.maxWords != 0 && needed - 1 > words.maxWords) return nullptr;
  if (needed > words.slotCapacity) {
    if (!words.growing) return nullptr;
    uint8_t* grown = ResizeBlock(reinterpret_cast<uint8_t*>(words.slots), SlotBytes(words),
                                 static_cast<size_t>(needed) * sizeof(uint8_t*));
    if (grown == nullptr) return nullptr;
    words.slots = reinterpret_cast<const uint8_t**>(grown);
    words.slotCapacity = needed;
  }
  const uint8_t** added = words.slots + words.nextIndex;
  words.nextIndex = needed;
  return added;
}

bool AdoptWords(WordTable& words, const uint8_t* const* slots, int64_t count) {
  if (count == 0) return true;
  const uint8_t** added = AddSlots(words, count);
  if (added == nullptr) return false;
  std::memcpy(added, slots, static_cast<size_t>(count) * sizeof slots[0]);
  return true;
}

}  // namespace qlmr
