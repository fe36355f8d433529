// The start and the end of a run: what the driver does around the phases.
#pragma once

namespace qlmr {

// How a run ended, and the exit status that says so.
enum class ExitStatus {
  kComplete = 0,            // a complete run, or the help screen
  kInputUnreadable = 1,     // the word list was written, but some input was not read
  kWordListNotWritten = 2,  // the list was not written (a refusal or usage error too)
};

// Gives the records, the word table, the runs on disk and the console their start
// values, so that every run, and every test, begins from a clean state.
void ResetAll();

// Start values and the start time.
void StartRun();

// True when the parse was the whole run: a usage error, --help or --version.
bool RunEndsAfterParse();

// 21 empty lines and the banner. On the Linux command line nothing, and no console
// text at all from then on (but the help screen, when asked for).
void StartConsole();

// "Process complete." and the bell, unless the word list could not be written.
void CompleteRun();

// A list for standard output, or --stdin, where that descriptor was closed when the
// process started: reported as a failure of that stream, and the run ends with no list.
void CheckStandardStreams();

// Ends a run that ran out of memory: a list being written is removed, one line says
// so, and an existing list stays as it was.
ExitStatus EndRunOutOfMemory();

// Ends a run whose walk found no input file: the progress line goes, and the exit
// status says that no list was written.
ExitStatus EndRunWithoutInput();

// The exit status that the shared records call for.
ExitStatus RunExitStatus();

}  // namespace qlmr
