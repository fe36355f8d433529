// Putting the stored words into ascending byte order by exchanging slot references.
#pragma once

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

// Sorts slots lo to hi of `words` into byte order; does nothing for fewer than two
// slots. Only the references move: no stored word is copied or changed, so a word's
// count goes with it.
void SortWords(WordTable& words, int64_t lo, int64_t hi);

}  // namespace qlmr
