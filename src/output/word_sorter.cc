// Putting the stored words into ascending byte order: a quicksort on the slot
// references with the middle slot as pivot. No stored word is moved or changed.
#include "output/word_sorter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qlmr {
namespace {

int activeLevels;  // SortRange calls active right now
int deepestLevel;  // the most of them active at once since SortWords began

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

int DeepestSortLevel() { return deepestLevel; }

void SortWords(WordTable& words, int lo, int hi) {
  activeLevels = 0;
  deepestLevel = 0;
  if (hi - lo < 1) return;
  SortRange(words, lo, hi);
}

void SortRange(WordTable& words, int left, int right) {
  ++activeLevels;
  deepestLevel = std::max(deepestLevel, activeLevels);
  char pivotBytes[kMaxWordLength];
  while (left < right) {
    // The pivot is a copy, fixed for the whole partition, whichever slot its word is
    // exchanged into on the way.
    const std::string_view middle = SlotWord(words.slots[(left + right) / 2]);
    std::memcpy(pivotBytes, middle.data(), middle.size());
    const std::string_view pivot(pivotBytes, middle.size());

    // Strict comparisons on both sides: each scan stops at a word equal to the
    // pivot, so a run of equal words is split near its middle instead of being
    // peeled one word at a time. Neither scan leaves the range: on the first pass
    // the pivot's own slot stops both, later a slot exchanged on the pass before.
    int i = left;
    int j = right;
    do {
      while (WordLess(SlotWord(words.slots[i]), pivot)) ++i;
      while (WordLess(pivot, SlotWord(words.slots[j]))) --j;
      if (i <= j) {
        std::swap(words.slots[i], words.slots[j]);
        ++i;
        --j;
      }
    } while (i <= j);

    // left..j and i..right are disjoint. The nested call takes the smaller one, which
    // holds at most half of the range, and the loop goes on with the larger: that
    // bounds the active calls (each with its pivot copy) by about log2 of the count,
    // even for an order that makes every partition split off a single word.
    if (j - left < right - i) {
      if (left < j) SortRange(words, left, j);
      left = i;
    } else {
      if (i < right) SortRange(words, i, right);
      right = j;
    }
  }
  --activeLevels;
}

}  // namespace qlmr
