// The file walker: finds the files that match the input mask one per call, and
// passes over those that the exclusion mask names and the word list being written.
#include "input/file_walker.h"

#include <string>
#include <string_view>

#include "host/host.h"
#include "run/run_settings.h"

namespace qlmr {

ExclusionList exclusionList;

namespace {

FileSearchRecord mainSearch;       // the search of the input mask, one match per call
FileSearchRecord exclusionSearch;  // the search of the exclusion mask, run once

FileId outputFile;      // the existing file that the word list will replace, if any
bool outputIdentified;  // `outputFile` has been looked up

// A directory that exists but cannot be listed is reported, never taken for one
// without matches, and makes the run end with a failure status.
void ReportUnreadableDirectory(std::string_view mask) {
  const size_t slash = mask.rfind('/');
  std::string directory = ".";
  if (slash != std::string_view::npos) {
    // The root keeps its "/"; any other directory is shown without its last one.
    directory = std::string(mask.substr(0, slash == 0 ? 1 : slash));
  }
  ReportError("cannot read " + directory + ": " + HostErrorText());
  state.inputUnreadable = true;
}

// Collects the names that the exclusion mask matches, up to the first 49 found.
void BuildExclusionList() {
  exclusionList.exclusionCount = 0;
  // An empty mask matches nothing; searching it would only list the current
  // directory for no match.
  if (settings.excludeMask.empty()) return;
  if (!StartFileSearch(exclusionSearch, settings.excludeMask, kArchiveAttribute)) {
    ReportUnreadableDirectory(settings.excludeMask);
    return;
  }
  while (searchStatus == kSearchFound && exclusionList.exclusionCount < kMaxExcludedNames) {
    exclusionList.names[exclusionList.exclusionCount] = exclusionSearch.name;
    ++exclusionList.exclusionCount;
    ContinueFileSearch(exclusionSearch);
  }
}

bool IsExcludedName(const std::string& name) {
  for (int16_t entry = 0; entry < exclusionList.exclusionCount; ++entry) {
    if (exclusionList.names[entry] == name) return true;
  }
  return false;
}

// The run's own word list is no input: read, it would feed an earlier run's words
// and header into this one.
bool IsOutputFile(const FileId& id) {
  return outputFile.valid && id.valid && id.device == outputFile.device &&
         id.inode == outputFile.inode;
}

// Passes over the matches that are excluded, each with its message, also under -q.
void SkipExcludedNames() {
  while (searchStatus == kSearchFound &&
         (IsExcludedName(mainSearch.name) || IsOutputFile(mainSearch.id))) {
    ConsoleWrite("\r\n\r\n");
    ConsoleLine("Skipping " + mainSearch.name + " ...");
    ContinueFileSearch(mainSearch);
  }
}

// The first search of the input mask. A mask that matches no file at all gets a
// note, since the run then writes an empty word list.
void StartMainSearch() {
  if (!StartFileSearch(mainSearch, settings.inputMask, kArchiveAttribute)) {
    ReportUnreadableDirectory(settings.inputMask);
    return;
  }
  if (searchStatus != kSearchFound) {
    ReportError("note: no file matches " + settings.headerInputMask);
  }
}

}  // namespace

void NextInputFile() {
  // The exclusion search is complete before the main search begins.
  if (!state.exclusionBuilt) {
    BuildExclusionList();
    state.exclusionBuilt = true;
  }
  if (!outputIdentified) {
    IdentifyFile(settings.outputName, outputFile);
    outputIdentified = true;
  }

  if (state.firstSearch) {
    StartMainSearch();
    state.firstSearch = false;
  } else {
    ContinueFileSearch(mainSearch);
  }
  SkipExcludedNames();

  // The console shows the bare name; the file is opened in the mask's directory.
  state.inputName = mainSearch.name;
  state.inputPath = mainSearch.directory + mainSearch.name;
  if (searchStatus != kSearchFound) state.moreFiles = false;
}

void ResetFileWalker() {
  exclusionList = ExclusionList{};
  mainSearch = FileSearchRecord{};
  exclusionSearch = FileSearchRecord{};
  outputFile = FileId{};
  outputIdentified = false;
}

}  // namespace qlmr
