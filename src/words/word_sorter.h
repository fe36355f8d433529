// Putting the stored words into ascending byte order by exchanging slot references.
#pragma once

#include <cstdint>
#include <string_view>

#include "words/word_table.h"

namespace qlmr {

// Byte order: unsigned bytes, a proper prefix first.
bool WordLess(std::string_view a, std::string_view b);

// Sorts slots lo to hi of `words` into byte order; does nothing for fewer than two
// slots. Only the references move: no stored word is copied or changed, so a word's
// count goes with it.
void SortWords(WordTable& words, int64_t lo, int64_t hi);

}  // namespace qlmr
