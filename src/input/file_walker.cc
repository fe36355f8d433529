// The file walker: finds the files that match the input mask one per call, in the
// mask's directory and, under --recursive, in every directory below it, and passes
// over those that an exclusion names and the word list being written.
#include "input/file_walker.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/run_settings.h"
#include "host/host.h"

namespace qlmr {

namespace {

// With --exclude or --recursive every exclusion is a pattern test; without them the
// names the exclusion mask matched are listed once, at most 49 of them.
bool ExclusionsByPattern(const FileWalk& walk) {
  const RunSettings& settings = *walk.settings;
  return settings.recursive || settings.exclusions.size() > (settings.caretExclusion ? 1u : 0u);
}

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
void ReportUnreadableDirectory(FileWalk& walk, std::string_view shown) {
  ReportError("cannot read " + ShownDirectory(shown) + ": " + HostErrorText());
  walk.unreadable = true;
  if (HostFailureWasForWantOfResources()) walk.wantOfResources = true;
}

// Collects the names that the exclusion mask matches, up to the first 49 found.
void BuildExclusionList(FileWalk& walk) {
  const RunSettings& settings = *walk.settings;
  ExclusionList& list = walk.exclusionList;
  list.exclusionCount = 0;
  if (!settings.caretExclusion) return;
  // Searched as given, so that ".." and links mean what they mean to the system;
  // messages show the full path, as the header does.
  const std::string& mask = settings.exclusions.front().given;
  SearchDirectory directory;
  SearchStatus status = OpenSearchDirectory(std::string(DirectoryPart(mask)), directory);
  DirectoryListing listing;
  if (status == SearchStatus::kFound) {
    status = ListDirectory(directory, NamePart(mask), false, false, listing);
    CloseSearchDirectory(directory);
  }
  if (status == SearchStatus::kUnreadable) {
    ReportUnreadableDirectory(walk, DirectoryPart(settings.exclusions.front().full));
    return;
  }
  for (const FileMatch& match : listing.files) {
    if (list.exclusionCount == kMaxExcludedNames) break;
    list.names[list.exclusionCount++] = match.name;
  }
}

// The "^" mask names its directory even without "/": the current one. An option's
// pattern without "/" stands for a name in every directory, as grep and tar read it.
void AddExclusionPattern(FileWalk& walk, std::string_view mask, std::string option,
                         bool ofDirectories) {
  ExclusionPattern exclusion;
  exclusion.everywhere = !option.empty() && mask.find('/') == std::string_view::npos;
  exclusion.ofDirectories = ofDirectories;
  exclusion.option = std::move(option);
  exclusion.pattern = NamePart(mask);
  if (!exclusion.everywhere) {
    const std::string_view part = DirectoryPart(mask);
    IdentifyFile(part.empty() ? "." : std::string(part), exclusion.directory);
  }
  walk.exclusionPatterns.push_back(std::move(exclusion));
}

// The "^" mask first, then each --exclude mask in the order given.
void BuildExclusionPatterns(FileWalk& walk) {
  const RunSettings& settings = *walk.settings;
  for (size_t index = 0; index < settings.exclusions.size(); ++index) {
    const std::string& given = settings.exclusions[index].given;
    const bool caret = index == 0 && settings.caretExclusion;
    AddExclusionPattern(walk, given, caret ? "" : "--exclude=" + given, false);
  }
  for (const Mask& mask : settings.excludedDirectories) {
    AddExclusionPattern(walk, mask.given, "--exclude-dir=" + mask.given, true);
  }
}

bool SameFile(const FileId& a, const FileId& b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}

// The exclusions that name `directory`, added to those that apply above it.
std::vector<size_t> ExclusionsIn(const FileWalk& walk, const FileId& directory,
                                 std::vector<size_t> inherited) {
  for (size_t index = 0; index < walk.exclusionPatterns.size(); ++index) {
    if (SameFile(walk.exclusionPatterns[index].directory, directory)) inherited.push_back(index);
  }
  return inherited;
}

// Lists `directory`, the directory `name` of the deepest level ("" for the top), and
// makes it the deepest level of the walk. Under --recursive a directory that the walk
// already entered (a bind mount can bring one back) is not listed again.
void EnterDirectory(FileWalk& walk, SearchDirectory directory, const std::string& name,
                    std::vector<size_t> inherited) {
  const RunSettings& settings = *walk.settings;
  const bool recursive = settings.recursive;
  if (recursive &&
      !walk.enteredDirectories.insert({directory.id.device, directory.id.inode}).second) {
    CloseSearchDirectory(directory);
    return;
  }
  WalkLevel level;
  DirectoryListing listing;
  // Only an existing word list and the progress line need each match's identity and
  // size, which cost a stat. Below the top, links are followed only under --follow.
  const bool top = walk.levels.empty();
  const LinkRule links = settings.followLinks ? LinkRule::kAll
                         : top                ? LinkRule::kFileLinks
                                              : LinkRule::kNone;
  if (ListDirectory(directory, walk.pattern, walk.outputFile.valid || settings.progressLine,
                    recursive, listing, links) == SearchStatus::kUnreadable) {
    ReportUnreadableDirectory(walk, walk.shownTop + walk.walkPath + name);
    walk.walkUnreadable = true;
    CloseSearchDirectory(directory);
    return;
  }
  if (!listing.files.empty()) walk.matchFound = true;
  for (const FileMatch& match : listing.files) walk.bytesFound += match.size;
  if (!name.empty()) walk.walkPath += name + "/";
  level.directory = directory;
  level.pathLength = walk.walkPath.size();
  level.files = std::move(listing.files);
  level.subdirectories = std::move(listing.subdirectories);
  level.exclusions = ExclusionsIn(walk, directory.id, std::move(inherited));
  walk.levels.push_back(std::move(level));
}

// The exclusions that name a directory above the mask's apply in the whole walk.
std::vector<size_t> ExclusionsAbove(const FileWalk& walk, const SearchDirectory& top) {
  std::vector<size_t> above;
  for (size_t index = 0; index < walk.exclusionPatterns.size(); ++index) {
    if (walk.exclusionPatterns[index].everywhere) above.push_back(index);
  }
  if (!walk.settings->recursive || walk.exclusionPatterns.empty()) return above;
  const std::vector<FileId> chain = DirectoryAndParents(top);
  for (size_t parent = 1; parent < chain.size(); ++parent) {
    above = ExclusionsIn(walk, chain[parent], std::move(above));
  }
  return above;
}

// Opens and lists the mask's directory. Under --recursive a mask that names a
// directory stands for every file in it.
void OpenTopDirectory(FileWalk& walk) {
  const RunSettings& settings = *walk.settings;
  const std::string& given = settings.inputMask.given;
  std::string directoryPath(DirectoryPart(given));
  walk.pattern = NamePart(given);
  walk.shownTop = DirectoryPart(settings.inputMask.full);
  int64_t size = 0;
  // On the Linux command line a directory stands for its files with or without
  // --recursive.
  if ((settings.recursive || settings.linuxCommandLine) &&
      ExaminePath(given, size) == PathKind::kDirectory) {
    const auto withSlash = [](std::string path) {
      return path.empty() || path.back() == '/' ? path : path + "/";
    };
    directoryPath = withSlash(given);
    walk.shownTop = withSlash(settings.inputMask.full);
    walk.pattern = "*.*";
  }
  SearchDirectory top;
  const SearchStatus status = OpenSearchDirectory(directoryPath, top);
  if (status == SearchStatus::kUnreadable) {
    ReportUnreadableDirectory(walk, walk.shownTop);
    walk.walkUnreadable = true;
  } else if (status == SearchStatus::kFound) {
    EnterDirectory(walk, top, "", ExclusionsAbove(walk, top));
  }
}

// True when one of `exclusions` of files (or of directories) matches `name`; each
// that does is marked as having matched.
bool MatchesExclusion(FileWalk& walk, const std::vector<size_t>& exclusions,
                      const std::string& name, bool directory) {
  bool matched = false;
  for (size_t index : exclusions) {
    ExclusionPattern& exclusion = walk.exclusionPatterns[index];
    if (exclusion.ofDirectories != directory || !NameMatchesPattern(name, exclusion.pattern)) {
      continue;
    }
    exclusion.matched = true;
    matched = true;
  }
  return matched;
}

bool IsExcludedName(const ExclusionList& list, const std::string& name) {
  for (int16_t entry = 0; entry < list.exclusionCount; ++entry) {
    if (list.names[entry] == name) return true;
  }
  return false;
}

// The run's own word list is no input, wherever it lies: read, it would feed an
// earlier run's words and header into this one.
bool IsPassedOver(FileWalk& walk, const WalkLevel& level, const FileMatch& match) {
  if (SameFile(match.id, walk.outputFile)) return true;
  if (!ExclusionsByPattern(walk)) return IsExcludedName(walk.exclusionList, match.name);
  return MatchesExclusion(walk, level.exclusions, match.name, false);
}

// The console shows a file by its path below the mask's directory; messages name it
// by its full path; it is opened in the directory it was found in.
void TakeFile(FileWalk& walk, const WalkLevel& level, const FileMatch& match) {
  walk.file.name = walk.walkPath + match.name;
  walk.file.path = walk.shownTop + walk.file.name;
  walk.file.directory = level.directory.descriptor;
  walk.file.entry = match.name;
}

// Enters the next subdirectory of the deepest level; false when it has none left.
bool EnterNextSubdirectory(FileWalk& walk) {
  WalkLevel& level = walk.levels.back();
  while (level.nextSubdirectory < level.subdirectories.size()) {
    const std::string name = level.subdirectories[level.nextSubdirectory++];
    if (name.front() == '.') continue;  // hidden directories are not entered
    if (MatchesExclusion(walk, level.exclusions, name, true)) continue;
    SearchDirectory child;
    const SearchStatus status =
        OpenSubdirectory(level.directory, name, child, walk.settings->followLinks);
    // A directory that went away or became a link since the listing is passed over.
    if (status == SearchStatus::kNone) continue;
    if (status == SearchStatus::kUnreadable) {
      ReportUnreadableDirectory(walk, walk.shownTop + walk.walkPath + name);
      walk.walkUnreadable = true;
      continue;
    }
    // Entering may move the levels: the inherited exclusions are copied first.
    std::vector<size_t> inherited = level.exclusions;
    EnterDirectory(walk, child, name, std::move(inherited));
    return true;
  }
  return false;
}

// Gives out the next file of the walk that is not passed over; false at the end.
bool NextFile(FileWalk& walk) {
  while (!walk.levels.empty()) {
    WalkLevel& level = walk.levels.back();
    while (level.nextFile < level.files.size()) {
      const FileMatch& match = level.files[level.nextFile++];
      if (!IsPassedOver(walk, level, match)) {
        TakeFile(walk, level, match);
        return true;
      }
      walk.bytesFound -= match.size;
      // Written also under -q.
      ConsoleWrite("\r\n\r\n");
      ConsoleLine("Skipping " + PrintableText(walk.walkPath + match.name) + " ...");
    }
    // The file names are done with before the walk goes deeper.
    level.files = std::vector<FileMatch>();
    if (EnterNextSubdirectory(walk)) continue;
    CloseSearchDirectory(walk.levels.back().directory);
    walk.levels.pop_back();
    if (!walk.levels.empty()) walk.walkPath.resize(walk.levels.back().pathLength);
  }
  return false;
}

// --files-from: the names in the file, one a line or each ending in a NUL byte under
// --null; empty ones are passed over. With the progress line their sizes are taken
// at once, so that its share is of every file named.
void ReadNamesFrom(FileWalk& walk) {
  const RunSettings& settings = *walk.settings;
  std::string bytes;
  const bool read = settings.filesFrom == "-" ? ReadEntireStandardInput(bytes)
                                              : ReadEntireFile(settings.filesFrom, bytes);
  if (!read) {
    ReportError("cannot read " + settings.filesFrom + ": " + HostErrorText());
    walk.unreadable = walk.walkUnreadable = true;
    return;
  }
  const char end = settings.nullSeparated ? '\0' : '\n';
  for (size_t start = 0; start < bytes.size();) {
    size_t stop = bytes.find(end, start);
    if (stop == std::string::npos) stop = bytes.size();
    if (stop > start) walk.namesFrom.push_back(bytes.substr(start, stop - start));
    start = stop + 1;
  }
  if (!settings.progressLine) return;
  for (const std::string& name : walk.namesFrom) {
    int64_t size = 0;
    if (ExaminePath(name, size) == PathKind::kRegular) walk.bytesFound += size;
  }
}

// A named file that an exclusion leaves out: one without "/" by the file's name, or
// by the name of a directory on its path (--exclude-dir); one with "/" by the
// directory it names.
bool IsNameExcluded(FileWalk& walk, const std::string& name) {
  const std::string_view directories = DirectoryPart(name);
  FileId directory;
  if (!directories.empty() || !walk.exclusionPatterns.empty()) {
    IdentifyFile(directories.empty() ? "." : std::string(directories), directory);
  }
  bool excluded = false;
  for (ExclusionPattern& exclusion : walk.exclusionPatterns) {
    bool matched = false;
    if (!exclusion.everywhere) {
      matched = !exclusion.ofDirectories && SameFile(exclusion.directory, directory) &&
                NameMatchesPattern(NamePart(name), exclusion.pattern);
    } else if (!exclusion.ofDirectories) {
      matched = NameMatchesPattern(NamePart(name), exclusion.pattern);
    } else {
      for (size_t start = 0; start < directories.size() && !matched;) {
        const size_t slash = directories.find('/', start);
        matched = NameMatchesPattern(directories.substr(start, slash - start), exclusion.pattern);
        start = slash + 1;
      }
    }
    exclusion.matched |= matched;
    excluded |= matched;
  }
  return excluded;
}

// The next name of --files-from that is a file to read. Directories are passed over,
// since find names them among the files; so are the word list and excluded names.
bool NextNameFrom(FileWalk& walk) {
  while (walk.nextName < walk.namesFrom.size()) {
    const std::string& name = walk.namesFrom[walk.nextName++];
    int64_t size = 0;
    if (ExaminePath(name, size) == PathKind::kDirectory) continue;
    FileId id;
    if (walk.outputFile.valid && IdentifyFile(name, id) && SameFile(id, walk.outputFile)) continue;
    if (IsNameExcluded(walk, name)) {
      walk.bytesFound -= walk.settings->progressLine ? size : 0;
      continue;
    }
    walk.matchFound = true;
    walk.file = FoundFile{name, name, kCurrentDirectory, name};
    return true;
  }
  return false;
}

// What the end of a whole walk says: a mask that matched nothing (on the Linux command
// line a failure, on the classic one a note, since an empty list is then written),
// and each exclusion of an option that left nothing out.
void ReportWalkEnd(const FileWalk& walk) {
  const RunSettings& settings = *walk.settings;
  const std::string& mask = settings.inputMask.full;
  if (!settings.filesFrom.empty()) {
    if (walk.filesGiven == 0 && !walk.walkUnreadable) {
      ReportError(settings.filesFrom + " names no file to read");
    }
  } else if (!walk.matchFound && !walk.walkUnreadable) {
    ReportError((settings.linuxCommandLine ? "no file matches " : "note: no file matches ") + mask);
    return;
  }
  for (const ExclusionPattern& exclusion : walk.exclusionPatterns) {
    if (exclusion.option.empty() || exclusion.matched) continue;
    ReportError("note: " + exclusion.option + " matched no " +
                (exclusion.ofDirectories ? "directory" : "file"));
  }
  if (settings.filesFrom.empty() && settings.linuxCommandLine && walk.filesGiven == 0 &&
      !walk.walkUnreadable) {
    ReportError("every file that matches " + mask + " is left out");
  }
}

}  // namespace

bool FoundNoInput(const FileWalk& walk) {
  return walk.settings != nullptr && walk.settings->linuxCommandLine && walk.walkEnded &&
         walk.filesGiven == 0;
}

FileWalk StartWalk(const RunSettings& settings) {
  FileWalk walk;
  walk.settings = &settings;
  // Standard input is the one input file: no mask is searched.
  if (settings.readStandardInput) return walk;
  // The exclusions are complete before the main search begins.
  if (ExclusionsByPattern(walk)) {
    BuildExclusionPatterns(walk);
  } else {
    BuildExclusionList(walk);
  }
  // A list on standard output is written into whatever file that is open on.
  if (settings.outputToStandardOutput) {
    IdentifyStandardOutput(walk.outputFile);
  } else {
    IdentifyFile(settings.outputArgument, walk.outputFile);
  }
  if (settings.filesFrom.empty()) {
    OpenTopDirectory(walk);
  } else {
    ReadNamesFrom(walk);
  }
  return walk;
}

bool NextInputFile(FileWalk& walk) {
  if (walk.settings->readStandardInput) {
    if (walk.standardInputTaken) return false;
    walk.standardInputTaken = true;
    ++walk.filesGiven;
    walk.file = FoundFile{"-", "-", kCurrentDirectory, "-"};
    return true;
  }
  if (walk.settings->filesFrom.empty() ? NextFile(walk) : NextNameFrom(walk)) {
    ++walk.filesGiven;
    return true;
  }
  // A directory that could not be read has had its failure reported: it may have held
  // matches. Files that were all passed over have their Skipping lines.
  if (!walk.walkEnded) ReportWalkEnd(walk);
  walk.walkEnded = true;
  return false;
}

void EndWalk(FileWalk& walk) {
  for (WalkLevel& level : walk.levels) CloseSearchDirectory(level.directory);
  walk.levels.clear();
  walk.walkEnded = true;
}

}  // namespace qlmr
