// Finding the files that match a mask: one listing of the mask's directory, sorted
// by name, so that a run never depends on the order the file system keeps.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "host/host.h"
#include "host/host_internal.h"

namespace qlmr {

int searchStatus = kSearchNoMore;

namespace {

// "*" any run of bytes, "?" one byte, every other byte itself. Keeps only the latest
// "*" to fall back to, so many stars cost at most name × pattern steps, never an
// exponential search.
bool Glob(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t starPattern = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

FileId IdOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), true};
}

// The entry `entry` of the open directory `directory`, when it is a regular file
// after following links. A plain file is taken from the listing alone, so a large
// directory needs no stat call per file; `trustListing` is false where the listing's
// inode numbers were seen to differ from what stat reports (an overlay file system).
bool RegularEntry(DIR* directory, const dirent& entry, uint64_t device, bool& trustListing,
                  bool& listingChecked, FileId& id) {
  if (entry.d_type == DT_REG && trustListing) {
    id = {device, static_cast<uint64_t>(entry.d_ino), true};
    if (listingChecked) return true;
  } else if (entry.d_type != DT_REG && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
    return false;
  }
  struct stat status;
  // Follows links: a dangling link or a loop fails and is no match.
  if (fstatat(dirfd(directory), entry.d_name, &status, 0) != 0) return false;
  if (!S_ISREG(status.st_mode)) return false;
  if (entry.d_type == DT_REG && !listingChecked) {
    listingChecked = true;
    trustListing = IdOf(status).device == id.device && IdOf(status).inode == id.inode;
  }
  id = IdOf(status);
  return true;
}

// Collects the matches of `pattern` in `directory`. False when reading it failed.
bool ListMatches(DIR* directory, std::string_view pattern, std::vector<FileMatch>& matches) {
  struct stat directoryStatus;
  if (fstat(dirfd(directory), &directoryStatus) != 0) return false;
  const uint64_t device = static_cast<uint64_t>(directoryStatus.st_dev);
  bool trustListing = true, listingChecked = false;
  while (true) {
    errno = 0;
    const dirent* entry = readdir(directory);
    if (entry == nullptr) return errno == 0;
    if (!NameMatchesPattern(entry->d_name, pattern)) continue;
    FileId id;
    if (RegularEntry(directory, *entry, device, trustListing, listingChecked, id)) {
      matches.push_back({entry->d_name, id});
    }
  }
}

}  // namespace

bool NameMatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern.empty() || name.empty()) return false;
  if (name.front() == '.' && pattern.front() != '.') return false;
  if (Glob(name, pattern)) return true;
  // "*.*" matches every file and "README.*" matches "README".
  return pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         Glob(name, pattern.substr(0, pattern.size() - 2));
}

bool StartFileSearch(FileSearchRecord& record, std::string_view mask, int /*attribute*/) {
  record = FileSearchRecord{};
  const size_t slash = mask.rfind('/');
  const size_t patternStart = slash == std::string_view::npos ? 0 : slash + 1;
  record.directory = mask.substr(0, patternStart);
  const std::string_view pattern = mask.substr(patternStart);

  DIR* directory = opendir(record.directory.empty() ? "." : record.directory.c_str());
  if (directory == nullptr) {
    searchStatus = kSearchNoPath;
    if (errno == ENOENT || errno == ENOTDIR) return true;  // no such directory
    SetHostError(errno);
    return false;
  }
  const bool listed = ListMatches(directory, pattern, record.matches);
  const int listError = errno;
  closedir(directory);
  if (!listed) {
    record.matches.clear();
    searchStatus = kSearchNoPath;
    SetHostError(listError);
    return false;
  }
  // std::string compares its bytes as unsigned values, the order wanted here.
  std::sort(record.matches.begin(), record.matches.end(),
            [](const FileMatch& a, const FileMatch& b) { return a.name < b.name; });
  ContinueFileSearch(record);
  return true;
}

void ContinueFileSearch(FileSearchRecord& record) {
  if (record.position >= record.matches.size()) {
    searchStatus = kSearchNoMore;
    return;
  }
  const FileMatch& match = record.matches[record.position++];
  record.name = match.name;
  record.id = match.id;
  searchStatus = kSearchFound;
}

bool IdentifyFile(const std::string& path, FileId& id) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    SetHostError(errno);
    id = FileId{};
    return false;
  }
  id = IdOf(status);
  return true;
}

}  // namespace qlmr
