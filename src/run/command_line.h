// Reading the command line (and the QLMR variable) into the settings.
#pragma once

#include <cstdint>
#include <string_view>

namespace qlmr {

// Applies the options of QLMR and of the command line, takes the input and output
// arguments and the header copies. When an option asks for help it shows the help
// screen, sets `state.helpShown` and returns at once. Expects `ResetRun()` (the start
// values) and the host's command line to be set.
void ParseCommandLine();

// `text` starts with an option letter. Returns 0 when no digit follows the letter,
// else the number that the (at most 4) digits spell, plus one.
int16_t ReadOptionNumber(std::string_view text);

// Refuses an output that may not be written: an existing regular file that is neither
// empty nor a word list, or is read-only; a block device; another user's link, FIFO
// or file in a shared directory. Writes the message, sets `state.outputRefused`.
// Touches no file.
void CheckOutputName();

// The same guard again, right before the finished list replaces its target: false
// (with the message written) when a file that may not be replaced appeared or
// changed there during the run.
bool OutputStillReplaceable();

}  // namespace qlmr
