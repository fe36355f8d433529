// Decimal numbers with leading zeros, for the progress texts and the header times.
#pragma once

#include <cstdint>
#include <string>

namespace qlmr {

// The decimal text of `value` (0 or more) with "0" put in front until it has at
// least `width` characters; a value with more digits comes back whole.
std::string ZeroPad(int64_t value, int width);

}  // namespace qlmr
