// Putting the stored words into ascending byte order by exchanging slot references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "words/word_table.h"

namespace qlmr {

// Byte order: unsigned bytes, a proper prefix first.
bool WordLess(std::string_view a, std::string_view b);

// Byte order of the words that two slots refer to.
bool SlotLess(const uint8_t* a, const uint8_t* b);

// Bytes `depth` to `depth` + 7 of the word that `slot` refers to (`depth` below its
// length) as one number that compares as the bytes do: the first byte in the highest
// bits, the bytes past the word's end 0. A stored word is followed by at least 16
// readable bytes (the next word or the arena's padding), so eight bytes can be read
// wherever the word ends.
uint64_t SortKeyAt(const uint8_t* slot, size_t depth);

// A slot beside eight bytes of its word from some depth on, as SortKeyAt gives them.
struct KeyedSlot {
  uint64_t key;
  const uint8_t* slot;
};

// Sorts the `count` keyed slots from `keyed` into the byte order of their words (of
// any tables; equal words end up side by side, in an order that depends only on the
// input's). Each key holds SortKeyAt(slot, 0) on entry and may hold anything after.
// Only the keyed slots move.
void SortKeyedSlots(KeyedSlot* keyed, size_t count);

// Sorts slots lo to hi of `words` into byte order; does nothing for fewer than two
// slots. Only the references move: no stored word is copied or changed, so a word's
// count goes with it.
void SortWords(WordTable& words, int64_t lo, int64_t hi);

}  // namespace qlmr
