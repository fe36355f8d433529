// A scan into the run's table under the current settings, for the unit tests and fuzz
// targets that hand the scanner blocks of their own: the rules, the scan's state and
// its figures, as one thread's scan of the input holds them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/run_settings.h"
#include "words/scan_rules.h"
#include "words/word_scanner.h"
#include "words/word_table.h"

namespace qlmr_model {

struct TableScan {
  qlmr::ScanRules rules{};
  qlmr::ScanState scan{};
  qlmr::ScanFigures figures{};
};

// Starts a scan of the current settings: its rules, an empty word, no figures.
inline void StartTableScan(TableScan& scanning) {
  scanning.rules = qlmr::MakeScanRules(qlmr::settings);
  qlmr::ResetScanState(scanning.scan);
  scanning.figures = {};
}

// Starts the next file of the scan, of `size` bytes.
inline void StartTableFile(TableScan& scanning, int64_t size) {
  qlmr::StartFileWords(scanning.scan);
  scanning.scan.fileBytesRead = 0;
  scanning.scan.fileSize = size;
}

inline qlmr::WordScan TargetOf(TableScan& scanning) {
  return {scanning.rules,
          scanning.scan,
          qlmr::table,
          scanning.figures,
          qlmr::settings.consoleProgress,
          qlmr::settings.checkDuplicates,
          nullptr};
}

inline size_t ScanTableBytes(TableScan& scanning, const uint8_t* bytes, size_t length) {
  qlmr::WordScan target = TargetOf(scanning);
  return qlmr::ScanBytes(target, bytes, length);
}

inline void EndTableFile(TableScan& scanning) {
  qlmr::WordScan target = TargetOf(scanning);
  qlmr::EndFileWords(target);
}

}  // namespace qlmr_model
