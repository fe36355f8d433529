// The guard on what the output would replace, checked before the run and again right
// before the finished list takes the output's place.
#pragma once

#include "host/host.h"

namespace qlmr {

// Refuses an output that may not be written: an existing regular file that is neither
// empty nor a word list (nor, under --plain, a plain list; any may go under --force),
// or is read-only; a block device; another user's link, FIFO
// or file in a shared directory. Writes the message, sets `state.outputRefused`.
// Touches no file.
void CheckOutputName();

// The same guard again, and the finished list put in place of the file it passed, and
// of no other: kTargetChanged (the message written, the new file removed) when a file
// that may not be replaced appeared or changed there during the run, also while the
// list was being put in place; kFailed when the rename failed (the reason in
// HostErrorText).
PlaceResult PlaceOutputIfStillReplaceable();

}  // namespace qlmr
