// Taking whole words at once: the rare path for words with bytes left out inside
// them.
#include "words/whole_words.h"

namespace qlmr {

bool CloseUp(uint64_t& low, uint64_t& high, const uint8_t* read, unsigned closedUp, size_t length,
             int64_t maxRepeatsPlusOne, int64_t repeatCount, bool limitRepeats) {
  uint8_t stored[kWholeWordWindow];
  uint8_t keptRead[kWholeWordWindow];
  for (size_t byte = 0; byte < 8; ++byte) {
    stored[byte] = static_cast<uint8_t>(low >> (8 * byte));
    stored[byte + 8] = static_cast<uint8_t>(high >> (8 * byte));
  }
  size_t kept = 0;
  for (size_t byte = 0; byte < kWholeWordWindow && kept < length; ++byte) {
    if ((closedUp >> byte) & 1) continue;
    keptRead[kept] = read[byte];
    stored[kept++] = stored[byte];
  }
  low = 0;
  high = 0;
  for (size_t byte = 0; byte < 8; ++byte) {
    low |= uint64_t{stored[byte]} << (8 * byte);
    high |= uint64_t{stored[byte + 8]} << (8 * byte);
  }
  if (!limitRepeats) return true;
  // As in the whole-word step, the first byte counts as if it repeated the byte
  // accepted before the word.
  int64_t repeats = 0;
  for (size_t byte = 1; byte < length; ++byte) repeats += keptRead[byte] == keptRead[byte - 1];
  return repeatCount + 1 + repeats <= maxRepeatsPlusOne;
}

}  // namespace qlmr
