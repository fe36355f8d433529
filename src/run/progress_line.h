// The progress line of the Linux command line: on a terminal's standard error, how far
// the scan has come, redrawn at most 10 times a second by a thread of its own while
// the scan runs in others, and at the end one summary line in its place.
#pragma once

#include <cstdint>
#include <string>

#include "words/word_scanner.h"

namespace qlmr {

// Starts drawing `progress`, which must outlive the drawing, as the status line of
// standard error: files, bytes (and their share of what the walk has found), words
// and the rate. The first line comes a tenth of a second in, so a short run shows none.
void StartProgressLine(const ScanProgress& progress);

// Stops the drawing and waits for it; the line last drawn stays until the summary or
// a message takes its place. Nothing to do when no drawing runs.
void StopProgressLine();

// The summary in place of the progress line, one line: "qlmr: 1,180,129 words from
// 8,012 files, 216 MB in 0.41 s", the time counted from StartProgressLine.
void WriteProgressSummary(int64_t words, int64_t bytes);

// The texts of the line, for the tests.
std::string GroupedNumber(int64_t number);  // 1180129 as "1,180,129"
std::string ByteSize(int64_t bytes);        // "512 B", "56.1 MB", "216 MB"
std::string ProgressText(int64_t files, int64_t bytesRead, int64_t bytesFound, int64_t words,
                         int64_t elapsedNanoseconds);

}  // namespace qlmr
