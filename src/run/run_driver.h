// The start and the end of a run: what the driver does around the phases.
#pragma once

namespace qlmr {

// How a run ended, and the exit status that says so.
enum class ExitStatus {
  kComplete = 0,            // a complete run, or the help screen
  kInputUnreadable = 1,     // the word list was written, but some input was not read
  kWordListNotWritten = 2,  // the word list was not written (or would replace a file)
};

// Gives the records, the word table, the scanner, the walker and the console their
// start values, so that every run, and every test, begins from a clean state.
void ResetAll();

// Start values, the start time, 21 empty lines and the banner.
void StartRun();

// "Process complete." and the bell, unless the word list could not be written.
void CompleteRun();

// The exit status that the shared records call for.
ExitStatus RunExitStatus();

}  // namespace qlmr
