// Scanning the input files with several threads: the files, and large files in pieces
// cut at delimiters, are shared among threads; the words go into shared tables that
// the threads fill between rounds of the scan, and the tables are then sorted and
// merged into the run's table. Everything the run writes is byte for byte what one
// thread would write.
#pragma once

namespace qlmr {

// True when the settings let several threads give exactly the bytes of one: more
// than one job, sorted output, no repeat limit (its count runs on across words and
// files), input from files, and no progress texts on the console.
bool ParallelScanPossible();

// Walks and scans every input file as the run's file loop does, with
// `settings.jobs` threads. True when the scan is done: the table then holds the
// words in byte order, each once, and `state` the figures of the scan. False when
// the run must take the one-thread way instead (the settings ask for it, a thread
// could not be started, the table would fill, memory ran out, a file could not be
// read as it was at its opening): nothing of the attempt has been written then, and
// the walk, the scanner, the table and the figures are back at their start.
bool ScanInParallel();

// Gives back the tables of a parallel scan, whose words the run's table refers to
// after one.
void ResetParallelScan();

}  // namespace qlmr
