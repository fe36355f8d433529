// Finding the files that match a mask: one listing of a directory, sorted by name, so
// that a run never depends on the order the file system keeps. Directories are held
// open and everything below them is reached relative to them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "host/host.h"
#include "host/host_internal.h"

namespace qlmr {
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

int AtDirectory(int directory) { return directory == kCurrentDirectory ? AT_FDCWD : directory; }

// Takes an opened directory into `directory`. A missing name, a file where a
// directory was expected and a link that may not be followed are "no directory";
// anything else that kept it closed is a failure to read it.
SearchStatus TakeDirectory(int descriptor, SearchDirectory& directory) {
  directory = SearchDirectory{};
  if (descriptor < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return SearchStatus::kNone;
    SetHostError(errno);
    return SearchStatus::kUnreadable;
  }
  // A handle of 0 stands for the current directory, so an open directory must never
  // hold descriptor 0 (only possible when standard input was closed).
  if (descriptor == kCurrentDirectory) {
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    close(descriptor);
    if (moved < 0) {
      SetHostError(errno);
      return SearchStatus::kUnreadable;
    }
    descriptor = moved;
  }
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    SetHostError(errno);
    close(descriptor);
    return SearchStatus::kUnreadable;
  }
  directory.descriptor = descriptor;
  directory.id = IdOf(status);
  return SearchStatus::kFound;
}

// The entry `name` when it is a regular file after following links; `id` from a stat
// of the entry when `identify`. A plain file needs no stat when its identity is not
// asked for, which keeps a large directory cheap.
bool RegularEntry(int directory, const dirent& entry, bool identify, LinkRule links, FileId& id,
                  int64_t& size) {
  if (entry.d_type == DT_REG && !identify) return true;
  if (entry.d_type != DT_REG && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
    return false;
  }
  if (links == LinkRule::kNone && entry.d_type != DT_REG) {
    struct stat own;
    if (fstatat(directory, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(own.st_mode)) {
      return false;
    }
  }
  // Follows links: a dangling link or a loop fails and is no match. The identity is
  // that of the entry as it is reached (a file bind-mounted over it, not the one that
  // the listing's inode number names).
  struct stat status;
  if (fstatat(directory, entry.d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  id = IdOf(status);
  size = status.st_size;
  return true;
}

// A directory itself, or under kAll a link to one.
bool DirectoryEntry(int directory, const dirent& entry, LinkRule links) {
  if (entry.d_type == DT_DIR) return true;
  const bool follow = links == LinkRule::kAll;
  if (entry.d_type != DT_UNKNOWN && !(follow && entry.d_type == DT_LNK)) return false;
  struct stat status;
  return fstatat(directory, entry.d_name, &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

bool ByName(const FileMatch& a, const FileMatch& b) { return a.name < b.name; }

}  // namespace

bool NameMatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern.empty() || name.empty()) return false;
  if (name.front() == '.' && pattern.front() != '.') return false;
  if (Glob(name, pattern)) return true;
  // "*.*" matches every file and "README.*" matches "README".
  return pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         Glob(name, pattern.substr(0, pattern.size() - 2));
}

SearchStatus OpenSearchDirectory(const std::string& path, SearchDirectory& directory) {
  // The links on the way are followed as the shared-directory rule allows.
  int hops = 0;
  bool planted = false;
  const int part = OpenDirectoryPart(AT_FDCWD, path, hops, planted);
  if (planted) {
    directory = SearchDirectory{};
    SetHostErrorText(kPlantedLinkText);
    return SearchStatus::kUnreadable;
  }
  int descriptor = -1;
  if (part >= 0) {
    descriptor = openat(part, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    close(part);
    errno = saved;
  }
  return TakeDirectory(descriptor, directory);
}

SearchStatus OpenSubdirectory(const SearchDirectory& parent, const std::string& name,
                              SearchDirectory& directory, bool followLink) {
  // O_NOFOLLOW: an entry swapped for a link after the listing is not followed either.
  const int at = AtDirectory(parent.descriptor);
  int descriptor = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  // A link meets O_NOFOLLOW with ELOOP, or with ENOTDIR beside O_DIRECTORY.
  if (descriptor < 0 && (errno == ELOOP || errno == ENOTDIR) && followLink) {
    // A link that is followed must pass the shared-directory rule, as every link does.
    if (PlantedLink(at, name)) {
      directory = SearchDirectory{};
      SetHostErrorText(kPlantedLinkText);
      return SearchStatus::kUnreadable;
    }
    descriptor = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  return TakeDirectory(descriptor, directory);
}

void CloseSearchDirectory(SearchDirectory& directory) {
  if (directory.descriptor != kCurrentDirectory) close(directory.descriptor);
  directory = SearchDirectory{};
}

SearchStatus ListDirectory(const SearchDirectory& directory, std::string_view pattern,
                           bool identify, bool withSubdirectories, DirectoryListing& listing,
                           LinkRule links) {
  listing = DirectoryListing{};
  const int at = AtDirectory(directory.descriptor);
  // The listing reads through a descriptor of its own; the directory's stays open for
  // the files that are opened in it later.
  const int own = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = own < 0 ? nullptr : fdopendir(own);
  if (stream == nullptr) {
    SetHostError(errno);
    if (own >= 0) close(own);
    return SearchStatus::kUnreadable;
  }
  int listError = 0;
  // A directory of more names than memory holds is one that cannot be read: the
  // walk reports it and goes on.
  try {
    while (true) {
      errno = 0;
      const dirent* entry = readdir(stream);
      if (entry == nullptr) {
        listError = errno;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      FileId id;
      int64_t size = 0;
      if (NameMatchesPattern(name, pattern) &&
          RegularEntry(at, *entry, identify, links, id, size)) {
        listing.files.push_back({std::string(name), id, size});
      } else if (withSubdirectories && DirectoryEntry(at, *entry, links)) {
        listing.subdirectories.emplace_back(name);
      }
    }
  } catch (const std::bad_alloc&) {
    listError = ENOMEM;
  }
  closedir(stream);
  if (listError != 0) {
    listing = DirectoryListing{};
    SetHostError(listError);
    return SearchStatus::kUnreadable;
  }
  // std::string compares its bytes as unsigned values, the order wanted here.
  std::sort(listing.files.begin(), listing.files.end(), ByName);
  std::sort(listing.subdirectories.begin(), listing.subdirectories.end());
  return listing.files.empty() ? SearchStatus::kNone : SearchStatus::kFound;
}

std::vector<FileId> DirectoryAndParents(const SearchDirectory& directory) {
  std::vector<FileId> chain;
  // O_PATH: going up needs no right to read the directories on the way.
  int current = openat(AtDirectory(directory.descriptor), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (current >= 0) {
    struct stat status;
    if (fstat(current, &status) != 0) break;
    const FileId id = IdOf(status);
    // The root is its own parent.
    if (!chain.empty() && chain.back().device == id.device && chain.back().inode == id.inode) {
      break;
    }
    chain.push_back(id);
    const int parent = openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(current);
    current = parent;
  }
  if (current >= 0) close(current);
  return chain;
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

bool IdentifyStandardOutput(FileId& id) {
  struct stat status;
  if (fstat(STDOUT_FILENO, &status) != 0) {
    SetHostError(errno);
    id = FileId{};
    return false;
  }
  id = IdOf(status);
  return true;
}

}  // namespace qlmr
