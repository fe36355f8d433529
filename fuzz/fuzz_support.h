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
#define FUZZ_CHECK(condition)                                                  \
  do {                                                                         \
    if (!(condition)) {                                                        \
      char message_[512];                                                      \
      std::snprintf(message_, sizeof message_, "fuzz check failed: %s (%s:%d)", \
                    #condition, __FILE__, __LINE__);                           \
      __sanitizer_report_error_summary(message_);                             \
      std::abort();                                                            \
    }                                                                          \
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

// The directory that every run of a target starts in, made once and empty at start.
inline const std::string& WorkDirectory() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/qlmr-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return pattern;
  }();
  return path;
}

// Makes the work directory the current one; `leftover` is removed from it at exit.
inline void EnterWorkDirectory(const char* leftover = nullptr) {
  static const char* removeAtExit = leftover;
  removeAtExit = leftover;
  if (chdir(WorkDirectory().c_str()) != 0) {
    std::perror("chdir");
    std::abort();
  }
  std::atexit([] {
    if (removeAtExit != nullptr) unlink((WorkDirectory() + "/" + removeAtExit).c_str());
    rmdir(WorkDirectory().c_str());
  });
}

}  // namespace qlmr_fuzz
