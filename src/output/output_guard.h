// The guard on what the output would replace, checked before the run and again right
// before the finished list takes the output's place.
#pragma once

namespace qlmr {

// Refuses an output that may not be written: an existing regular file that is neither
// empty nor a word list (nor, under --plain, a plain list; any may go under --force),
// or is read-only; a block device; another user's link, FIFO
// or file in a shared directory. Writes the message, sets `state.outputRefused`.
// Touches no file.
void CheckOutputName();

// The same guard again, right before the finished list replaces its target: false
// (with the message written) when a file that may not be replaced appeared or
// changed there during the run.
bool OutputStillReplaceable();

}  // namespace qlmr
