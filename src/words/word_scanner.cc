// STUB
#include "words/word_scanner.h"
#include "run/run_settings.h"
namespace qlmr {
ScanState scan;
void ResetScanState() { scan = ScanState{}; }
void ScanFile() {}
void StartFileWords() {}
size_t ScanBytes(const uint8_t*, size_t length) { return length; }
void EndFileWords() {}
std::string ProgressPercent(int64_t, int64_t) { return "0.0"; }
}  // namespace qlmr
