// The file walker: finds the files that match the input mask one per call, in the
// mask's directory and, under --recursive, in every directory below it, and passes
// over those that an exclusion names and the word list being written.
#include "input/file_walker.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/run_settings.h"
#include "host/host.h"

namespace qlmr {

ExclusionList exclusionList;

namespace {

// One directory of the walk. Its files are given out first, then its subdirectories
// are entered, each in ascending byte order. A level holds the names of its own
// directory only, so the walk's memory follows the depth of a tree, not its size.
struct WalkLevel {
  SearchDirectory directory;                // held open: its files are opened in it
  size_t pathLength = 0;                    // the length of `walkPath` at this level
  std::vector<FileMatch> files;             // its matches
  size_t nextFile = 0;                      // the match to give out next
  std::vector<std::string> subdirectories;  // under --recursive, the directories to enter
  size_t nextSubdirectory = 0;              // the subdirectory to enter next
  std::vector<size_t> exclusions;           // the exclusion patterns that apply here
};

// An exclusion as a test of each file found: its name pattern, which applies in the
// directory the exclusion names (and, under --recursive, in every directory below).
struct ExclusionPattern {
  std::string pattern;
  FileId directory;  // not valid when that directory does not exist
};

std::vector<WalkLevel> levels;  // the open directories, top first
// The deepest level's path below the mask's directory ("" or "a/b/"). One text for
// all levels, cut back on the way up: a path per level would cost the square of the
// depth.
std::string walkPath;
std::set<std::pair<uint64_t, uint64_t>> enteredDirectories;  // device and inode of each
std::vector<ExclusionPattern> exclusionPatterns;             // with --exclude or --recursive
std::string shownTop;  // the mask's directory as the header shows it: "" or ending in "/"
std::string pattern;   // the mask's name pattern
bool matchFound;       // some directory of the walk held a match
bool walkEnded;        // the last directory has been left
bool walkUnreadable;   // a directory of the walk could not be read: it may have held matches
FileId outputFile;     // the existing file that the word list will go into, if any

// With --exclude or --recursive every exclusion is a pattern test; without them the
// names the exclusion mask matched are listed once, at most 49 of them.
bool ExclusionsByPattern() { return settings.recursive || !settings.excludeMasks.empty(); }

// Through the last "/", "" when there is none.
std::string_view DirectoryPart(std::string_view mask) {
  const size_t slash = mask.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : mask.substr(0, slash + 1);
}

std::string_view NamePart(std::string_view mask) { return mask.substr(DirectoryPart(mask).size()); }

// A directory as messages name it: without its last "/" (the root keeps it), "." for
// the current one.
std::string ShownDirectory(std::string_view directory) {
  if (directory.empty()) return ".";
  if (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  return std::string(directory);
}

// A directory that exists but cannot be read is reported, never taken for one
// without matches, and makes the run end with a failure status.
void ReportUnreadableDirectory(std::string_view shown) {
  ReportError("cannot read " + ShownDirectory(shown) + ": " + HostErrorText());
  state.inputUnreadable = true;
}

// The masks are searched as given, so that ".." and links mean what they mean to
// the system; messages show the full paths, as the header does.
const std::string& GivenOr(const std::string& given, const std::string& full) {
  return given.empty() ? full : given;
}

// Collects the names that the exclusion mask matches, up to the first 49 found.
void BuildExclusionList() {
  exclusionList.exclusionCount = 0;
  // An empty mask matches nothing; searching it would only list the current
  // directory for no match.
  if (settings.excludeMask.empty()) return;
  const std::string& mask = GivenOr(settings.givenExcludeMask, settings.excludeMask);
  SearchDirectory directory;
  SearchStatus status = OpenSearchDirectory(std::string(DirectoryPart(mask)), directory);
  DirectoryListing listing;
  if (status == SearchStatus::kFound) {
    status = ListDirectory(directory, NamePart(mask), false, false, listing);
    CloseSearchDirectory(directory);
  }
  if (status == SearchStatus::kUnreadable) {
    ReportUnreadableDirectory(DirectoryPart(settings.excludeMask));
    return;
  }
  for (const FileMatch& match : listing.files) {
    if (exclusionList.exclusionCount == kMaxExcludedNames) break;
    exclusionList.names[exclusionList.exclusionCount++] = match.name;
  }
}

void AddExclusionPattern(std::string_view mask) {
  FileId directory;
  const std::string_view part = DirectoryPart(mask);
  IdentifyFile(part.empty() ? "." : std::string(part), directory);
  exclusionPatterns.push_back({std::string(NamePart(mask)), directory});
}

// The "^" mask first, then each --exclude mask in the order given.
void BuildExclusionPatterns() {
  if (!settings.excludeMask.empty()) {
    AddExclusionPattern(GivenOr(settings.givenExcludeMask, settings.excludeMask));
  }
  for (size_t index = 0; index < settings.excludeMasks.size(); ++index) {
    AddExclusionPattern(index < settings.givenExcludeMasks.size()
                            ? settings.givenExcludeMasks[index]
                            : settings.excludeMasks[index]);
  }
}

bool SameFile(const FileId& a, const FileId& b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}

// The exclusions that name `directory`, added to those that apply above it.
std::vector<size_t> ExclusionsIn(const FileId& directory, std::vector<size_t> inherited) {
  for (size_t index = 0; index < exclusionPatterns.size(); ++index) {
    if (SameFile(exclusionPatterns[index].directory, directory)) inherited.push_back(index);
  }
  return inherited;
}

// Lists `directory`, the directory `name` of the deepest level ("" for the top), and
// makes it the deepest level of the walk. Under --recursive a directory that the walk
// already entered (a bind mount can bring one back) is not listed again.
void EnterDirectory(SearchDirectory directory, const std::string& name,
                    std::vector<size_t> inherited) {
  if (settings.recursive &&
      !enteredDirectories.insert({directory.id.device, directory.id.inode}).second) {
    CloseSearchDirectory(directory);
    return;
  }
  WalkLevel level;
  DirectoryListing listing;
  // Only an existing word list needs each match's identity, which costs a stat.
  if (ListDirectory(directory, pattern, outputFile.valid, settings.recursive, listing) ==
      SearchStatus::kUnreadable) {
    ReportUnreadableDirectory(shownTop + walkPath + name);
    walkUnreadable = true;
    CloseSearchDirectory(directory);
    return;
  }
  if (!listing.files.empty()) matchFound = true;
  if (!name.empty()) walkPath += name + "/";
  level.directory = directory;
  level.pathLength = walkPath.size();
  level.files = std::move(listing.files);
  level.subdirectories = std::move(listing.subdirectories);
  level.exclusions = ExclusionsIn(directory.id, std::move(inherited));
  levels.push_back(std::move(level));
}

// The exclusions that name a directory above the mask's apply in the whole walk.
std::vector<size_t> ExclusionsAbove(const SearchDirectory& top) {
  std::vector<size_t> above;
  if (!settings.recursive || exclusionPatterns.empty()) return above;
  const std::vector<FileId> chain = DirectoryAndParents(top);
  for (size_t parent = 1; parent < chain.size(); ++parent) {
    above = ExclusionsIn(chain[parent], std::move(above));
  }
  return above;
}

// Opens and lists the mask's directory. Under --recursive a mask that names a
// directory stands for every file in it.
void StartWalk() {
  const std::string& given = GivenOr(settings.givenInputMask, settings.inputMask);
  std::string directoryPath(DirectoryPart(given));
  pattern = NamePart(given);
  shownTop = DirectoryPart(settings.inputMask);
  int64_t size = 0;
  if (settings.recursive && ExaminePath(given, size) == PathKind::kDirectory) {
    const auto withSlash = [](std::string path) {
      return path.empty() || path.back() == '/' ? path : path + "/";
    };
    directoryPath = withSlash(given);
    shownTop = withSlash(settings.inputMask);
    pattern = "*.*";
  }
  SearchDirectory top;
  const SearchStatus status = OpenSearchDirectory(directoryPath, top);
  if (status == SearchStatus::kUnreadable) {
    ReportUnreadableDirectory(shownTop);
    walkUnreadable = true;
  } else if (status == SearchStatus::kFound) {
    EnterDirectory(top, "", ExclusionsAbove(top));
  }
}

bool IsExcludedName(const std::string& name) {
  for (int16_t entry = 0; entry < exclusionList.exclusionCount; ++entry) {
    if (exclusionList.names[entry] == name) return true;
  }
  return false;
}

// The run's own word list is no input, wherever it lies: read, it would feed an
// earlier run's words and header into this one.
bool IsPassedOver(const WalkLevel& level, const FileMatch& match) {
  if (SameFile(match.id, outputFile)) return true;
  if (!ExclusionsByPattern()) return IsExcludedName(match.name);
  for (size_t index : level.exclusions) {
    if (NameMatchesPattern(match.name, exclusionPatterns[index].pattern)) return true;
  }
  return false;
}

// The console shows a file by its path below the mask's directory; messages name it
// by its full path; it is opened in the directory it was found in.
void TakeFile(const WalkLevel& level, const FileMatch& match) {
  state.inputName = walkPath + match.name;
  state.inputPath = shownTop + state.inputName;
  state.inputDirectory = level.directory.descriptor;
  state.inputEntry = match.name;
}

// Enters the next subdirectory of the deepest level; false when it has none left.
bool EnterNextSubdirectory() {
  WalkLevel& level = levels.back();
  while (level.nextSubdirectory < level.subdirectories.size()) {
    const std::string& name = level.subdirectories[level.nextSubdirectory++];
    if (name.front() == '.') continue;  // hidden directories are not entered
    SearchDirectory child;
    const SearchStatus status = OpenSubdirectory(level.directory, name, child);
    // A directory that went away or became a link since the listing is passed over.
    if (status == SearchStatus::kNone) continue;
    if (status == SearchStatus::kUnreadable) {
      ReportUnreadableDirectory(shownTop + walkPath + name);
      walkUnreadable = true;
      continue;
    }
    EnterDirectory(child, name, level.exclusions);
    return true;
  }
  return false;
}

// Gives out the next file of the walk that is not passed over; false at the end.
bool NextFile() {
  while (!levels.empty()) {
    WalkLevel& level = levels.back();
    while (level.nextFile < level.files.size()) {
      const FileMatch& match = level.files[level.nextFile++];
      if (!IsPassedOver(level, match)) {
        TakeFile(level, match);
        return true;
      }
      // Written also under -q.
      ConsoleWrite("\r\n\r\n");
      ConsoleLine("Skipping " + PrintableText(walkPath + match.name) + " ...");
    }
    // The file names are done with before the walk goes deeper.
    level.files = std::vector<FileMatch>();
    if (EnterNextSubdirectory()) continue;
    CloseSearchDirectory(levels.back().directory);
    levels.pop_back();
    if (!levels.empty()) walkPath.resize(levels.back().pathLength);
  }
  return false;
}

}  // namespace

void NextInputFile() {
  // Standard input is the one input file: no mask is searched.
  if (settings.readStandardInput) {
    state.moreFiles = state.firstSearch;
    state.firstSearch = false;
    state.inputName = std::string(1, '-');
    state.inputPath = state.inputName;
    return;
  }
  // The exclusions are complete before the main search begins.
  if (!state.exclusionBuilt) {
    if (ExclusionsByPattern()) {
      BuildExclusionPatterns();
    } else {
      BuildExclusionList();
    }
    state.exclusionBuilt = true;
  }
  if (state.firstSearch) {
    // A list on standard output is written into whatever file that is open on.
    if (settings.outputToStandardOutput) {
      IdentifyStandardOutput(outputFile);
    } else {
      IdentifyFile(settings.outputArgument, outputFile);
    }
    StartWalk();
    state.firstSearch = false;
  }
  if (NextFile()) return;
  state.moreFiles = false;
  // A walk that found no file at all gets a note, since the run then writes an empty
  // word list; files that were all passed over have their Skipping lines instead. A
  // directory that could not be read has had its failure reported: it may have held
  // matches.
  if (!walkEnded && !matchFound && !walkUnreadable) {
    ReportError("note: no file matches " + settings.headerInputMask);
  }
  walkEnded = true;
}

void ResetFileWalker() {
  for (WalkLevel& level : levels) CloseSearchDirectory(level.directory);
  levels.clear();
  walkPath.clear();
  enteredDirectories.clear();
  exclusionPatterns.clear();
  exclusionList = ExclusionList{};
  shownTop.clear();
  pattern.clear();
  matchFound = false;
  walkEnded = false;
  walkUnreadable = false;
  outputFile = FileId{};
}

}  // namespace qlmr
