// The word-list file: written to a hidden temporary file beside its target and
// renamed over it only when complete, so that an existing list is replaced only by a
// whole new one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/host.h"
#include "host/host_internal.h"

namespace qlmr {
namespace {

constexpr size_t kOutputBufferSize = 64 * 1024;
constexpr int kMaxLinkHops = 40;  // as the kernel allows, before it says ELOOP
// Keeps the temporary name within the 255 bytes a directory entry may have.
constexpr size_t kMaxTemporaryBaseName = 200;

struct OutputFile {
  int descriptor = -1;    // open while a word list is being written
  std::string target;     // the path that gets the word list, links resolved
  std::string temporary;  // the hidden file written first; empty when written in place
  std::string buffer;     // bytes not yet written
  int error = 0;          // the first failure, kept until the file is closed
};

OutputFile output;  // one word list per run

bool Fail(int errorNumber) {
  SetHostError(errorNumber);
  return false;
}

// `path` with its symbolic links followed to the file that a write would reach. A
// dangling link gives the path it points to, which is then created.
bool ResolveLinks(const std::string& path, std::string& resolved) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status;
    if (lstat(current.c_str(), &status) != 0) {
      if (errno != ENOENT) return Fail(errno);
      resolved = current;
      return true;
    }
    if (!S_ISLNK(status.st_mode)) {
      resolved = current;
      return true;
    }
    std::string link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(current.c_str(), link.data(), link.size());
    if (length < 0) return Fail(errno);
    if (static_cast<size_t>(length) >= link.size()) return Fail(ENAMETOOLONG);
    link.resize(static_cast<size_t>(length));
    if (link.empty() || link.front() != '/') {
      // A relative link is read from the directory that holds the link.
      const size_t slash = current.rfind('/');
      link.insert(0, slash == std::string::npos ? "" : current.substr(0, slash + 1));
    }
    current = link;
  }
  SetHostError(ELOOP);
  return false;
}

// Creates a new hidden file beside `target`: "." and the target's name first, so that
// a leftover matches no "*" mask.
bool CreateTemporary(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string baseName = slash == std::string::npos ? target : target.substr(slash + 1);
  if (baseName.size() > kMaxTemporaryBaseName) baseName.resize(kMaxTemporaryBaseName);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long unique = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt, unique = unique * 6364136223846793005ULL + 1) {
    std::string name = directory + "." + baseName + "." + std::to_string(unique % 1000000000ULL);
    // 0666 lets the umask decide, as for any file the user creates.
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      output.descriptor = descriptor;
      output.temporary = std::move(name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  SetHostError(errno);
  return false;
}

// Gives up a file still open from an earlier run in this process.
void AbandonOutput() {
  if (output.descriptor >= 0) close(output.descriptor);
  if (!output.temporary.empty()) unlink(output.temporary.c_str());
  output = OutputFile{};
}

void Flush() {
  std::string_view rest = output.buffer;
  while (output.error == 0 && !rest.empty()) {
    const ssize_t written = write(output.descriptor, rest.data(), rest.size());
    if (written > 0) {
      rest.remove_prefix(static_cast<size_t>(written));
    } else if (written == 0) {
      output.error = EIO;
    } else if (errno != EINTR) {
      output.error = errno;
    }
  }
  output.buffer.clear();
}

}  // namespace

bool CreateOutputFile(const std::string& path) {
  AbandonOutput();
  if (!ResolveLinks(path, output.target)) return false;
  struct stat status;
  const bool exists = stat(output.target.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) return Fail(EISDIR);
  if (exists && !S_ISREG(status.st_mode)) {
    // A device or a FIFO cannot be renamed over; it is written as a redirection would.
    output.descriptor = open(output.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (output.descriptor < 0) return Fail(errno);
    return true;
  }
  if (!CreateTemporary(output.target)) return false;
  if (exists) {
    // Owner first: a change of owner clears the set-id bits. Only a privileged
    // process may give a file away; when that fails the file stays ours, and the
    // set-id bits are not carried over to an owner they were not meant for.
    const bool owned = fchown(output.descriptor, status.st_uid, status.st_gid) == 0;
    fchmod(output.descriptor, status.st_mode & (owned ? 07777 : 0777));
  }
  output.buffer.reserve(kOutputBufferSize);
  return true;
}

bool CreateStandardOutput() {
  AbandonOutput();
  signal(SIGPIPE, SIG_DFL);
  output.descriptor = STDOUT_FILENO;
  output.target = "standard output";
  output.buffer.reserve(kOutputBufferSize);
  return true;
}

void WriteOutput(std::string_view text) {
  if (output.descriptor < 0 || output.error != 0) return;
  output.buffer += text;
  if (output.buffer.size() >= kOutputBufferSize) Flush();
}

void WriteOutputLine(std::string_view text) {
  WriteOutput(text);
  WriteOutput("\r\n");
}

bool CloseOutputFile() {
  // Nothing open: the create failed, and HostErrorText still tells why.
  if (output.descriptor < 0) return false;
  Flush();
  const bool inPlace = output.temporary.empty();
  // The data must be on the disk before the rename makes it the word list; file
  // systems that cannot sync say so with EINVAL or EROFS, which is no loss.
  if (!inPlace && output.error == 0 && fsync(output.descriptor) != 0 && errno != EINVAL &&
      errno != EROFS && errno != ENOTSUP) {
    output.error = errno;
  }
  // On Linux the descriptor is gone after close() even when it says EINTR.
  if (close(output.descriptor) != 0 && output.error == 0 && errno != EINTR) output.error = errno;
  output.descriptor = -1;
  if (!inPlace && output.error == 0 &&
      rename(output.temporary.c_str(), output.target.c_str()) != 0) {
    output.error = errno;
  }
  if (!inPlace && output.error != 0) unlink(output.temporary.c_str());
  const int error = output.error;
  output = OutputFile{};
  if (error != 0) SetHostError(error);
  return error == 0;
}

}  // namespace qlmr
