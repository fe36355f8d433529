// Temporary files for the sorted runs of a word list larger than memory, and how much
// memory the process may still use. A temporary file never has a name that outlives
// its creation, so that nothing is left behind however the process ends.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/host.h"
#include "host/host_internal.h"

namespace qlmr {
namespace {

bool Fail(int errorNumber) {
  SetHostError(errorNumber);
  return false;
}

// Where the file system cannot make a file without a name: a hidden name, removed at
// once. The signals that end a run are held back meanwhile, so that no signal can come
// between the two steps.
bool CreateAndRemoveNamed(const std::string& directory, TemporaryFile& file) {
  std::string path = directory + "/.qlmr-run-XXXXXX";
  sigset_t hold;
  sigset_t previous;
  sigemptyset(&hold);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&hold, signalNumber);
  sigprocmask(SIG_BLOCK, &hold, &previous);
  const int descriptor = mkostemp(path.data(), O_CLOEXEC);
  const int saved = errno;
  if (descriptor >= 0) unlink(path.c_str());
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (descriptor < 0) return Fail(saved);
  file.descriptor = descriptor;
  return true;
}

// The number in the first line of `path`; false when there is none ("max", a file
// that is not there).
bool ReadNumberFile(const std::string& path, int64_t& number) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  number = std::stoll(text);
  return true;
}

// The memory.max of the process's cgroup (version 2); false when it sets none.
bool CgroupLimit(int64_t& limit) {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    std::string group = line.substr(3);
    // Up the tree: a parent's limit holds for its children too.
    bool found = false;
    for (;;) {
      int64_t value = 0;
      if (ReadNumberFile("/sys/fs/cgroup" + group + "/memory.max", value)) {
        limit = found ? std::min(limit, value) : value;
        found = true;
      }
      if (group.empty() || group == "/") break;
      group = group.substr(0, group.rfind('/'));
    }
    return found;
  }
  return false;
}

// The bytes of address space the process has mapped now.
int64_t MappedBytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
  }
  return 0;
}

}  // namespace

bool CreateTemporaryFile(const std::string& directory, TemporaryFile& file) {
  file = TemporaryFile{};
  if (NamedTemporariesOnly()) return CreateAndRemoveNamed(directory, file);
  file.descriptor = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file.descriptor >= 0) return true;
  // Only a file system that cannot make such a file gets a name instead.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno);
  return CreateAndRemoveNamed(directory, file);
}

bool WriteTemporaryFile(TemporaryFile& file, const uint8_t* bytes, size_t length) {
  while (length != 0) {
    const ssize_t written = write(file.descriptor, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Fail(errno);
    bytes += written;
    length -= static_cast<size_t>(written);
    file.size += written;
  }
  return true;
}

bool ReadTemporaryAt(const TemporaryFile& file, int64_t offset, uint8_t* buffer, size_t capacity,
                     size_t& got) {
  InputFile input;
  input.descriptor = file.descriptor;
  input.size = file.size;
  return ReadInputAt(input, offset, buffer, capacity, got);
}

void StartReadingTemporaryFile(const TemporaryFile& file) {
  // Each run is read from its start to its end once: the system may read ahead far.
  posix_fadvise(file.descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void CloseTemporaryFile(TemporaryFile& file) {
  if (file.descriptor >= 0) close(file.descriptor);
  file = TemporaryFile{};
}

int64_t UsableMemory() {
  int64_t usable = static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  int64_t limit = 0;
  if (CgroupLimit(limit)) usable = std::min(usable, limit);
  rlimit addressSpace{};
  if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
    const int64_t left = static_cast<int64_t>(addressSpace.rlim_cur) - MappedBytes();
    usable = std::min(usable, std::max<int64_t>(left, 0));
  }
  return usable;
}

}  // namespace qlmr
