// qlmr: builds one sorted word list from the files that match a mask. The run is a
// fixed sequence of phases over the shared records; this is that sequence.
#include <new>

#include "common/run_settings.h"
#include "host/host.h"
#include "output/list_merge.h"
#include "output/output_guard.h"
#include "output/word_list_writer.h"
#include "run/command_line.h"
#include "run/help_screen.h"
#include "run/run_driver.h"
#include "run/scan_input.h"

using namespace qlmr;

namespace {

int Run() {
  StartRun();

  ParseCommandLine();
  if (RunEndsAfterParse()) return static_cast<int>(RunExitStatus());
  StartConsole();
  if (state.helpAsked) {
    ShowHelp();
    return static_cast<int>(RunExitStatus());
  }
  CheckOutputName();
  CheckStandardStreams();
  if (state.outputRefused) return static_cast<int>(RunExitStatus());

  // Kept while the table is used: the table may refer to its words.
  ScanResult scanned;
  if (settings.mergeLists) {
    OpenWordLists();
  } else {
    scanned = ScanInput(settings);
    KeepScanResult(scanned);
  }

  if (table.outOfMemory) return static_cast<int>(EndRunOutOfMemory());
  // No input file at all on the Linux command line: no list, an existing one kept.
  if (state.noInputFile) return static_cast<int>(EndRunWithoutInput());
  WriteWordList();
  CompleteRun();
  KeepScanResultToExit(scanned);
  return static_cast<int>(RunExitStatus());
}

}  // namespace

int main(int argc, char** argv) {
  // Memory that runs out, wherever it runs out, ends the run with a report and no
  // list, never with an abort.
  try {
    if (!PrepareProcess(argc, argv)) return static_cast<int>(EndRunOutOfMemory());
    return Run();
  } catch (const std::bad_alloc&) {
    return static_cast<int>(EndRunOutOfMemory());
  }
}
