// Putting the stored words into ascending byte order. Each slot is sorted beside the
// first eight bytes of its word, read as one number, so that most comparisons need
// no visit to the arena; the rest of the bytes are compared only where those agree.
#include "output/word_sorter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace qlmr {
namespace {

// A slot and the first eight bytes of its word in an order that compares as the
// bytes do: the first byte in the highest bits, the bytes past a shorter word 0.
struct KeyedSlot {
  uint64_t prefix;
  const uint8_t* slot;
};

uint64_t PrefixOf(const uint8_t* slot) {
  // A stored word is followed by at least 16 readable bytes (the next word or the
  // arena's padding), so eight bytes can be read whatever its length.
  uint64_t bytes = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bytes, slot + 1, sizeof bytes);
    bytes = __builtin_bswap64(bytes);
  } else {
    std::memcpy(&bytes, slot + 1, sizeof bytes);
  }
  const int length = slot[0];
  return length >= 8 ? bytes : bytes & ~(~uint64_t{0} >> (8 * length));
}

// Two words whose first eight bytes (as far as each goes) agree: a word of at most
// eight bytes is then a prefix of the other, or equal to it.
bool RestLess(const uint8_t* a, const uint8_t* b) {
  const size_t common = std::min(a[0], b[0]);
  if (common > 8) {
    const int order = std::memcmp(a + 9, b + 9, common - 8);
    if (order != 0) return order < 0;
  }
  return a[0] < b[0];
}

bool KeyedLess(const KeyedSlot& a, const KeyedSlot& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return RestLess(a.slot, b.slot);
}

bool SlotLess(const uint8_t* a, const uint8_t* b) { return WordLess(SlotWord(a), SlotWord(b)); }

}  // namespace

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
    // Without memory for the prefixes the slots are sorted as they are: slower, and
    // the same order.
    std::sort(slots, slots + count, SlotLess);
    return;
  }
  for (size_t k = 0; k < count; ++k) keyed[k] = {PrefixOf(slots[k]), slots[k]};
  std::sort(keyed, keyed + count, KeyedLess);
  for (size_t k = 0; k < count; ++k) slots[k] = keyed[k].slot;
  delete[] keyed;
}

}  // namespace qlmr
