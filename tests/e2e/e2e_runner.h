// Runs the built qlmr as a child process in a fresh temporary directory and returns
// exactly what it wrote: standard output, standard error, the word-list file and the
// exit status. Every end-to-end case goes through RunQlmr.
#pragma once

#include <sys/types.h>

#include <cstdint>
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

// A descriptor the child gets open beside 0, 1 and 2, as a shell's `N>FILE` gives it.
struct ExtraDescriptor {
  int number;                    // 3 to 9
  std::string file;              // opened for writing, created and emptied; relative to the TempDir
  bool removeAfterOpen = false;  // the file is removed while the child holds it open
};

struct RunOptions {
  std::vector<std::string> args;       // the arguments after the program name
  std::optional<std::string> qlmrEnv;  // the value of QLMR; unset when empty optional
  std::string workDir;                 // relative to the TempDir; "" for the TempDir itself
  StdoutMode stdoutMode = StdoutMode::kPipe;
  size_t closeAfterBytes = 0;
  long long fileSizeLimit = -1;              // RLIMIT_FSIZE in bytes; -1 leaves it
  bool dropReadCapabilities = false;         // run without CAP_DAC_OVERRIDE/CAP_DAC_READ_SEARCH
  std::vector<ExtraDescriptor> descriptors;  // open in the child beside 0, 1 and 2
  long long addressSpaceLimit = -1;          // RLIMIT_AS in bytes; -1 leaves it
  int openFilesLimit = -1;                   // RLIMIT_NOFILE; -1 leaves it
  int timeoutSeconds = 60;                   // the child is killed and the case fails after this
  mode_t umask = 022;
  std::string wordList = "wordlist.lst";                 // the file read back, relative to workDir
  std::optional<std::string> stdinBytes = std::nullopt;  // fed through a pipe when set
  std::string stdinFile = "";  // relative to workDir: standard input opened on it when set
  bool stdinClosed = false;    // descriptor 0 closed when qlmr starts
};

struct RunResult {
  std::string out;  // standard output (kPipe, kPipeClosedAfter: what was read)
  std::string err;  // standard error
  bool wordListExists = false;
  std::string wordList;  // the word-list bytes, the two clock times masked
  int exitStatus = -1;   // -1 when the child did not exit normally
  bool timedOut = false;
};

// Runs `command` (a program and its arguments) as the user nobody, through setpriv,
// in `workDir`; returns its exit status. Only root can do this: tests check
// CanRunAsSecondUser first and skip otherwise.
int RunAsSecondUser(const std::vector<std::string>& command, const std::string& workDir);
bool CanRunAsSecondUser();

// Runs qlmr with `options` in `dir` (or options.workDir below it). Standard input is
// /dev/null unless the options give bytes or a file for it. The environment is the
// test's own, with QLMR set or removed as asked.
RunResult RunQlmr(const TempDir& dir, const RunOptions& options);

// Replaces the clock times of the "Process start - " and "Process end - " lines with
// "HH:MM:SS".
std::string MaskTimes(std::string text);

// A string of bytes, each line given without its ending, joined with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& lines);

// The directory as the program sees it, symbolic links resolved; `path` itself when it
// cannot be resolved.
std::string RealPath(const std::string& path);

// `text` with every "{dir}" replaced by `dir`.
std::string InDir(std::string text, const std::string& dir);

// The console lines of the scanning phase as it opens `name`.
std::string NameLine(const std::string& name);

// The console lines of the scanning phase as it passes over `name`.
std::string SkipLine(const std::string& name);

// 21 empty lines and the banner: the start of every run's console.
std::string ConsoleStart();

// The writing phase's console lines for `outputName` (as the run shows it), then
// "Process complete." and, without -q, the bell.
std::string ConsoleEnd(const std::string& outputName, bool quiet);

// The counts of a word list's footer.
struct FooterCounts {
  int64_t bytes = 0;         // "Bytes processed"
  int64_t totalWords = 0;    // "Total words"
  int64_t longestShown = 0;  // "Longest word", as shown (50 at most)
};

// A word list as a run with the default remark character writes it.
struct ExpectedWordList {
  std::vector<std::string> options = {};  // the option-list lines after "#" and 12 blanks
  std::string inputMask = "*.*";          // as the header shows it
  std::string excludeMask = "";           // "" when there is none
  std::string outputName = "wordlist.lst";
  std::vector<std::string> words = {};  // their number is the footer's word count
  FooterCounts footer = {};
  bool noComments = false;  // -c: no start time, no option list and no footer
};

// The bytes of `list`, CR LF after each line, the two clock times as "HH:MM:SS" (as
// MaskTimes leaves them).
std::string WordListText(const ExpectedWordList& list);

}  // namespace qlmr_e2e
