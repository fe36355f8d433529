// STUB: a walker that finds no file.
#include "input/file_walker.h"
#include "run/run_settings.h"
namespace qlmr {
ExclusionList exclusionList;
void NextInputFile() { state.moreFiles = false; }
void ResetFileWalker() { exclusionList = ExclusionList{}; }
}  // namespace qlmr
