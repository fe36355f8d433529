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

// The duplicate index: open addressing with linear probing over 65,536 entries of
// 32 bits, more than four times the number of words, so that most lookups end at
// the first entry they read. An entry holds the word's place in the arena (its
// offset plus one; 0 marks an empty entry) and ten more bits of its hash, so bytes
// are compared only where those agree. The index refers to the arena, never to a
// slot number, because the sorter exchanges the slots.
constexpr int kIndexBits = 15;
constexpr size_t kIndexSize = size_t{1} << kIndexBits;
constexpr int kPlaceBits = 22;
constexpr uint32_t kPlaceMask = (uint32_t{1} << kPlaceBits) - 1;
static_assert(kIndexSize >= 2 * static_cast<size_t>(kMaxWords));
static_assert(kArenaSize < kPlaceMask);

uint32_t wordIndex[kIndexSize];
bool indexUsed;  // an entry was filled since the index was last emptied

// A word is read as 16-byte pieces, two 8-byte loads each; of the last piece only
// the word's own bytes count. kKeep[n] keeps the first n bytes of a piece. The masks
// are made of bytes, so they fit the loads in either byte order.
struct Piece {
  uint64_t low;
  uint64_t high;
};

constexpr std::array<Piece, 17> MakeMasks() {
  std::array<Piece, 17> masks{};
  for (size_t count = 0; count <= 16; ++count) {
    std::array<uint8_t, 16> bytes{};
    for (size_t byte = 0; byte < count; ++byte) bytes[byte] = 0xFF;
    masks[count] = std::bit_cast<Piece>(bytes);
  }
  return masks;
}

constexpr std::array<Piece, 17> kKeep = MakeMasks();

uint64_t Read8(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// `count` (0 to 16) bytes of a piece; the bytes after them are read but not kept.
inline Piece ReadPiece(const uint8_t* bytes, size_t count) {
  return {Read8(bytes) & kKeep[count].low, Read8(bytes + 8) & kKeep[count].high};
}

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMultiplier2 = 0xC2B2AE3D27D4EB4Full;

inline uint64_t Mix(uint64_t hash, Piece piece) {
  hash = (hash ^ piece.low) * kMultiplier;
  hash = (hash ^ (hash >> 31) ^ piece.high) * kMultiplier2;
  return hash ^ (hash >> 29);
}

// Words of more than 16 bytes: piece after piece.
uint64_t HashLongWord(const uint8_t* word, size_t length) {
  uint64_t hash = length * kMultiplier2;
  size_t at = 0;
  for (; length - at > 16; at += 16) hash = Mix(hash, ReadPiece(word + at, 16));
  return Mix(hash, ReadPiece(word + at, length - at));
}

// Most words fit one piece: two loads and two multiplications, and no branch that
// depends on the length, so the duplicate test costs little next to the bytes the
// word was built from.
inline uint64_t HashPaddedWord(const uint8_t* word, size_t length) {
  if (length > 16) [[unlikely]] {
    return HashLongWord(word, length);
  }
  return Mix(length * kMultiplier2, ReadPiece(word, length));
}

inline bool SamePaddedBytes(const uint8_t* stored, const uint8_t* word, size_t length) {
  if (length > 16) [[unlikely]] {
    return std::memcmp(stored, word, length) == 0;
  }
  const Piece a = ReadPiece(stored, length);
  const Piece b = ReadPiece(word, length);
  return ((a.low ^ b.low) | (a.high ^ b.high)) == 0;
}

uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> (64 - (32 - kPlaceBits))); }

// The index entry that holds `word` (padded), or the empty entry where it would go.
inline uint32_t& FindEntry(uint64_t hash, const uint8_t* word, size_t length) {
  const uint32_t tag = TagOf(hash);
  // The index never holds more than 14,999 entries, so an empty one always ends the
  // probe sequence.
  for (size_t at = hash & (kIndexSize - 1);; at = (at + 1) & (kIndexSize - 1)) {
    uint32_t& entry = wordIndex[at];
    if (entry == 0) return entry;
    if (entry >> kPlaceBits == tag) {
      const uint8_t* stored = arena + (entry & kPlaceMask) - 1;
      if (stored[0] == length && SamePaddedBytes(stored + 1, word, length)) return entry;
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
  uint8_t* stored = arena + arenaUsed;
  stored[0] = static_cast<uint8_t>(length);
  std::memcpy(stored + 1, word, length);

  // The copy in the arena is padded. A word stored again (without the duplicate
  // test) needs no second entry: the first one already answers for it.
  const uint64_t hash = HashPaddedWord(stored + 1, length);
  uint32_t& entry = FindEntry(hash, stored + 1, length);
  if (entry == 0) {
    entry = TagOf(hash) << kPlaceBits | static_cast<uint32_t>(arenaUsed + 1);
    indexUsed = true;
  }

  arenaUsed += length + 1;
  table.slots[table.nextIndex] = stored;
  ++table.nextIndex;
}

bool ContainsPaddedWord(const uint8_t* word, size_t length) {
  if (table.nextIndex <= 1) return false;
  return FindEntry(HashPaddedWord(word, length), word, length) != 0;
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
