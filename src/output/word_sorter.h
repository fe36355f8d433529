// Putting the stored words into ascending byte order by exchanging slot references.
#pragma once

#include <string_view>

#include "words/word_table.h"

namespace qlmr {

// Byte order: unsigned bytes, a proper prefix first.
bool WordLess(std::string_view a, std::string_view b);

// Sorts slots lo to hi of `words`; does nothing for fewer than two slots.
void SortWords(WordTable& words, int lo, int hi);

// Sorts slots left to right (left < right) by the middle-pivot partition. Only the
// smaller part of each partition is sorted by a nested call, so at most about
// log2(right - left + 1) calls are active at once, whatever the order of the words.
void SortRange(WordTable& words, int left, int right);

// The greatest number of SortRange calls that were active at once during the latest
// SortWords (0 when it sorted nothing). Lets the tests see the bound above.
int DeepestSortLevel();

}  // namespace qlmr
