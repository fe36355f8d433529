// What the parts of the host layer share among themselves; the phases never include
// this.
#pragma once

#include <string_view>

namespace qlmr {

// Keeps the text of the system error `errorNumber` for HostErrorText.
void SetHostError(int errorNumber);

// Keeps `reason` for HostErrorText, for failures that have no system error.
void SetHostErrorText(std::string_view reason);

}  // namespace qlmr
