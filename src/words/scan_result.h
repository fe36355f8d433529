// What a scan of the input leaves: its words, its figures and what went wrong, as a
// value that the way which made it owns until the run keeps it.
#pragma once

#include <memory>

#include "words/word_scanner.h"
#include "words/word_table.h"

namespace qlmr {

// The words of a scan with several threads lie in the threads' tables, which `storage`
// keeps for as long as the result is kept.
struct ScanResult {
  WordTable words{};
  ScanFigures figures{};
  bool inputUnreadable = false;  // some input file or directory could not be read (reported)
  bool tableFull = false;        // the table filled, so some input was not read (reported)
  bool wordsInOrder = false;     // the words are in byte order, each once
  bool noInput = false;          // the Linux command line's walk gave out no file (reported)
  int64_t documentLike = 0;      // files read as bytes that look compressed, archived or binary
  std::shared_ptr<void> storage;
};

}  // namespace qlmr
