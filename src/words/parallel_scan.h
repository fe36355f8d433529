// Scanning the input files with several threads: the files, and large files in pieces
// cut at delimiters, are shared among threads; each thread owns a part of the words and
// stores those handed to it between rounds of the scan, and at the end the threads sort
// the words of all tables, a key range each, into the scan's table. Everything the run
// writes is byte for byte what one thread would write.
#pragma once

#include <cstdint>
#include <memory>

#include "common/run_settings.h"
#include "host/host.h"
#include "words/scan_result.h"

namespace qlmr {

// A file larger than this is cut into pieces of about this size, so that one large
// file keeps every thread busy and the last piece of a round holds the others up
// little.
inline constexpr int64_t kPieceSize = int64_t{256} << 10;

struct ParallelWork;

// One attempt at a scan with several threads: the threads, their tables and the files
// handed to them. Dropping the value (and every result that keeps its tables) gives
// back all of it.
struct ParallelScan {
  std::shared_ptr<ParallelWork> work;
};

// True when the settings let several threads give exactly the bytes of one: more
// than one job, sorted output, no repeat limit (its count runs on across words and
// files), input from files, and no progress texts on the console.
bool ParallelScanPossible(const RunSettings& settings);

// Starts `settings.jobs` threads that wait for files, which count their bytes and
// the words of the scan in `progress` (none when null). False when they could not all
// be started (or memory ran out): nothing is left running then.
bool StartParallelScan(ParallelScan& scan, const RunSettings& settings,
                       ScanProgress* progress = nullptr);

// Hands an opened file to the threads, which read it and close it; waits while many
// files are open. False when the attempt has been given up: the file is closed then,
// and the walk need not go on.
bool ScanFileInParallel(ParallelScan& scan, InputFile& file);

// Gives the attempt up from outside the threads (memory ran out in the walk).
void GiveUpParallelScan(ParallelScan& scan);

// After the last file: waits for the threads to end, which leave their words in
// `result`, in byte order, each once, with the figures of the scan. False when the
// one-thread way must be taken instead (a thread could not go on, the table would
// fill, memory ran out, a file could not be read as it was at its opening); `result`
// is then left as it was, and nothing of the attempt has been written.
bool EndParallelScan(ParallelScan& scan, ScanResult& result);

}  // namespace qlmr
