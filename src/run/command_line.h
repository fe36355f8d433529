// Reading the command line (and the QLMR variable) into the settings.
#pragma once

#include <cstdint>
#include <string_view>

namespace qlmr {

// Applies the options of QLMR and of the command line (the letters first, then the
// long options), takes the input and output arguments and the header's copy of the
// mask. Writes nothing to standard output but the text of --help or --version. Returns
// at once with `state.usageError` set (its message written) for a wrong long option or
// file argument, with `state.usageShown` after --help or --version, and with
// `state.helpAsked` when a letter asks for the help screen. Expects `ResetRun()` (the
// start values) and the host's command line to be set.
void ParseCommandLine();

// `text` starts with an option letter. Returns 0 when no digit follows the letter,
// else the number that the (at most 4) digits spell, plus one.
int16_t ReadOptionNumber(std::string_view text);

}  // namespace qlmr
