// Putting the stored words into ascending byte order. The slots are sorted beside eight
// bytes of their words at a time, read as one number, so that ordering two words costs
// no visit to the arena: first by bytes 0 to 7; then each run of slots whose numbers
// agree is sorted by bytes 8 to 15, and so on, as far as its words go. Words that share
// long beginnings (paths, identifiers) are read once per eight bytes, not once per
// comparison. The numbers are ordered by their bytes, highest first, each spreading the
// slots over 256 buckets (a radix sort), until a bucket is small enough for
// comparisons; the runs are then taken in one pass along the slots, their words fetched
// ahead, since they lie all over the arena.
#include "words/word_sorter.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace qlmr {
namespace {

// Fewer slots than this are ordered by comparisons: spreading them over 256 buckets
// would cost more than it saves.
constexpr ptrdiff_t kLeastForBuckets = 256;

// The most keyed slots that the room for spreading takes where the slots are not
// there to lend theirs.
constexpr size_t kRoomSlots = 4096;

// How many slots ahead the words are fetched where they are read in turn: far enough
// for the arena's bytes to arrive before they are needed.
constexpr size_t kFetchAhead = 16;

// Fewer slots than this have their words in the cache (or do not wait long for them).
constexpr size_t kFetchLeast = 32768;

// Room for spreading a bucket through (or none), written and read as bytes: in a sort
// of a table's slots it is those slots, which are not read again until the sorted
// keys are copied back and hold half as many keyed slots.
struct SortBuffer {
  unsigned char* bytes;
  size_t size;  // keyed slots it holds
};

// Moves each slot of `first` to `last` into its bucket, given their sizes, in place:
// each slot goes straight to its bucket, the one it displaces is carried on, until a
// slot of the bucket being filled comes back.
void SpreadInPlace(KeyedSlot* first, const size_t (&sizes)[256], int shift) {
  KeyedSlot* fill[256];
  KeyedSlot* end[256];
  KeyedSlot* at = first;
  for (int bucket = 0; bucket < 256; ++bucket) {
    fill[bucket] = at;
    at += sizes[bucket];
    end[bucket] = at;
  }
  for (int bucket = 0; bucket < 256; ++bucket) {
    while (fill[bucket] != end[bucket]) {
      KeyedSlot carried = *fill[bucket];
      auto into = static_cast<int>((carried.key >> shift) & 0xff);
      while (into != bucket) {
        // The buckets fill from their starts on: fetching a little ahead in each hides
        // the misses of a large bucket's next lines.
        __builtin_prefetch(fill[into] + 8, 1);
        std::swap(carried, *fill[into]++);
        into = static_cast<int>((carried.key >> shift) & 0xff);
      }
      *fill[bucket]++ = carried;
    }
  }
}

// The same through `through`, which has room for them all: each slot moves once and no
// branch is guessed. Keeps the order within a bucket.
void SpreadThrough(KeyedSlot* first, KeyedSlot* last, const size_t (&sizes)[256], int shift,
                   unsigned char* through) {
  unsigned char* fill[256];
  unsigned char* at = through;
  for (int bucket = 0; bucket < 256; ++bucket) {
    fill[bucket] = at;
    at += sizes[bucket] * sizeof(KeyedSlot);
  }
  for (const KeyedSlot* keyed = first; keyed != last; ++keyed) {
    unsigned char*& into = fill[(keyed->key >> shift) & 0xff];
    std::memcpy(into, keyed, sizeof(KeyedSlot));
    into += sizeof(KeyedSlot);
  }
  std::memcpy(first, through, static_cast<size_t>(at - through));
}

// How many keys of `first` to `last` have each value of the byte that `shift` brings
// lowest. Four counts for each value, added at the end, so that keys in order (whose
// bytes repeat) do not wait for the count before to be stored.
void CountBytes(const KeyedSlot* first, const KeyedSlot* last, int shift, size_t (&sizes)[256]) {
  uint32_t counts[4][256] = {};
  const KeyedSlot* keyed = first;
  for (; last - keyed >= 4; keyed += 4) {
    ++counts[0][(keyed[0].key >> shift) & 0xff];
    ++counts[1][(keyed[1].key >> shift) & 0xff];
    ++counts[2][(keyed[2].key >> shift) & 0xff];
    ++counts[3][(keyed[3].key >> shift) & 0xff];
  }
  for (; keyed != last; ++keyed) ++counts[0][(keyed->key >> shift) & 0xff];
  for (int value = 0; value < 256; ++value) {
    sizes[value] =
        size_t{counts[0][value]} + counts[1][value] + counts[2][value] + counts[3][value];
  }
}

// Spreads the slots over the buckets of their keys' byte that `shift` brings lowest;
// false, moving nothing, when all have the same byte there. Kept out of line, so that
// its counts take no room in the frames of the sort's recursion, which can be as deep
// as a word is long.
[[gnu::noinline]] bool Spread(KeyedSlot* first, KeyedSlot* last, int shift,
                              const SortBuffer& buffer) {
  size_t sizes[256];
  CountBytes(first, last, shift, sizes);
  const auto count = static_cast<size_t>(last - first);
  if (sizes[(first->key >> shift) & 0xff] == count) return false;
  if (count <= buffer.size) {
    SpreadThrough(first, last, sizes, shift, buffer.bytes);
  } else {
    SpreadInPlace(first, sizes, shift);
  }
  return true;
}

// Orders slots by their keys, which agree in their highest `byte` bytes; slots of
// equal keys stay together in some order.
void SortKeys(KeyedSlot* first, KeyedSlot* last, int byte, const SortBuffer& buffer) {
  // Slots already in order, or in reverse order (a table stored from a sorted list),
  // need no spreading; a look at the first few tells most others.
  const auto less = [](const KeyedSlot& a, const KeyedSlot& b) { return a.key < b.key; };
  if (std::is_sorted(first, last, less)) return;
  if (std::is_sorted(first, last,
                     [](const KeyedSlot& a, const KeyedSlot& b) { return a.key > b.key; })) {
    std::reverse(first, last);
    return;
  }
  // Where every key has the same byte, the next byte tells them apart.
  for (; byte < 8; ++byte) {
    if (last - first < kLeastForBuckets) {
      std::sort(first, last, less);
      return;
    }
    const int shift = 56 - 8 * byte;
    if (!Spread(first, last, shift, buffer)) continue;
    // The buckets are found again by their bytes, which costs less than keeping them.
    for (KeyedSlot* bucket = first; bucket != last;) {
      const uint64_t value = (bucket->key >> shift) & 0xff;
      KeyedSlot* end = bucket + 1;
      while (end != last && ((end->key >> shift) & 0xff) == value) ++end;
      if (end - bucket > 1) SortKeys(bucket, end, byte + 1, buffer);
      bucket = end;
    }
    return;
  }
}

void SortFrom(KeyedSlot* first, KeyedSlot* last, size_t depth, const SortBuffer& buffer);

// Orders slots whose keys (bytes `depth` to `depth` + 7 of their words) are all equal,
// whose words are in the cache or on their way.
void SortTies(KeyedSlot* first, KeyedSlot* last, size_t depth, const SortBuffer& buffer) {
  // Words that end within these eight bytes come first, the shorter first (those of
  // one length are equal): each is a beginning of every longer word here. One pass
  // moves them to the front, keyed by their lengths, and keys the longer words by
  // their next eight bytes.
  const size_t next = depth + 8;
  KeyedSlot* longer = first;
  for (KeyedSlot* keyed = first; keyed != last; ++keyed) {
    const size_t length = keyed->slot[0];
    if (length <= next) {
      keyed->key = length;
      std::swap(*keyed, *longer++);
    } else {
      keyed->key = SortKeyAt(keyed->slot, next);
    }
  }
  std::sort(first, longer, [](const KeyedSlot& a, const KeyedSlot& b) { return a.key < b.key; });
  if (last - longer > 1) SortFrom(longer, last, next, buffer);
}

// Orders each run of equal keys among `first` to `last` (slots in the order of their
// keys, the bytes from `depth` on) by the bytes after them.
void SortRuns(KeyedSlot* first, KeyedSlot* last, size_t depth, const SortBuffer& buffer) {
  // Walking along the slots, the words of those kFetchAhead slots on are fetched, so
  // that a run's words have arrived when it is reached; a few fetches of words that
  // end no run are wasted.
  const auto count = static_cast<size_t>(last - first);
  size_t fetched = 0;
  const size_t fetchEnd = count > kFetchLeast ? count : 0;
  for (size_t k = 0; k < count;) {
    size_t run = k + 1;
    while (run != count && first[run].key == first[k].key) ++run;
    // A word's length and its next eight bytes may lie on two lines.
    for (; fetched < std::min(fetchEnd, run + kFetchAhead); ++fetched) {
      __builtin_prefetch(first[fetched].slot);
      __builtin_prefetch(first[fetched].slot + 16 + depth);
    }
    if (run - k > 1) SortTies(first + k, first + run, depth, buffer);
    k = run;
  }
}

// Orders slots whose words agree in their first `depth` bytes, their keys holding the
// bytes from `depth` on.
void SortFrom(KeyedSlot* first, KeyedSlot* last, size_t depth, const SortBuffer& buffer) {
  SortKeys(first, last, 0, buffer);
  SortRuns(first, last, depth, buffer);
}

// Makes the keys of `count` slots straight into the buckets of their words' first
// bytes in `keyed`, `sizes` the number in each: the slots are the source, so the
// largest spreading needs no room of its own. A bucket keeps the order of its slots.
void KeyByFirstBytes(const uint8_t* const* slots, size_t count, KeyedSlot* keyed,
                     size_t (&sizes)[256]) {
  std::fill(std::begin(sizes), std::end(sizes), 0);
  for (size_t k = 0; k < count; ++k) {
    if (k + kFetchAhead < count) __builtin_prefetch(slots[k + kFetchAhead]);
    ++sizes[slots[k][1]];
  }
  KeyedSlot* fill[256];
  KeyedSlot* at = keyed;
  for (int bucket = 0; bucket < 256; ++bucket) {
    fill[bucket] = at;
    at += sizes[bucket];
  }
  for (size_t k = 0; k < count; ++k) {
    if (k + kFetchAhead < count) __builtin_prefetch(slots[k + kFetchAhead]);
    *fill[slots[k][1]]++ = {SortKeyAt(slots[k], 0), slots[k]};
  }
}

}  // namespace

