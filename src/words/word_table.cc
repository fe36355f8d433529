// The store of accepted words: the slots, the arena that holds the words' bytes, and
// the index that answers the duplicate test without scanning every slot.
#include "words/word_table.h"

#include <array>
#include <bit>
#include <cstring>

namespace qlmr {

WordTable table;

namespace {

// Every word takes exactly its length plus one byte (the length itself first), so a
// full table of 255-byte words needs 14,999 x 256 bytes; the padding lets the last
// word be read in whole pieces too. The array is zero storage of the program image
// that nothing clears: a page costs memory only once a word reaches it.
constexpr size_t kArenaSize = static_cast<size_t>(kMaxWords) * (kMaxWordLength + 1);
uint8_t arena[kArenaSize + kWordPadding];
size_t arenaUsed;  // the bytes of the arena that hold stored words

// The duplicate index: open addressing with linear probing over 32,768 entries of
// 32 bits, more than twice the words the table can hold, so that most lookups end at
// the first or second entry they read; at 128 KiB the index stays in the processor's
// cache beside the arena. An entry holds the word's place in the arena (its offset
// plus one; 0 marks an empty entry) and ten more bits of its hash, so bytes are
// compared only where those agree. The index refers to the arena, never to a slot
// number, because the sorter exchanges the slots.
constexpr int kIndexBits = 15;
constexpr size_t kIndexSize = size_t{1} << kIndexBits;
constexpr int kPlaceBits = 22;
constexpr uint32_t kPlaceMask = (uint32_t{1} << kPlaceBits) - 1;
static_assert(kIndexSize >= 2 * static_cast<size_t>(kMaxWords));
static_assert(kArenaSize < kPlaceMask);

uint32_t wordIndex[kIndexSize];
bool indexUsed;  // an entry was filled since the index was last emptied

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

uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> (64 - (32 - kPlaceBits))); }

// The index entry that holds the word, or the empty entry where it would go.
template <bool kShort = false>
uint32_t& FindEntry(uint64_t hash, const Probe& probe) {
  const uint32_t tag = TagOf(hash);
  // The index never holds more than 14,999 entries, so an empty one always ends the
  // probe sequence.
  for (size_t at = hash & (kIndexSize - 1);; at = (at + 1) & (kIndexSize - 1)) {
    uint32_t& entry = wordIndex[at];
    if (entry == 0) return entry;
    if (entry >> kPlaceBits == tag && SameWord<kShort>(arena + (entry & kPlaceMask) - 1, probe)) {
      return entry;
    }
  }
}

}  // namespace

void ResetWordTable() {
  // Only what a run has filled is cleared, so a run that stores nothing touches
  // neither the slots nor the index.
  if (arenaUsed != 0 || table.nextIndex > 1) {
    std::memset(table.slots, 0, sizeof table.slots);
  }
  if (indexUsed) std::memset(wordIndex, 0, sizeof wordIndex);
  indexUsed = false;
  arenaUsed = 0;
  table.nextIndex = 1;
}

void StoreWord(const uint8_t* word, size_t length) {
  // Outside its contract nothing is stored, so that the arena can never overflow.
  if (TableFull() || length == 0 || length > kMaxWordLength) return;
  uint8_t* stored = arena + arenaUsed;
  stored[0] = static_cast<uint8_t>(length);
  std::memcpy(stored + 1, word, length);

  // The copy in the arena is padded. A word stored again (without the duplicate
  // test) needs no second entry: the first one already answers for it.
  const Probe probe = PaddedProbe(stored + 1, length);
  const uint64_t hash = HashProbe(probe);
  uint32_t& entry = FindEntry(hash, probe);
  if (entry == 0) {
    entry = TagOf(hash) << kPlaceBits | static_cast<uint32_t>(arenaUsed + 1);
    indexUsed = true;
  }

  arenaUsed += length + 1;
  table.slots[table.nextIndex] = stored;
  ++table.nextIndex;
}

bool ContainsShortWord(uint64_t low, uint64_t high, size_t length) {
  if (table.nextIndex <= 1) return false;
  const Probe probe = ShortProbe(low, high, length);
  return FindEntry<true>(HashShortProbe(probe), probe) != 0;
}

bool ContainsPaddedWord(const uint8_t* word, size_t length) {
  if (table.nextIndex <= 1) return false;
  const Probe probe = PaddedProbe(word, length);
  return FindEntry(HashProbe(probe), probe) != 0;
}

bool ContainsWord(const uint8_t* word, size_t length) {
  if (length == 0 || length > kMaxWordLength) return false;
  uint8_t padded[kMaxWordLength + kWordPadding] = {};
  std::memcpy(padded, word, length);
  return ContainsPaddedWord(padded, length);
}

bool TableFull() { return table.nextIndex >= kSlotCount; }

int16_t WordCount() { return static_cast<int16_t>(table.nextIndex - 1); }

std::string_view SlotWord(const uint8_t* slot) {
  return {reinterpret_cast<const char*>(slot + 1), slot[0]};
}

}  // namespace qlmr
