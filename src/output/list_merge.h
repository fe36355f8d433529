// --merge: the input files are sorted word lists, joined into one without being read
// as text again.
#pragma once

namespace qlmr {

// Walks the input files as the scan would and hands each to the merge as a word list.
// A file that cannot be opened is reported and passed over; "Bytes
// processed" counts the bytes of the lists. Their lines are read and checked while the
// list is written.
void OpenWordLists();

}  // namespace qlmr
