// Looking at files and reading the input files in large blocks.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/host.h"
#include "host/host_internal.h"

namespace qlmr {
namespace {

// Takes the reason for a descriptor that is open but no regular file.
void SetNotRegular(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) {
    SetHostError(EISDIR);
  } else {
    SetHostErrorText("Not a regular file");
  }
}

// read() that goes on after a signal.
ssize_t ReadSome(int descriptor, void* buffer, size_t count) {
  ssize_t got;
  do {
    got = read(descriptor, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

PathKind ExaminePath(const std::string& path, int64_t& size) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    SetHostError(errno);
    // Only a path that surely names nothing is missing; one that cannot be looked at
    // (no search right on a directory) may well hold a file.
    return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kOther;
  }
  if (S_ISDIR(status.st_mode)) return PathKind::kDirectory;
  if (!S_ISREG(status.st_mode)) return PathKind::kOther;
  size = static_cast<int64_t>(status.st_size);
  return PathKind::kRegular;
}

namespace {

bool ReadToEnd(int descriptor, std::string& bytes) {
  char block[64 * 1024];
  while (true) {
    const ssize_t got = ReadSome(descriptor, block, sizeof block);
    if (got < 0) {
      SetHostError(errno);
      return false;
    }
    if (got == 0) return true;
    bytes.append(block, static_cast<size_t>(got));
  }
}

}  // namespace

bool ReadEntireFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    SetHostError(errno);
    return false;
  }
  const bool read = ReadToEnd(descriptor, bytes);
  close(descriptor);
  return read;
}

bool ReadEntireStandardInput(std::string& bytes) {
  bytes.clear();
  return ReadToEnd(STDIN_FILENO, bytes);
}

bool ReadFileStart(const std::string& path, size_t count, std::string& bytes) {
  bytes.clear();
  // Non-blocking, so that a FIFO put in the file's place cannot hold the run.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    SetHostError(errno);
    return false;
  }
  struct stat status;
  bool ok = fstat(descriptor, &status) == 0;
  if (!ok) SetHostError(errno);
  if (ok && !S_ISREG(status.st_mode)) {
    SetNotRegular(status);
    ok = false;
  }
  bytes.resize(count);
  size_t filled = 0;
  while (ok && filled < count) {
    const ssize_t got = ReadSome(descriptor, bytes.data() + filled, count - filled);
    if (got < 0) {
      SetHostError(errno);
      ok = false;
    } else if (got == 0) {
      break;
    } else {
      filled += static_cast<size_t>(got);
    }
  }
  bytes.resize(ok ? filled : 0);
  close(descriptor);
  return ok;
}

bool OpenInputFile(InputFile& file, const std::string& path) {
  return OpenInputFileAt(file, kCurrentDirectory, path);
}

namespace {

// Opens `name` of `directory` for reading. A link is followed only when the
// shared-directory rule allows it, in the name's directory part too: a link that
// another user planted in a sticky, world-writable directory could lead a run of
// root to a file that user may not read. The link is looked at only after an open
// that does not follow it failed, and in such a directory nobody else can swap the
// link that was looked at.
int OpenForReading(int directory, const std::string& name, int flags) {
  const int at = directory == kCurrentDirectory ? AT_FDCWD : directory;
  const size_t slash = name.rfind('/');
  int holder = -1;
  if (slash != std::string::npos) {
    int hops = 0;
    bool planted = false;
    holder = OpenDirectoryPart(at, std::string_view(name).substr(0, slash + 1), hops, planted);
    if (planted) SetHostErrorText(kPlantedLinkText);
    if (holder < 0 && !planted) SetHostError(errno);
    if (holder < 0) return -1;
  }
  const int from = holder >= 0 ? holder : at;
  const std::string entry = slash == std::string::npos ? name : name.substr(slash + 1);
  const char* opened = entry.empty() ? "." : entry.c_str();
  int descriptor = openat(from, opened, flags | O_NOFOLLOW);
  if (descriptor < 0 && errno == ELOOP) {
    if (PlantedLink(from, opened)) {
      SetHostErrorText(kPlantedLinkText);
    } else {
      descriptor = openat(from, opened, flags);
      if (descriptor < 0) SetHostError(errno);
    }
  } else if (descriptor < 0) {
    SetHostError(errno);
  }
  if (holder >= 0) close(holder);
  return descriptor;
}

}  // namespace

bool OpenInputFileAt(InputFile& file, int directory, const std::string& name) {
  file = InputFile{};
  // Opened non-blocking first: a FIFO swapped in for the file would otherwise wait
  // for a writer for ever. The flag is taken off once the file is known to be regular.
  const int descriptor =
      OpenForReading(directory, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return false;
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    SetHostError(errno);
    close(descriptor);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    SetNotRegular(status);
    close(descriptor);
    return false;
  }
  posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  file.descriptor = descriptor;
  file.size = static_cast<int64_t>(status.st_size);
  // /proc and /sys report 0 for files that hold bytes: only reading tells. The
  // descriptor stays non-blocking, so that such a file can never hold the run.
  file.readToEnd = file.size == 0;
  file.endsWhenBlocked = true;
  return true;
}

bool OpenStandardInput(InputFile& file) {
  file = InputFile{};
  // Descriptor 0 was opened on /dev/null for a closed standard input: reading that
  // would pass for an empty input.
  if (!StandardInputWasOpen()) return false;
  // A descriptor of its own, so that closing the input file leaves descriptor 0 open.
  const int descriptor = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (descriptor < 0) {
    SetHostError(errno);
    return false;
  }
  file.descriptor = descriptor;
  file.readToEnd = true;
  return true;
}

bool ReadInputBlock(InputFile& file, uint8_t* buffer, size_t capacity, size_t& got) {
  got = 0;
  if (file.descriptor < 0) {
    SetHostError(EBADF);
    return false;
  }
  // A file that grows while it is read is taken at the size it had when opened.
  const int64_t left = file.readToEnd ? static_cast<int64_t>(capacity) : file.size - file.position;
  if (left <= 0) return true;
  const size_t wanted =
      static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(capacity)));
  ssize_t read = ReadSome(file.descriptor, buffer, wanted);
  while (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    if (file.endsWhenBlocked) return true;
    // Standard input left non-blocking by whoever shares it: wait for its bytes.
    pollfd ready{file.descriptor, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) break;
    read = ReadSome(file.descriptor, buffer, wanted);
  }
  if (read < 0) {
    SetHostError(errno);
    return false;
  }
  got = static_cast<size_t>(read);
  file.position += read;
  return true;
}

bool ReadInputAt(const InputFile& file, int64_t offset, uint8_t* buffer, size_t capacity,
                 size_t& got) {
  got = 0;
  if (file.descriptor < 0) {
    SetHostError(EBADF);
    return false;
  }
  const int64_t left = file.size - offset;
  size_t wanted =
      left <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(capacity)));
  // pread() may return less than asked before the end; only 0 means the end.
  while (wanted != 0) {
    const ssize_t read = pread(file.descriptor, buffer + got, wanted, offset + got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      SetHostError(errno);
      return false;
    }
    if (read == 0) break;
    got += static_cast<size_t>(read);
    wanted -= static_cast<size_t>(read);
  }
  return true;
}

void CloseInputFile(InputFile& file) {
  if (file.descriptor >= 0) close(file.descriptor);
  file.descriptor = -1;
}

}  // namespace qlmr
