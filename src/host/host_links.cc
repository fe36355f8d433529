// Links followed one at a time, with the protected rule of the kernel applied by
// qlmr itself at each of them, whatever the system's own setting says: in a sticky,
// world-writable directory only the user's and the directory owner's links are
// followed, in every part of a name, for the input as for the word list.
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "host/host_internal.h"

namespace qlmr {
namespace {

void CloseQuietly(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

// Puts the parts of `text` between its "/" in front of `parts`, in their order.
void PrependParts(std::string_view text, std::deque<std::string>& parts) {
  std::deque<std::string> front;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t slash = text.find('/', start);
    const size_t end = slash == std::string_view::npos ? text.size() : slash;
    if (end > start) front.emplace_back(text.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  parts.insert(parts.begin(), front.begin(), front.end());
}

int OpenRoot() { return open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

bool InProc(int directory) {
  struct statfs system;
  return fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

bool Planted(int directory, const struct stat& entry) {
  if (!S_ISLNK(entry.st_mode) && !S_ISFIFO(entry.st_mode) && !S_ISREG(entry.st_mode)) {
    return false;
  }
  struct stat holder;
  if (fstat(directory, &holder) != 0) return false;
  const bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
  return shared && entry.st_uid != geteuid() && entry.st_uid != holder.st_uid;
}

bool ReadLink(int directory, const std::string& entry, std::string& text) {
  text.assign(256, '\0');
  while (true) {
    const ssize_t length = readlinkat(directory, entry.c_str(), text.data(), text.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < text.size()) {
      text.resize(static_cast<size_t>(length));
      return true;
    }
    text.assign(text.size() * 2, '\0');
  }
}

bool PlantedLink(int directory, const std::string& entry) {
  struct stat status;
  if (fstatat(directory, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(status.st_mode)) {
    return false;
  }
  if (directory != AT_FDCWD) return Planted(directory, status);
  int current = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const bool planted = current >= 0 && Planted(current, status);
  CloseQuietly(current);
  return planted;
}

int OpenDirectoryPart(int at, std::string_view text, int& hops, bool& planted) {
  planted = false;
  int current = !text.empty() && text.front() == '/'
                    ? OpenRoot()
                    : openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::deque<std::string> parts;
  PrependParts(text, parts);
  while (current >= 0 && !parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == ".") continue;
    struct stat status;
    // ".." is no link: it leads to the parent of where the walk now is, as in the
    // kernel, also after a link.
    const bool link = part != ".." &&
                      fstatat(current, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(status.st_mode);
    std::string target;
    // Links of /proc (/dev/fd/N, /proc/self/cwd) lead where only the kernel knows.
    if (link && !InProc(current)) {
      if (Planted(current, status)) {
        planted = true;
        CloseQuietly(current);
        errno = EACCES;
        return -1;
      }
      if (++hops > kMaxLinkHops) {
        CloseQuietly(current);
        errno = ELOOP;
        return -1;
      }
      if (!ReadLink(current, part, target) || target.empty()) {
        // An empty link leads nowhere, as the kernel says.
        const int saved = target.empty() ? ENOENT : errno;
        CloseQuietly(current);
        errno = saved;
        return -1;
      }
      PrependParts(target, parts);
      if (!target.empty() && target.front() == '/') {
        CloseQuietly(current);
        current = OpenRoot();
      }
      continue;
    }
    const int next =
        openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
    const int saved = errno;
    CloseQuietly(current);
    current = next;
    errno = saved;
  }
  return current;
}

}  // namespace qlmr