bool SlotLess(const uint8_t* a, const uint8_t* b) { return WordLess(SlotWord(a), SlotWord(b)); }

uint64_t SortKeyAt(const uint8_t* slot, size_t depth) {
  uint64_t bytes;
  std::memcpy(&bytes, slot + 1 + depth, sizeof bytes);
  if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
  const size_t left = slot[0] - depth;
  return left >= 8 ? bytes : bytes & ~(~uint64_t{0} >> (8 * left));
}

bool WordLess(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  // memcmp compares unsigned bytes, so bytes from 128 on come after ASCII.
  if (common != 0) {
    const int order = std::memcmp(a.data(), b.data(), common);
    if (order != 0) return order < 0;
  }
  return a.size() < b.size();
}

void SortKeyedSlots(KeyedSlot* keyed, size_t count) {
  if (count < 2) return;
  // Without room the buckets are spread in place: slower, and the same order.
  const size_t room = std::min(count / 2, kRoomSlots);
  auto* bytes = new (std::nothrow) unsigned char[room * sizeof(KeyedSlot)];
  SortFrom(keyed, keyed + count, 0, {bytes, bytes == nullptr ? 0 : room});
  delete[] bytes;
}

void SortWords(WordTable& words, int64_t lo, int64_t hi) {
  if (hi - lo < 1) return;
  const auto count = static_cast<size_t>(hi - lo + 1);
  const uint8_t** slots = words.slots + lo;
  auto* keyed = new (std::nothrow) KeyedSlot[count];
  if (keyed == nullptr) {
    // Without memory for the keys the slots are sorted as they are: slower, and the
    // same order.
    std::sort(slots, slots + count, SlotLess);
    return;
  }
  size_t sizes[256];
  KeyByFirstBytes(slots, count, keyed, sizes);
  const SortBuffer buffer{reinterpret_cast<unsigned char*>(slots),
                          count * sizeof *slots / sizeof(KeyedSlot)};
  KeyedSlot* first = keyed;
  for (int bucket = 0; bucket < 256; ++bucket) {
    KeyedSlot* end = first + sizes[bucket];
    if (sizes[bucket] > 1) SortKeys(first, end, 1, buffer);
    first = end;
  }
  SortRuns(keyed, keyed + count, 0, buffer);
  for (size_t k = 0; k < count; ++k) slots[k] = keyed[k].slot;
  delete[] keyed;
}

}  // namespace qlmr
