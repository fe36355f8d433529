// Taking whole words at once: the rare path for words with bytes left out inside
// them.
#include "words/whole_words.h"

#include <bit>

namespace qlmr {
namespace {

// Closes the 16 bytes held in `low` and `high` up over the bytes marked in `gaps`,
// the highest first, so that the places of the lower ones stay.
void CloseGaps(uint64_t& low, uint64_t& high, unsigned gaps) {
  while (gaps != 0) {
    const int byte = 31 - std::countl_zero(gaps);
    gaps &= ~(1u << byte);
    if (byte < 8) {
      const uint64_t below = (uint64_t{1} << (8 * byte)) - 1;
      low = (low & below) | ((low >> 8) & ~below) | (high << 56);
      high >>= 8;
    } else {
      const uint64_t below = (uint64_t{1} << (8 * (byte - 8))) - 1;
      high = (high & below) | ((high >> 8) & ~below);
    }
  }
}

uint8_t ByteOf(uint64_t low, uint64_t high, size_t byte) {
  return static_cast<uint8_t>((byte < 8 ? low : high) >> (8 * (byte % 8)));
}

}  // namespace

bool CloseUp(uint64_t& low, uint64_t& high, unsigned closedUp, size_t length,
             int64_t maxRepeatsPlusOne, int64_t repeatCount, bool limitRepeats) {
  CloseGaps(low, high, closedUp);
  if (!limitRepeats) return true;
  // The repeats are counted on the bytes as stored. Under -i or --lower-case a letter
  // beside its other case then counts as a repeat that the byte rules, which compare
  // the bytes as read, do not count; that can only leave the word to them. As in the
  // whole-word step, the first byte counts as if it repeated the byte accepted before
  // the word.
  int64_t repeats = 0;
  for (size_t byte = 1; byte < length; ++byte) {
    repeats += ByteOf(low, high, byte) == ByteOf(low, high, byte - 1);
  }
  return repeatCount + 1 + repeats <= maxRepeatsPlusOne;
}

}  // namespace qlmr
