// Putting the stored words into ascending byte order by exchanging slot references.
#pragma once

#include <string_view>

#include "words/word_table.h"

namespace qlmr {

// Byte order: unsigned bytes, a proper prefix first.
bool WordLess(std::string_view a, std::string_view b);

// Sorts slots lo to hi of `words`; does nothing for fewer than two slots.
void SortWords(WordTable& words, int lo, int hi);

// Sorts slots left to right (left < right) by the middle-pivot partition.
void SortRange(WordTable& words, int left, int right);

}  // namespace qlmr
