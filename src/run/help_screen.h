// The usage text that -h, -H and -? show.
#pragma once

namespace qlmr {

// Writes the 26 lines of the help screen to the console and sets `state.helpShown`.
void ShowHelp();

}  // namespace qlmr
