// The last phase: sorting the stored words and writing the word-list file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qlmr {

// Writes the console lines of the phase, sorts unless -s, and writes header, word
// lines and footer to `settings.outputName`. On a failure it reports it and sets
// `state.wordListNotWritten`; an existing file is then left as it was.
void WriteWordList();

// Tells, from a file's bytes fed in blocks, whether it is a plain list as --plain
// writes it, so that --plain may replace it: lines that each end in LF, none empty,
// each a word of bytes from 33 on (optionally followed by a tab and a count), in
// strictly ascending byte order. Memory stays within two lines, whatever the file.
struct PlainListCheck {
  std::string previous;  // the last whole line
  std::string line;      // the bytes of the line being read
  bool failed;           // the bytes so far cannot begin a plain list
};

// Takes the next bytes of the file; after a failure it takes nothing more.
void CheckPlainListBytes(PlainListCheck& check, std::string_view bytes);

// True when the bytes fed make up a plain list: nothing failed and the last line ended.
bool PlainListHolds(const PlainListCheck& check);

}  // namespace qlmr
