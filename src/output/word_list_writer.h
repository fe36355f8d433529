// The last phase: sorting the stored words and writing the word-list file.
#pragma once

#include <string_view>

namespace qlmr {

// Writes the console lines of the phase, sorts unless -s, and writes header, word
// lines and footer to `settings.outputName`. On a failure it reports it and sets
// `state.wordListNotWritten`; an existing file is then left as it was.
void WriteWordList();

// True when `bytes` are a plain list as --plain writes them, so that --plain may
// replace it: lines that each end in LF, none empty, each a word of bytes from 33 on
// (optionally followed by a tab and a count), in strictly ascending byte order.
bool IsPlainList(std::string_view bytes);

}  // namespace qlmr
