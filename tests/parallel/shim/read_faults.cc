// Loaded into qlmr by the tests (LD_PRELOAD) to make reads go wrong on demand: a file
// named shrinks.txt reads as if it ended at QLMR_TEST_SHRINK_AT bytes (as a file cut
// short by another program after qlmr opened it), and a read of fails.txt that reaches
// QLMR_TEST_FAIL_AT bytes fails with EIO (as a disk that cannot be read there). Both
// ways of reading, at the file's position and at an offset, see the same file.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ReadAt = ssize_t (*)(int, void*, size_t, off_t);
using Read = ssize_t (*)(int, void*, size_t);

// The name of the file open on `descriptor`, after its last slash.
std::string FileName(int descriptor) {
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return "";
  const std::string path(target, static_cast<size_t>(length));
  return path.substr(path.rfind('/') + 1);
}

long long Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? -1 : std::atoll(value);
}

// The bytes a read of `size` bytes from `offset` may give; -1 when it must fail.
ssize_t Allowed(int descriptor, size_t size, off_t offset) {
  const std::string name = FileName(descriptor);
  const long long shrinkAt = Setting("QLMR_TEST_SHRINK_AT");
  const long long failAt = Setting("QLMR_TEST_FAIL_AT");
  if (name == "shrinks.txt" && shrinkAt >= 0) {
    return offset >= shrinkAt ? 0
                              : static_cast<ssize_t>(std::min<long long>(size, shrinkAt - offset));
  }
  if (name == "fails.txt" && failAt >= 0 && offset + static_cast<long long>(size) > failAt) {
    return -1;
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

extern "C" ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) {
  static const auto real = reinterpret_cast<ReadAt>(dlsym(RTLD_NEXT, "pread"));
  const ssize_t allowed = Allowed(descriptor, size, offset);
  if (allowed < 0) {
    errno = EIO;
    return -1;
  }
  return real(descriptor, buffer, static_cast<size_t>(allowed), offset);
}

extern "C" ssize_t pread64(int descriptor, void* buffer, size_t size, off_t offset) {
  return pread(descriptor, buffer, size, offset);
}

extern "C" ssize_t read(int descriptor, void* buffer, size_t size) {
  static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  const off_t position = lseek(descriptor, 0, SEEK_CUR);
  if (position < 0) return real(descriptor, buffer, size);
  const ssize_t allowed = Allowed(descriptor, size, position);
  if (allowed < 0) {
    errno = EIO;
    return -1;
  }
  return real(descriptor, buffer, static_cast<size_t>(allowed));
}
