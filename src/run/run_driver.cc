// The start and the end of a run.
#include "run/run_driver.h"

#include <string>

#include "common/run_settings.h"
#include "host/host.h"
#include "run/progress_line.h"
#include "words/word_runs.h"
#include "words/word_table.h"

namespace qlmr {

void ResetAll() {
  ResetRun();
  ResetWordTable(table);
  ResetWordRuns();
  // A new process starts with a working console; a test that made a console write
  // fail gets it back here.
  ResetConsole();
}

void StartRun() {
  ResetAll();
  const ClockReading now = ReadClock();
  state.startTime = {now.hour, now.minute, now.second};
}

bool RunEndsAfterParse() { return state.usageError || state.usageShown; }

void StartConsole() {
  // Standard output carries the list, or nothing: the Linux command line writes no
  // console text. The help screen that a letter asks for is the one exception, unless
  // the list was to go there.
  if (settings.linuxCommandLine) {
    if (!state.helpAsked || settings.outputToStandardOutput) SilenceConsole();
    return;
  }
  // Scrolls whatever the terminal showed out of sight before the banner.
  std::string emptyLines;
  for (int line = 0; line < 21; ++line) emptyLines += "\r\n";
  ConsoleWrite(emptyLines);
  ConsoleLine(kBanner);
}

void CompleteRun() {
  // A word list that could not be written is no complete run: the failure is the
  // last thing the user sees.
  if (state.wordListNotWritten) {
    ClearStatusLine();
    return;
  }
  if (settings.progressLine) WriteProgressSummary(state.wordsWritten, state.bytesProcessed);
  ConsoleLine("Process complete.");
  if (!settings.quiet) ConsoleWrite("\a");
}

ExitStatus RunExitStatus() {
  if (state.helpAsked || state.usageShown) return ExitStatus::kComplete;
  if (state.usageError || state.outputRefused || state.wordListNotWritten || state.noInputFile)
    return ExitStatus::kWordListNotWritten;
  // A list cut short by a full table is no complete run either.
  if (state.inputUnreadable || state.wordTableFull) return ExitStatus::kInputUnreadable;
  return ExitStatus::kComplete;
}

void CheckStandardStreams() {
  if (state.outputRefused) return;
  if (settings.outputToStandardOutput && !StandardOutputWasOpen()) {
    ReportError("cannot write standard output: " + HostErrorText());
    state.outputRefused = true;
  } else if (settings.readStandardInput && !StandardInputWasOpen()) {
    ReportError("cannot read standard input: " + HostErrorText());
    state.outputRefused = true;
  }
}

ExitStatus EndRunWithoutInput() {
  ClearStatusLine();
  return RunExitStatus();
}

ExitStatus EndRunOutOfMemory() {
  StopProgressLine();
  DiscardOutputFile();
  // Whatever a part of the run held back for later will not be shown: the one line
  // below is the whole report.
  StopHoldingOutput();
  ReportOutOfMemory("the word list was not written");
  state.wordListNotWritten = true;
  return ExitStatus::kWordListNotWritten;
}

}  // namespace qlmr
