// The last phase: sorting the stored words and writing the word-list file.
#pragma once

namespace qlmr {

// Writes the console lines of the phase, sorts unless -s, and writes header, word
// lines and footer to `settings.outputName`. On a failure it reports it and sets
// `state.wordListNotWritten`; an existing file is then left as it was.
void WriteWordList();

}  // namespace qlmr
