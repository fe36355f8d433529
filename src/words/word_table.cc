// The store of accepted words: the slots, the arena that holds the words' bytes, and
// the index that answers the duplicate test without scanning every slot.
#include "words/word_table.h"

#include <cstring>

namespace qlmr {

WordTable table;

namespace {

// Every word takes exactly its length plus one byte (the length itself first), so a
// full table of 255-byte words needs 14,999 x 256 bytes. The array is zero storage of
// the program image that nothing clears: a page costs memory only once a word
// reaches it.
constexpr size_t kArenaSize = static_cast<size_t>(kMaxWords) * (kMaxWordLength + 1);
uint8_t arena[kArenaSize];
size_t arenaUsed;  // the bytes of the arena that hold stored words

// The duplicate index: open addressing with linear probing over a power of two more
// than twice the number of words, so a probe sequence stays short. An entry is 32
// bits: the word's place in the arena (its offset plus one, 0 for an empty entry) and
// ten more bits of its hash, so that the whole index (128 KiB) stays close to the
// processor and bytes are compared only when the hash agrees. It refers to the
// arena, never to a slot number, because the sorter exchanges the slots.
constexpr int kIndexBits = 15;
constexpr size_t kIndexSize = size_t{1} << kIndexBits;
constexpr int kPlaceBits = 22;
constexpr uint32_t kPlaceMask = (uint32_t{1} << kPlaceBits) - 1;
static_assert(kIndexSize > 2 * static_cast<size_t>(kMaxWords));
static_assert(kArenaSize < kPlaceMask);

uint32_t wordIndex[kIndexSize];
bool indexUsed;  // an entry was filled since the index was last emptied

// Fixed-size reads, which the compiler turns into single loads.
uint64_t Read8(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

uint64_t Read4(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The bytes of a word of at most 16 bytes as two numbers, read without touching a
// byte outside the word: two reads that may overlap, or single bytes for the
// shortest words. Together with the length they tell any two such words apart.
struct ShortWord {
  uint64_t first;
  uint64_t last;
};

inline ShortWord ReadShortWord(const uint8_t* word, size_t length) {
  if (length >= 8) return {Read8(word), Read8(word + length - 8)};
  if (length >= 4) return {Read4(word), Read4(word + length - 4)};
  if (length > 0) {
    return {static_cast<uint64_t>(word[0]) << 16 | static_cast<uint64_t>(word[length / 2]) << 8 |
                word[length - 1],
            0};
  }
  return {0, 0};
}

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMultiplier2 = 0xC2B2AE3D27D4EB4Full;

inline uint64_t Mix(uint64_t hash, uint64_t first, uint64_t last) {
  hash = (hash ^ first) * kMultiplier;
  hash = (hash ^ (hash >> 31) ^ last) * kMultiplier2;
  return hash ^ (hash >> 29);
}

// Most words are short: they cost one or two loads and two multiplications, so the
// duplicate test stays cheap next to the bytes the word was built from.
inline uint64_t HashWord(const uint8_t* word, size_t length) {
  uint64_t hash = length * kMultiplier2;
  size_t at = 0;
  for (; length - at > 16; at += 16) hash = Mix(hash, Read8(word + at), Read8(word + at + 8));
  const ShortWord rest = ReadShortWord(word + at, length - at);
  return Mix(hash, rest.first, rest.last);
}

inline bool SameBytes(const uint8_t* stored, const uint8_t* word, size_t length) {
  if (length > 16) return std::memcmp(stored, word, length) == 0;
  const ShortWord a = ReadShortWord(stored, length);
  const ShortWord b = ReadShortWord(word, length);
  return a.first == b.first && a.last == b.last;
}

// The index entry that holds `word`, or the empty entry where it would go.
inline uint32_t& FindEntry(uint64_t hash, const uint8_t* word, size_t length) {
  const uint32_t tag = static_cast<uint32_t>(hash >> (64 - (32 - kPlaceBits)));
  size_t at = static_cast<size_t>(hash) & (kIndexSize - 1);
  // The index never holds more than 14,999 entries, so an empty one always ends the
  // probe sequence.
  while (wordIndex[at] != 0) {
    const uint32_t entry = wordIndex[at];
    if (entry >> kPlaceBits == tag) {
      const uint8_t* stored = arena + (entry & kPlaceMask) - 1;
      if (stored[0] == length && SameBytes(stored + 1, word, length)) break;
    }
    at = (at + 1) & (kIndexSize - 1);
  }
  return wordIndex[at];
}

uint32_t MakeEntry(uint64_t hash, size_t offset) {
  const uint32_t tag = static_cast<uint32_t>(hash >> (64 - (32 - kPlaceBits)));
  return tag << kPlaceBits | static_cast<uint32_t>(offset + 1);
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

  // A word stored again (without the duplicate test) needs no second entry: the
  // first one already answers for it.
  const uint64_t hash = HashWord(word, length);
  uint32_t& entry = FindEntry(hash, word, length);
  if (entry == 0) {
    entry = MakeEntry(hash, arenaUsed);
    indexUsed = true;
  }

  arenaUsed += length + 1;
  table.slots[table.nextIndex] = stored;
  ++table.nextIndex;
}

bool ContainsWord(const uint8_t* word, size_t length) {
  if (table.nextIndex <= 1 || length == 0 || length > kMaxWordLength) return false;
  return FindEntry(HashWord(word, length), word, length) != 0;
}

bool TableFull() { return table.nextIndex >= kSlotCount; }

int16_t WordCount() { return static_cast<int16_t>(table.nextIndex - 1); }

std::string_view SlotWord(const uint8_t* slot) {
  return {reinterpret_cast<const char*>(slot + 1), slot[0]};
}

}  // namespace qlmr
