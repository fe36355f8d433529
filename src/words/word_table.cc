// The store of accepted words: the slots, the arena that holds the words' bytes, and
// the index that answers the duplicate test without scanning every slot.
#include "words/word_table.h"

#include <algorithm>
#include <array>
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

// The arena grows in chunks of 4 MiB, so that a place in it is a chunk number and an
// offset of 22 bits. A growing index entry (64 bits) holds the offset plus one in
// bits 0 to 21, the chunk in bits 22 to 47 and 16 more bits of the word's hash above.
constexpr size_t kChunkSize = size_t{1} << kPlaceBits;
constexpr int kChunkBits = 26;
constexpr uint64_t kChunkMask = (uint64_t{1} << kChunkBits) - 1;
constexpr int kGrowingTagShift = kPlaceBits + kChunkBits;
constexpr int64_t kFirstSlots = 4096;
constexpr size_t kFirstIndexEntries = 4096;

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

// ---- The two kinds of index entry ---------------------------------------------------

uint32_t TagOf(uint64_t hash, uint32_t) {
  return static_cast<uint32_t>(hash >> (64 - (32 - kPlaceBits)));
}
uint64_t TagOf(uint64_t hash, uint64_t) { return hash >> kGrowingTagShift; }

uint32_t EntryTag(uint32_t entry) { return entry >> kPlaceBits; }
uint64_t EntryTag(uint64_t entry) { return entry >> kGrowingTagShift; }

const uint8_t* EntryWord(uint32_t entry, uint8_t* const*) {
  return arena + (entry & kPlaceMask) - 1;
}
const uint8_t* EntryWord(uint64_t entry, uint8_t* const* chunks) {
  return chunks[(entry >> kPlaceBits) & kChunkMask] + (entry & kPlaceMask) - 1;
}

uint32_t MakeEntry(uint64_t hash, size_t, size_t offset, uint32_t kind) {
  return TagOf(hash, kind) << kPlaceBits | static_cast<uint32_t>(offset + 1);
}
uint64_t MakeEntry(uint64_t hash, size_t chunk, size_t offset, uint64_t kind) {
  return TagOf(hash, kind) << kGrowingTagShift | uint64_t{chunk} << kPlaceBits | (offset + 1);
}

// The index entry that holds the word, or the empty entry where it would go. The
// index is never full, so an empty entry always ends the probe sequence.
template <bool kShort, typename Entry>
Entry& FindEntry(Entry* index, size_t mask, uint8_t* const* chunks, uint64_t hash,
                 const Probe& probe) {
  const Entry tag = TagOf(hash, Entry{});
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    Entry& entry = index[at];
    if (entry == 0) return entry;
    if (EntryTag(entry) == tag && SameWord<kShort>(EntryWord(entry, chunks), probe)) return entry;
  }
}

// Records the word at `offset` of chunk `chunk` in the index, unless an equal word is
// there already (a word stored again without the duplicate test needs no second
// entry: the first one answers for it).
template <typename Entry>
bool IndexWord(Entry* index, size_t mask, uint8_t* const* chunks, size_t chunk, size_t offset) {
  const uint8_t* stored = chunks[chunk] + offset;
  const Probe probe = PaddedProbe(stored + 1, stored[0]);
  const uint64_t hash = HashProbe(probe);
  Entry& entry = FindEntry<false>(index, mask, chunks, hash, probe);
  if (entry != 0) return false;
  entry = MakeEntry(hash, chunk, offset, Entry{});
  return true;
}

// ---- Growing ------------------------------------------------------------------------

size_t RecordSize(const WordTable& words, size_t length) {
  return 1 + length + (words.countWords ? kCountBytes : 0);
}

size_t SlotBytes(const WordTable& words) {
  return static_cast<size_t>(words.slotCapacity) * sizeof(uint8_t*);
}

void FreeIndex(WordTable& words) {
  FreeBlock(reinterpret_cast<uint8_t*>(words.index), (words.indexMask + 1) * sizeof(uint64_t));
  words.index = nullptr;
  words.indexMask = 0;
  words.indexEntries = 0;
}

// Builds the index of a growing table anew with `entries` entries, from the words in
// the arena (walked chunk by chunk, in the order stored). The old index is given back
// first, so that the two never take memory at once.
bool RebuildIndex(WordTable& words, size_t entries) {
  FreeIndex(words);
  words.index = reinterpret_cast<uint64_t*>(AllocateBlock(entries * sizeof(uint64_t)));
  if (words.index == nullptr) return false;
  // Written through at once: a page that a lookup reads first would be the system's
  // shared zero page, and the copy made at the first store into it stops every
  // processor that runs a thread of the process (a parallel scan has many).
  std::memset(words.index, 0, entries * sizeof(uint64_t));
  words.indexMask = entries - 1;
  for (size_t chunk = 0; chunk < words.chunkCount; ++chunk) {
    const uint8_t* bytes = words.chunks[chunk];
    const size_t used = chunk + 1 == words.chunkCount ? words.chunkUsed : kChunkSize;
    // A length byte 0 marks the end of a chunk that was left for the next one.
    for (size_t offset = 0; offset < used && bytes[offset] != 0;
         offset += RecordSize(words, bytes[offset])) {
      words.indexEntries += IndexWord(words.index, words.indexMask, words.chunks, chunk, offset);
    }
  }
  return true;
}

