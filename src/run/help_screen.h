// What qlmr writes when asked about itself: the fixed help screen of -h, -H and -?,
// the usage of --help and the version of --version.
#pragma once

namespace qlmr {

// Writes the 26 lines of the help screen to the console. The driver calls it after the
// banner, when the parser has set `state.helpAsked`.
void ShowHelp();

// Writes the usage of --help to standard output, made from the table of long options
// so that it names every option.
void ShowUsage();

// Writes "qlmr", the version and a line feed to standard output.
void ShowVersion();

}  // namespace qlmr
