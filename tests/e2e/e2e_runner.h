// Runs the built qlmr as a child process in a fresh temporary directory and returns
// exactly what it wrote: standard output, standard error, the word-list file and the
// exit status. Every end-to-end case goes through RunQlmr.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qlmr_e2e {

// A fresh directory under the system's temporary directory, removed (with all it
// holds) when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `relative` joined to path(), with "/" between.
  std::string Path(const std::string& relative) const;
  // Writes `bytes` to `relative`, creating the directories on the way.
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  // The bytes of `relative`; std::nullopt when it cannot be read.
  std::optional<std::string> ReadFile(const std::string& relative) const;
  // The names in the directory (or in `relative` below it), sorted; "." and ".." left out.
  std::vector<std::string> List(const std::string& relative = "") const;

 private:
  std::string path_;
};

enum class StdoutMode {
  kPipe,             // captured in full
  kPipeClosedAfter,  // the reader takes `closeAfterBytes` bytes, then closes the pipe
  kDevFull,          // /dev/full: every write fails with ENOSPC
  kClosed,           // descriptor 1 closed when qlmr starts
};

struct RunOptions {
  std::vector<std::string> args;       // the arguments after the program name
  std::optional<std::string> qlmrEnv;  // the value of QLMR; unset when empty optional
  std::string workDir;                 // relative to the TempDir; "" for the TempDir itself
  StdoutMode stdoutMode = StdoutMode::kPipe;
  size_t closeAfterBytes = 0;
  long long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes; -1 leaves it
  bool dropReadCapabilities = false;   // run without CAP_DAC_OVERRIDE/CAP_DAC_READ_SEARCH
  int timeoutSeconds = 60;             // the child is killed and the case fails after this
  mode_t umask = 022;
  std::string wordList = "wordlist.lst";  // the file read back, relative to workDir
};

struct RunResult {
  std::string out;      // standard output (kPipe, kPipeClosedAfter: what was read)
  std::string err;      // standard error
  bool wordListExists = false;
  std::string wordList;  // the word-list bytes, the two clock times masked
  int exitStatus = -1;   // -1 when the child did not exit normally
  bool timedOut = false;
};

// Runs qlmr with `options` in `dir` (or options.workDir below it). Standard input is
// /dev/null. The environment is the test's own, with QLMR set or removed as asked.
RunResult RunQlmr(const TempDir& dir, const RunOptions& options);

// Replaces the clock times of the "Process start - " and "Process end - " lines with
// "HH:MM:SS".
std::string MaskTimes(std::string text);

// A string of bytes, each line given without its ending, joined with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& lines);

}  // namespace qlmr_e2e
