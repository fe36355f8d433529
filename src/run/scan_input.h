// The walk and the scan of the input: every file the walk finds, scanned into one
// table, by one thread or by several.
#pragma once

#include "common/run_settings.h"
#include "words/scan_result.h"

namespace qlmr {

// Walks and scans the input that `settings` name. With several threads where they
// cannot change a byte of the result, else (or when they give up) with one; each way
// starts a walk of its own. The console texts and messages of the scan have been
// written on return.
ScanResult ScanInput(const RunSettings& settings);

// Makes `result` the run's: its words the run's table, its figures and failures the
// run's state. `result` must be kept while the table is used.
void KeepScanResult(ScanResult& result);

// For the end of the process: leaves the memory `result` keeps to go with the process,
// which gives it back at once; given back block by block, it would only delay the end.
void KeepScanResultToExit(ScanResult& result);

}  // namespace qlmr
