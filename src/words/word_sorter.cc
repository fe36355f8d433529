// Putting the stored words into ascending byte order. The slots are sorted beside eight
// bytes of their words at a time, read as one number, so that comparing two words
// costs no visit to the arena: first by bytes 0 to 7; then each run of slots whose
// numbers agree is sorted by bytes 8 to 15, and so on, as far as its words go. Words
// that share long beginnings (paths, identifiers) are read once per eight bytes, not
// once per comparison.
#include "words/word_sorter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace qlmr {
namespace {

// A slot and eight bytes of its word from some depth on, in an order that compares as
// the bytes do: the first byte in the highest bits, the bytes past the word's end 0.
struct KeyedSlot {
  uint64_t key;
  const uint8_t* slot;
};

bool KeyLess(const KeyedSlot& a, const KeyedSlot& b) { return a.key < b.key; }

bool ShorterWord(const KeyedSlot& a, const KeyedSlot& b) { return a.slot[0] < b.slot[0]; }

// Sorts slots whose words agree in their first `depth` bytes, their keys holding the
// bytes from `depth` on.
void SortFrom(KeyedSlot* first, KeyedSlot* last, size_t depth) {
  std::sort(first, last, KeyLess);
  while (first != last) {
    KeyedSlot* run = first + 1;
    while (run != last && run->key == first->key) ++run;
    if (run - first > 1) {
      // Words that end within these eight bytes come first, the shorter first (those
      // of one length are equal): each is a beginning of every longer word here.
      const size_t next = depth + 8;
      KeyedSlot* longer = std::partition(
          first, run, [next](const KeyedSlot& keyed) { return keyed.slot[0] <= next; });
      std::sort(first, longer, ShorterWord);
      if (run - longer > 1) {
        for (KeyedSlot* keyed = longer; keyed != run; ++keyed) {
          keyed->key = SortKeyAt(keyed->slot, next);
        }
        SortFrom(longer, run, next);
      }
    }
    first = run;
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
  for (size_t k = 0; k < count; ++k) keyed[k] = {SortKeyAt(slots[k], 0), slots[k]};
  SortFrom(keyed, keyed + count, 0);
  for (size_t k = 0; k < count; ++k) slots[k] = keyed[k].slot;
  delete[] keyed;
}

}  // namespace qlmr
