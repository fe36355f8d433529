// Walking the files that match the input mask, in its directory or, under
// --recursive, in the whole tree below it, and passing over the excluded ones.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/run_settings.h"
#include "host/host.h"

namespace qlmr {

inline constexpr int kMaxExcludedNames = 49;

// Bare names of the files that the exclusion mask matched, in the order found.
struct ExclusionList {
  std::array<std::string, kMaxExcludedNames> names;  // entries 0 to count - 1 are used
  int16_t exclusionCount = 0;                        // names stored, 0 to 49
};

// The file a walk gave out last.
struct FoundFile {
  std::string name;                   // its path below the mask's directory (its bare name without
                                      // --recursive), as its name line shows it
  std::string path;                   // its full path, as messages name it
  int directory = kCurrentDirectory;  // the host's handle of the directory it was found in
  std::string entry;                  // its name in that directory, which is opened
};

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

// An exclusion as a test of each file (or, for --exclude-dir, directory) found: its
// name pattern, which applies in the directory the exclusion names (and, under
// --recursive, in every directory below), or in every directory of the walk.
struct ExclusionPattern {
  std::string pattern;
  FileId directory;            // not valid when that directory does not exist
  bool everywhere = false;     // a pattern without "/": in every directory of the walk
  bool ofDirectories = false;  // --exclude-dir: leaves out directories, and all below them
  std::string option;          // "--exclude=PATTERN" as given, for the note; "" for the "^" mask
  bool matched = false;        // it has left something out
};

// One walk of the input: everything it has found and still holds open. A walk is a
// value: a run that must walk again ends this one and starts another.
struct FileWalk {
  const RunSettings* settings = nullptr;            // what it walks by
  FoundFile file;                                   // the file given out last
  ExclusionList exclusionList;                      // without --exclude and --recursive
  std::vector<ExclusionPattern> exclusionPatterns;  // with --exclude or --recursive
  std::vector<WalkLevel> levels;                    // the open directories, top first
  // The deepest level's path below the mask's directory ("" or "a/b/"). One text for
  // all levels, cut back on the way up: a path per level would cost the square of the
  // depth.
  std::string walkPath;
  std::set<std::pair<uint64_t, uint64_t>> enteredDirectories;  // device and inode of each
  std::string shownTop;  // the mask's directory as the header shows it: "" or ending in "/"
  std::string pattern;   // the mask's name pattern
  FileId outputFile;     // the existing file that the word list will go into, if any
  // --files-from: the names to give out, in the order given, and the next of them.
  std::vector<std::string> namesFrom;
  size_t nextName = 0;
  int64_t bytesFound = 0;  // the size of the files found and not passed over (with their sizes)
  int64_t filesGiven = 0;  // files given out so far
  bool standardInputTaken = false;  // --stdin: the one input file has been given out
  bool matchFound = false;          // some directory of the walk held a match
  bool walkEnded = false;           // the last directory has been left
  bool walkUnreadable = false;      // a directory of the walk could not be read: it may have held
                                    // matches
  bool unreadable = false;          // a directory or exclusion could not be read (reported)
  bool wantOfResources = false;     // one of them for want of descriptors or memory
};

// Starts a walk of the input that `settings` name: builds the exclusions, takes the
// output file's identity and opens the mask's directory, reporting what cannot be read.
FileWalk StartWalk(const RunSettings& settings);

// True when a walk that has ended gave out no file at all. On the Linux command line
// that is no run: the reason has been reported ("no file matches MASK", a directory
// that cannot be read), and no list is written.
bool FoundNoInput(const FileWalk& walk);

// Finds the next file to scan: true with `walk.file` naming it, false at the end of
// the walk. The directory of the file given out stays open until the next call.
bool NextInputFile(FileWalk& walk);

// Closes the walk's directories; the walk gives out no more files.
void EndWalk(FileWalk& walk);

}  // namespace qlmr
