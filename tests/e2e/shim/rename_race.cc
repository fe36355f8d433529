// Loaded into qlmr by the tests (LD_PRELOAD) to make a race happen every time: the
// first rename the program asks for is preceded by another one, QLMR_TEST_SAVE_FROM
// to QLMR_TEST_SAVE_TO, as when a user saves a document at the output name in the
// moment between qlmr's last look at it and its rename; with QLMR_TEST_SAVE_AGAIN_FROM
// the second rename is preceded by a save of that file to the same place. With
// QLMR_TEST_NO_EXCHANGE set, renameat2 fails as on a file system that cannot exchange
// or refuse to replace.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>

namespace {

using RenameAt = int (*)(int, const char*, int, const char*);
using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);

int renames = 0;

void SaveFirst() {
  ++renames;
  if (renames > 2) return;
  const char* from =
      std::getenv(renames == 1 ? "QLMR_TEST_SAVE_FROM" : "QLMR_TEST_SAVE_AGAIN_FROM");
  const char* to = std::getenv("QLMR_TEST_SAVE_TO");
  if (from == nullptr || to == nullptr) return;
  const auto real = reinterpret_cast<RenameAt>(dlsym(RTLD_NEXT, "renameat"));
  real(AT_FDCWD, from, AT_FDCWD, to);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  SaveFirst();
  return reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"))(from, to);
}

extern "C" int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  SaveFirst();
  return reinterpret_cast<RenameAt>(dlsym(RTLD_NEXT, "renameat"))(fromDirectory, from, toDirectory,
                                                                  to);
}

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                         unsigned int flags) {
  SaveFirst();
  if (std::getenv("QLMR_TEST_NO_EXCHANGE") != nullptr && flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return reinterpret_cast<RenameAt2>(dlsym(RTLD_NEXT, "renameat2"))(fromDirectory, from,
                                                                    toDirectory, to, flags);
}
