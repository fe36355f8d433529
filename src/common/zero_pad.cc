// Decimal numbers with leading zeros.
#include "common/zero_pad.h"

namespace qlmr {

std::string ZeroPad(int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, width - digits.size(), '0');
  }
  return digits;
}

}  // namespace qlmr
