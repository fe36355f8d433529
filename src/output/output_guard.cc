// The guard on what the output would replace: the existing file at the output name
// must be empty or a list that qlmr wrote, unless --force, and it is checked twice.
#include "output/output_guard.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"
#include "host/host.h"
#include "output/header_footer.h"
#include "output/word_list_writer.h"

namespace qlmr {
namespace {

// The blocks in which an existing plain list is read for the check.
constexpr size_t kListCheckBlockSize = 64 * 1024;

// True when the existing output may be replaced by what it holds: a word list. A file
// that cannot be read is not shown to be a word list, so it is kept too.
bool IsReplaceableList() {
  std::string start;
  if (ReadFileStart(settings.outputArgument, kWordListStartSize, start) && IsWordList(start)) {
    return true;
  }
  if (!settings.plainList) return false;
  // Read in blocks: the file may be of any size, and the first bytes that cannot
  // belong to a plain list end the reading.
  InputFile file;
  if (!OpenInputFile(file, settings.outputArgument)) return false;
  std::vector<uint8_t> block(kListCheckBlockSize);
  PlainListCheck check{};
  size_t got = 0;
  bool read = true;
  while (!check.failed && (read = ReadInputBlock(file, block.data(), block.size(), got)) &&
         got > 0) {
    CheckPlainListBytes(check, std::string_view(reinterpret_cast<const char*>(block.data()), got));
  }
  CloseInputFile(file);
  return read && PlainListHolds(check);
}

// How often a target that keeps changing under the rename is checked again before the
// run gives up on it.
constexpr int kPlaceAttempts = 3;

// Why the output may not be written, as the text after its name; empty when it may.
// Links are followed as the writer follows them, so what is checked is what would be
// written. `checked` is the file the check saw there.
std::string OutputRefusal(TargetStamp& checked) {
  checked = TargetStamp{};
  if (settings.outputToStandardOutput) return {};
  const OutputTarget target = ExamineOutputTarget(settings.outputArgument);
  checked = target.stamp;
  if (target.foreignInSharedDirectory) {
    return " is owned by another user in a shared directory; not written";
  }
  if (target.kind == OutputKind::kBlockDevice) return " is a block device; not written";
  if (target.kind != OutputKind::kRegular) return {};
  if (target.size != 0 && !settings.forceReplace && !IsReplaceableList()) {
    // The hint to --force is for the new command lines; the old ones keep their message.
    return std::string(
               " exists and is not a word list; not replaced (quote the mask so that the "
               "shell does not expand it") +
           (settings.linuxCommandLine ? ", or give --force)" : ")");
  }
  if (target.readOnly && !settings.forceReplace) return " is read-only; not replaced";
  return {};
}

}  // namespace

void CheckOutputName() {
  TargetStamp checked;
  const std::string refusal = OutputRefusal(checked);
  if (refusal.empty()) return;
  ReportError(settings.outputName + refusal);
  state.outputRefused = true;
}

PlaceResult PlaceOutputIfStillReplaceable() {
  // A list written in place has already taken the place it was given.
  if (OutputWrittenInPlace()) return PlaceCheckedOutputFile(TargetStamp{});
  for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
    TargetStamp checked;
    if (!OutputRefusal(checked).empty()) break;
    // The host replaces only the file just checked; another one that took its place
    // since then is checked in its turn.
    const PlaceResult placed = PlaceCheckedOutputFile(checked);
    if (placed != PlaceResult::kTargetChanged) return placed;
  }
  DiscardOutputFile();
  ReportError(settings.outputName + " changed during the run; not replaced");
  return PlaceResult::kTargetChanged;
}

}  // namespace qlmr
