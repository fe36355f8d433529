// What the fuzz targets share: a check that stops the run with a message libFuzzer
// keeps, a console that writes into /dev/null, and a fixed working directory.
#pragma once

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qlmr_fuzz {

// Stops the run when `condition` fails. The message goes where the sanitizers
// report, which libFuzzer keeps even when it discards the target's standard error
// (-close_fd_mask=2); abort() then makes libFuzzer save the input.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      char message_[512];                                                                   \
      std::snprintf(message_, sizeof message_, "fuzz check failed: %s (%s:%d)", #condition, \
                    __FILE__, __LINE__);                                                    \
      __sanitizer_report_error_summary(message_);                                           \
      qlmr_fuzz::LeaveWorkDirectory();                                                      \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

// Points descriptor 1 at /dev/null: the console texts of millions of runs would
// drown libFuzzer's own lines, and a console that works keeps the code paths real.
inline void SilenceConsole() {
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0 && null != STDOUT_FILENO) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}

// The descriptor of the directory the target was started in: libFuzzer names its
// corpus and artifacts relative to it.
inline int StartDirectory() {
  static const int descriptor = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return descriptor;
}

// Back to the start directory, so that libFuzzer finds its files.
inline void LeaveWorkDirectory() {
  if (fchdir(StartDirectory()) != 0) std::abort();
}

// A directory of the target's own, made once, empty but for `leftover` (removed at
// exit with the directory).
inline const std::string& WorkDirectory(const char* leftover = nullptr) {
  static const char* removeAtExit = leftover;
  static const std::string path = [] {
    StartDirectory();
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qlmr-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return pattern;
  }();
  static const bool cleanup = std::atexit([] {
                                if (removeAtExit != nullptr)
                                  unlink((path + "/" + removeAtExit).c_str());
                                rmdir(path.c_str());
                              }) == 0;
  (void)cleanup;
  return path;
}

// Makes the work directory the current one for the length of one input.
inline void EnterWorkDirectory() {
  if (chdir(WorkDirectory().c_str()) != 0) {
    std::perror("chdir");
    std::abort();
  }
}

}  // namespace qlmr_fuzz