// The index entries a growing table needs so that it is at most three quarters full
// with `filled` entries.
size_t IndexEntriesFor(int64_t filled) {
  size_t entries = kFirstIndexEntries;
  while (static_cast<size_t>(filled) * 4 >= entries * 3) entries *= 2;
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
      if (capacity > kChunkMask + 1) return false;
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
  const bool indexed = words.index != nullptr || words.indexKept;
  if (indexed && (words.index == nullptr ||
                  static_cast<size_t>(words.indexEntries + 1) * 4 >= (words.indexMask + 1) * 3)) {
    if (!RebuildIndex(words, IndexEntriesFor(words.indexEntries + 1))) return false;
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

// The counts of this thread for tables whose counts are kept apart.
thread_local uint32_t* const* countsKeptApart = nullptr;

void AddOccurrence(const uint8_t* stored) {
  uint8_t* count = const_cast<uint8_t*>(stored) + 1 + stored[0];
  uint64_t value;
  std::memcpy(&value, count, sizeof value);
  ++value;
  std::memcpy(count, &value, sizeof value);
}

template <bool kShort>
bool Lookup(WordTable& words, const Probe& probe, uint64_t hash) {
  if (words.nextIndex <= 1) return false;
  if (!words.growing) {
    return FindEntry<kShort>(wordIndex, kIndexSize - 1, words.chunks, hash, probe) != 0;
  }
  // A table that keeps no index gets one at its first lookup, and so does a table
  // whose index was given back for the sort.
  if (words.index == nullptr && !RebuildIndex(words, IndexEntriesFor(words.nextIndex))) {
    words.outOfMemory = true;
    return false;
  }
  const uint64_t& entry =
      FindEntry<kShort>(words.index, words.indexMask, words.chunks, hash, probe);
  if (entry == 0) return false;
  if (words.countWords) {
    if (words.countsApart != 0) [[unlikely]] {
      ++countsKeptApart[words.countsApart - 1][&entry - words.index];
    } else {
      AddOccurrence(EntryWord(entry, words.chunks));
    }
  }
  return true;
}

// Kept out of line, so that the default table's lookup stays as short as it was.
[[gnu::noinline]] bool GrowingContainsShortWord(uint64_t low, uint64_t high, size_t length) {
  const Probe probe = ShortProbe(low, high, length);
  return Lookup<true>(table, probe, HashShortProbe(probe));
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

void ResetWordTable() { ResetWordTable(table); }

void SetWordLimit(WordTable& words, int64_t maxWords, bool countWords, bool lookups) {
  FreeStorage(words);
  if (maxWords == kMaxWords && !countWords) {
    UseDefaultStorage(words);
  } else {
    UseGrowingStorage(words, maxWords, countWords, lookups);
  }
}

void StoreWord(WordTable& words, const uint8_t* word, size_t length) {
  // Outside its contract nothing is stored, so that the arena can never overflow.
  if (TableFull(words) || length == 0 || length > kMaxWordLength) return;
  if (words.growing && !MakeRoom(words, length)) {
    words.outOfMemory = true;
    return;
  }
  const size_t chunk = words.chunkCount - 1;
  const size_t offset = words.chunkUsed;
  uint8_t* stored = words.chunks[chunk] + offset;
  stored[0] = static_cast<uint8_t>(length);
  std::memcpy(stored + 1, word, length);
  if (words.countWords) {
    const uint64_t once = 1;
    std::memcpy(stored + 1 + length, &once, sizeof once);
  }

  // The copy in the arena is padded, so the index reads it in whole pieces.
  if (words.growing) {
    if (words.index != nullptr) {
      words.indexEntries += IndexWord(words.index, words.indexMask, words.chunks, chunk, offset);
    }
  } else {
    indexUsed |= IndexWord(wordIndex, kIndexSize - 1, words.chunks, chunk, offset);
  }

  words.chunkUsed += RecordSize(words, length);
  words.slots[words.nextIndex] = stored;
  ++words.nextIndex;
}

void StoreWord(const uint8_t* word, size_t length) { StoreWord(table, word, length); }

bool ContainsShortWord(WordTable& words, uint64_t low, uint64_t high, size_t length) {
  const Probe probe = ShortProbe(low, high, length);
  return Lookup<true>(words, probe, HashShortProbe(probe));
}

bool ContainsShortWord(uint64_t low, uint64_t high, size_t length) {
  // The scanner's most frequent call: the default table takes the shortest way.
  if (table.growing) [[unlikely]]
    return GrowingContainsShortWord(low, high, length);
  if (table.nextIndex <= 1) return false;
  const Probe probe = ShortProbe(low, high, length);
  return FindEntry<true>(wordIndex, kIndexSize - 1, defaultChunks, HashShortProbe(probe), probe) !=
         0;
}

bool ContainsPaddedWord(WordTable& words, const uint8_t* word, size_t length) {
  const Probe probe = PaddedProbe(word, length);
  return Lookup<false>(words, probe, HashProbe(probe));
}

bool ContainsPaddedWord(const uint8_t* word, size_t length) {
  return ContainsPaddedWord(table, word, length);
}

bool ContainsWord(WordTable& words, const uint8_t* word, size_t length) {
  if (length == 0 || length > kMaxWordLength) return false;
  uint8_t padded[kMaxWordLength + kWordPadding] = {};
  std::memcpy(padded, word, length);
  return ContainsPaddedWord(words, padded, length);
}

bool ContainsWord(const uint8_t* word, size_t length) { return ContainsWord(table, word, length); }

bool TableFull(const WordTable& words) {
  return (words.maxWords != 0 && words.nextIndex > words.maxWords) || words.outOfMemory;
}

bool TableFull() { return TableFull(table); }

int64_t WordCount(const WordTable& words) { return words.nextIndex - 1; }

int64_t WordCount() { return WordCount(table); }

void EndWordLookups(WordTable& words) {
  if (words.growing) FreeIndex(words);
}

std::string TableFullText(const WordTable& words, std::string_view name) {
  return "word table full (" + std::to_string(WordCount(words)) + " words); " + std::string(name) +
         " and later files were not read to the end; --max-words raises the limit";
}

std::string_view SlotWord(const uint8_t* slot) {
  return {reinterpret_cast<const char*>(slot + 1), slot[0]};
}

uint64_t SlotCount(const uint8_t* slot) {
  uint64_t count;
  std::memcpy(&count, slot + 1 + slot[0], sizeof count);
  return count;
}

const uint8_t* FindPaddedWord(WordTable& words, const uint8_t* word, size_t length) {
  if (!words.growing || words.nextIndex <= 1) return nullptr;
  if (words.index == nullptr && !RebuildIndex(words, IndexEntriesFor(words.nextIndex))) {
    words.outOfMemory = true;
    return nullptr;
  }
  const Probe probe = PaddedProbe(word, length);
  const uint64_t entry =
      FindEntry<false>(words.index, words.indexMask, words.chunks, HashProbe(probe), probe);
  return entry == 0 ? nullptr : EntryWord(entry, words.chunks);
}

void AddSlotCount(const uint8_t* slot, uint64_t times) {
  uint8_t* count = const_cast<uint8_t*>(slot) + 1 + slot[0];
  uint64_t value;
  std::memcpy(&value, count, sizeof value);
  value += times;
  std::memcpy(count, &value, sizeof value);
}

void KeepCountsApart(uint32_t* const* counts) { countsKeptApart = counts; }

size_t IndexEntries(const WordTable& words) {
  return words.index == nullptr ? 0 : words.indexMask + 1;
}

void AddCountsKeptApart(WordTable& words, uint32_t* counts) {
  const size_t entries = IndexEntries(words);
  for (size_t at = 0; at < entries; ++at) {
    if (counts[at] == 0) continue;
    AddSlotCount(EntryWord(words.index[at], words.chunks), counts[at]);
    counts[at] = 0;
  }
}

bool AdoptWords(WordTable& words, const uint8_t* const* slots, int64_t count) {
  const int64_t needed = words.nextIndex + count;
  if (words.maxWords != 0 && needed - 1 > words.maxWords) return false;
  if (needed > words.slotCapacity) {
    if (!words.growing) return false;
    uint8_t* grown = ResizeBlock(reinterpret_cast<uint8_t*>(words.slots), SlotBytes(words),
                                 static_cast<size_t>(needed) * sizeof(uint8_t*));
    if (grown == nullptr) return false;
    words.slots = reinterpret_cast<const uint8_t**>(grown);
    words.slotCapacity = needed;
  }
  if (count != 0) {
    std::memcpy(words.slots + words.nextIndex, slots, static_cast<size_t>(count) * sizeof slots[0]);
  }
  words.nextIndex = needed;
  return true;
}

}  // namespace qlmr
