// The comment blocks that open and close the word-list file.
#pragma once

namespace qlmr {

// Writes the header block into the open output file.
void WriteHeader();

// Unless -c, reads the clock and writes the statistics footer.
void WriteFooter();

// Writes the remark character and a line end.
void WriteRemarkLine();

}  // namespace qlmr
