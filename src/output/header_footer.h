// The comment blocks that open and close the word-list file.
#pragma once

#include <cstddef>
#include <string_view>

namespace qlmr {

// How many of a file's first bytes IsWordList looks at.
extern const size_t kWordListStartSize;

// True when `start`, the first bytes of a file, begins as WriteHeader begins every
// word list, whatever remark character it was written with: that byte and CR LF, the
// same byte again, then the text that names the producer.
bool IsWordList(std::string_view start);

// Writes the header block into the open output file.
void WriteHeader();

// Unless -c, reads the clock and writes the statistics footer.
void WriteFooter();

}  // namespace qlmr
