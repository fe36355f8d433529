// The scan's texts on the console: each file's name line, the progress texts that count
// the words as they are stored, and the note that the table filled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qlmr {

// `fileSize` of a file that is read to its end: standard input.
inline constexpr int64_t kSizeUnknown = -1;

// "45.3" for 181 of 400: the share read, in tenths of a percent, half up.
std::string ProgressPercent(int64_t bytesRead, int64_t size);

// The progress text "45.3% - 00012\r" for `words` words; it ends in a carriage return
// alone, so that the next one overwrites it.
void WriteProgress(std::string_view percent, int64_t words);

// The name line of a file, shown as `name`, and with `progress` its start-of-file
// progress text, which shows the slot the next word will take.
void WriteFileStart(std::string_view name, int64_t nextSlot, bool progress);

// With `progress`, the progress text of a file's end.
void WriteFileEnd(int64_t words, bool progress);

// The note that the table filled.
void WriteTableFull();

}  // namespace qlmr
