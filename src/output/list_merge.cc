// --merge: each input file found by the walk is opened and handed to the merge of the
// writer as a word list, so that lists made apart (on many machines, of parts of the
// files) join into the list that all the files give.
#include "output/list_merge.h"

#include <string>

#include "common/run_settings.h"
#include "host/host.h"
#include "input/file_walker.h"
#include "output/header_footer.h"
#include "words/scan_console.h"
#include "words/word_runs.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

// The first bytes of `file`, as many as tell whether it begins as the writer begins a
// list with a header (fewer where it ends first); read in order, so that standard
// input is read once too.
bool ReadListStart(InputFile& file, std::string& start) {
  start.assign(kWordListStartSize, '\0');
  size_t filled = 0;
  while (filled < start.size()) {
    size_t got = 0;
    if (!ReadInputBlock(file, reinterpret_cast<uint8_t*>(start.data()) + filled,
                        start.size() - filled, got)) {
      return false;
    }
    if (got == 0) break;
    filled += got;
  }
  start.resize(filled);
  return true;
}

void OpenWordList(const FoundFile& found) {
  WriteFileStart(found.name, table.nextIndex, settings.consoleProgress);
  InputFile file;
  const bool opened = settings.readStandardInput
                          ? OpenStandardInput(file)
                          : OpenInputFileAt(file, found.directory, found.entry);
  std::string start;
  if (!opened || !ReadListStart(file, start)) {
    ReportError("cannot read " + found.path + ": " + HostErrorText());
    state.inputUnreadable = true;
    CloseInputFile(file);
    return;
  }
  // Standard input, or a file that reports no size, counts its bytes as it is read.
  state.bytesProcessed += file.readToEnd ? static_cast<int64_t>(start.size()) : file.size;
  AddWordList(file, found.path, IsWordList(start), start);
}

}  // namespace

void OpenWordLists() {
  FileWalk walk = StartWalk(settings);
  while (NextInputFile(walk)) OpenWordList(walk.file);
  EndWalk(walk);
  state.inputUnreadable |= walk.unreadable;
}

}  // namespace qlmr
