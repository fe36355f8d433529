// What the parts of the host layer share among themselves; the phases never include
// this.
#pragma once

#include <string_view>

namespace qlmr {

// Keeps the text of the system error `errorNumber` for HostErrorText.
void SetHostError(int errorNumber);

// Keeps `reason` for HostErrorText, for failures that have no system error.
void SetHostErrorText(std::string_view reason);

// Writes all of `text` to `descriptor`, continuing short writes and waiting on a
// descriptor left non-blocking. False on the first failure, with errno telling why.
bool WriteFully(int descriptor, std::string_view text);

}  // namespace qlmr
