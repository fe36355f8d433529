// Runs the built qlmr as a child process and collects everything it wrote.
#include "e2e_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Takes one run from prepared pipes to a finished RunResult, and builds the texts the tests
// compare with it. RunQlmr forks; StartChild sets up descriptors, limits and directory in the
// child and then executes the program. Meanwhile the parent feeds standard input from a thread,
// Collect drains the output pipes, Reap waits for the child or kills it, and the word list is read
// back with its times masked. Draining comes before waiting, since a child blocked on a full pipe
// could not exit. Collect and Reap share one deadline.
extern char** environ;

namespace qlmr_e2e {
namespace {

// Reads errno, so it must come straight after the call that failed.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Removes the entry `name` of `parent` and all below it, a directory at a time through
// descriptors, so that trees deeper than PATH_MAX go too. Rights are given back first,
// so that the unreadable files and directories that some cases make can go too.
void RemoveEntry(int parent, const char* name) {
  struct stat status;
  // A link is looked at itself, not followed, so it is unlinked below and its target stays.
  if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(status.st_mode)) {
    unlinkat(parent, name, 0);
    return;
  }
  fchmodat(parent, name, 0700, 0);
  const int descriptor = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor >= 0) {
    if (DIR* directory = fdopendir(descriptor)) {
      // The names are gathered before anything is removed, because readdir() need not give a
      // steady listing while entries disappear.
      std::vector<std::string> names;
      while (const dirent* entry = readdir(directory)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..") names.push_back(entryName);
      }
      // The directory stays open during the recursion, as its descriptor is the parent for the
      // names below it; each level of depth therefore holds one descriptor.
      for (const std::string& entryName : names) RemoveEntry(dirfd(directory), entryName.c_str());
      closedir(directory);
    } else {
      // closedir() closes the descriptor once fdopendir() has taken it over; only when that fails
      // must it be closed here.
      close(descriptor);
    }
  }
  // Tried even when the directory could not be opened, which still removes an empty one.
  unlinkat(parent, name, AT_REMOVEDIR);
}

void RemoveTree(const std::string& path) { RemoveEntry(AT_FDCWD, path.c_str()); }

// chdir() a piece at a time, for directories deeper than PATH_MAX.
int ChangeDirectory(const std::string& path) {
  std::string_view rest = path;
  while (rest.size() >= PATH_MAX) {
    // PATH_MAX counts the final NUL. With 4096, the slash is found at index 4094 at the latest, so
    // the piece before it has at most 4094 bytes and fits.
    const size_t slash = rest.rfind('/', PATH_MAX - 2);
    if (slash == std::string_view::npos || slash == 0) return -1;
    if (chdir(std::string(rest.substr(0, slash)).c_str()) != 0) return -1;
    // The rest no longer starts with a slash, so the next chdir() goes on from the directory just
    // entered.
    rest.remove_prefix(slash + 1);
  }
  return rest.empty() ? 0 : chdir(std::string(rest).c_str());
}

// Full paths are tried first because StartChild uses execve(), which does not search PATH.
std::string FindSetpriv() {
  for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv", "/usr/sbin/setpriv"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "setpriv";
}

// The test's environment with QLMR set or removed as asked.
std::vector<std::string> ChildEnvironment(const std::optional<std::string>& qlmrEnv) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The "=" is part of the comparison, so variables such as QLMR_TEST_SAVE_TO still reach the
    // child.
    if (std::strncmp(*entry, "QLMR=", 5) != 0) variables.emplace_back(*entry);
  }
  // An empty string gives the child a QLMR that is set but empty, unlike std::nullopt, which
  // leaves it out.
  if (qlmrEnv) variables.push_back("QLMR=" + *qlmrEnv);
  return variables;
}

// The pointers lead into `texts`, which must outlive them and not change meanwhile. The null
// pointer at the end is what execve() and execvp() need to find the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: only system calls, then exec or _exit.
[[noreturn]] void StartChild(const RunOptions& options, const std::string& workDir, int inRead,
                             int outWrite, int errWrite, char** argv, char** envp) {
  if (inRead >= 0) {
    // The copy dup2() makes has no close-on-exec flag, so it survives execve() while the pipe's
    // original descriptor does not.
    dup2(inRead, STDIN_FILENO);
  } else {
    // Opened by its path from workDir, since the child changes directory only at the end.
    const std::string input =
        options.stdinFile.empty() ? "/dev/null" : workDir + "/" + options.stdinFile;
    dup2(open(input.c_str(), O_RDONLY | O_CLOEXEC), STDIN_FILENO);
  }
  if (options.stdoutMode == StdoutMode::kDevFull) {
    dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
  } else if (outWrite >= 0) {
    dup2(outWrite, STDOUT_FILENO);
  }
  dup2(errWrite, STDERR_FILENO);
  // In this mode there is no pipe, so descriptor 1 is still the test runner's own until it is
  // closed here.
  if (options.stdoutMode == StdoutMode::kClosed) close(STDOUT_FILENO);
  if (options.stdinClosed) close(STDIN_FILENO);
  // The program must cope with these itself; the test runner's own settings must not
  // help it.
  signal(SIGPIPE, SIG_DFL);
  // An ignored signal stays ignored across execve(), and RunQlmr itself ignores SIGPIPE when it
  // feeds standard input.
  signal(SIGXFSZ, SIG_DFL);
  // Set before the extra files are created, so it applies to them too: 0666 under umask 022 gives
  // 0644.
  umask(options.umask);
  for (const ExtraDescriptor& extra : options.descriptors) {
    const int opened = open(extra.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The number asked for may be one that a pipe end holds; by now the pipes are copied to 0, 1
    // and 2, so it can be overwritten. Status 125 marks a failure here, 126 a failed change of
    // directory, 127 a failed exec.
    if (opened < 0 || dup2(opened, extra.number) < 0) _exit(125);
    // open() takes the lowest free number, which is 1 when standard output was closed above.
    // Closing the original leaves that descriptor closed again.
    if (opened != extra.number) close(opened);
    if (extra.removeAfterOpen) unlink(extra.file.c_str());
  }
  // Nothing the test runner holds open goes to the program: its descriptors and
  // their limits are the program's own.
  for (int descriptor = 3; descriptor < 1024; ++descriptor) {
    const bool extra =
        std::any_of(options.descriptors.begin(), options.descriptors.end(),
                    [descriptor](const ExtraDescriptor& e) { return e.number == descriptor; });
    // This includes the child's copy of the write end of its own input pipe; while that stayed
    // open, the program would never see the end of its input.
    if (!extra) close(descriptor);
  }
  if (options.addressSpaceLimit >= 0) {
    // Soft and hard limit are set alike, so the program cannot simply raise the soft one.
    const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                       static_cast<rlim_t>(options.addressSpaceLimit)};
    setrlimit(RLIMIT_AS, &limit);
  }
  // Comes after the extra descriptors are in place: under a limit of 4, dup2() to number 5 would
  // fail.
  if (options.openFilesLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.openFilesLimit),
                       static_cast<rlim_t>(options.openFilesLimit)};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (options.fileSizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                       static_cast<rlim_t>(options.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (ChangeDirectory(workDir) != 0) _exit(126);
  execve(argv[0], argv, envp);
  const char message[] = "e2e runner: exec failed\n";
  if (write(STDERR_FILENO, message, sizeof message - 1) < 0) _exit(127);
  _exit(127);
}

// Reads what the child writes until both pipes close or the deadline passes.
// Returns false on the deadline.
bool Collect(int outRead, int errRead, const RunOptions& options, RunResult& result,
             std::chrono::steady_clock::time_point deadline) {
  const bool closeEarly = options.stdoutMode == StdoutMode::kPipeClosedAfter;
  // With 0 bytes to take, the pipe is closed before anything is read, so even the child's first
  // write can meet a closed pipe.
  if (closeEarly && options.closeAfterBytes == 0 && outRead >= 0) {
    close(outRead);
    outRead = -1;
  }
  char buffer[65536];
  while (outRead >= 0 || errRead >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // poll() skips a negative descriptor and sets its revents to 0, so a pipe already closed can
    // keep its slot.
    pollfd fds[2] = {{outRead, POLLIN, 0}, {errRead, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail("poll");
    // Any event leads to a read, not only POLLIN: a hang-up without data must be read too, to get
    // the 0 that ends this pipe.
    if (outRead >= 0 && fds[0].revents != 0) {
      size_t wanted = sizeof buffer;
      // Never takes more than asked for: with closeAfterBytes 10 and 6 bytes held, at most 4 are
      // read. The difference cannot go below zero, as the pipe is closed once the count is
      // reached.
      if (closeEarly) wanted = std::min(wanted, options.closeAfterBytes - result.out.size());
      const ssize_t got = read(outRead, buffer, wanted);
      if (got > 0) result.out.append(buffer, static_cast<size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR) ||
          (closeEarly && result.out.size() >= options.closeAfterBytes)) {
        close(outRead);
        outRead = -1;
      }
    }
    if (errRead >= 0 && fds[1].revents != 0) {
      const ssize_t got = read(errRead, buffer, sizeof buffer);
      if (got > 0) result.err.append(buffer, static_cast<size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR)) {
        close(errRead);
        errRead = -1;
      }
    }
  }
  // Both read ends belong to this function; those the deadline left open are closed here.
  if (outRead >= 0) close(outRead);
  if (errRead >= 0) close(errRead);
  return std::chrono::steady_clock::now() < deadline;
}

// Waits for the child to end, killing it at the deadline. Returns false when killed.
bool Reap(pid_t child, std::chrono::steady_clock::time_point deadline, int& waitStatus) {
  while (true) {
    // Polled without blocking, because a child can close its outputs and still run on. The check
    // comes before the deadline test, so a child that has already ended counts as ended even when
    // time is up.
    const pid_t done = waitpid(child, &waitStatus, WNOHANG);
    if (done == child) return true;
    if (done < 0 && errno != EINTR) Fail("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGKILL);
  // SIGKILL cannot be caught, so this wait may block; it also keeps the killed child from staying
  // a zombie.
  while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qlmr-e2e-XXXXXX";
  // mkdtemp() replaces the X's in place, so `pattern` holds the real name afterwards. The
  // directory has mode 0700; tests that act as a second user open it up first.
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Path(const std::string& relative) const {
  return relative.empty() ? path_ : path_ + "/" + relative;
}

void TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
  // Makes each leading part in turn: "w/sticky/keep" creates "w", then "w/sticky". A part that
  // exists already is fine.
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    const std::string directory = Path(relative.substr(0, slash));
    if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) Fail("mkdir " + directory);
  }
  std::ofstream file(Path(relative), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushed here so that a failed write is reported; the destructor would swallow it.
  if (!file.flush()) Fail("write " + Path(relative));
}

std::optional<std::string> TempDir::ReadFile(const std::string& relative) const {
  // Opened a directory at a time, so that files deeper than PATH_MAX can be read.
  const std::string path = Path(relative);
  int directory = AT_FDCWD;
  std::string_view rest = path;
  while (rest.size() >= PATH_MAX) {
    const size_t slash = rest.rfind('/', PATH_MAX - 2);
    if (slash == std::string_view::npos) return std::nullopt;
    // O_PATH needs no read permission on the directory. The slash stays in the piece, which has at
    // most 4095 bytes and so fits with its NUL.
    const int next = openat(directory, std::string(rest.substr(0, slash + 1)).c_str(),
                            O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The previous directory is closed before `next` is checked, so the early return leaks
    // nothing.
    if (directory != AT_FDCWD) close(directory);
    if (next < 0) return std::nullopt;
    directory = next;
    rest.remove_prefix(slash + 1);
  }
  const int file = openat(directory, std::string(rest).c_str(), O_RDONLY | O_CLOEXEC);
  if (directory != AT_FDCWD) close(directory);
  if (file < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  while ((got = read(file, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(got));
  close(file);
  // A failed read gives no partial bytes. A directory ends here as well: it opens, but read()
  // refuses it.
  if (got < 0) return std::nullopt;
  return bytes;
}

std::vector<std::string> TempDir::List(const std::string& relative) const {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, the same as an empty one.
  if (DIR* directory = opendir(Path(relative).c_str())) {
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool CanRunAsSecondUser() { return geteuid() == 0 && access(FindSetpriv().c_str(), X_OK) == 0; }

int RunAsSecondUser(const std::vector<std::string>& command, const std::string& workDir) {
  // The "--" ends setpriv's own options, so that arguments like "-s" go to the command.
  std::vector<std::string> arguments = {FindSetpriv(), "--reuid=65534", "--regid=65534",
                                        "--clear-groups", "--"};
  arguments.insert(arguments.end(), command.begin(), command.end());
  std::vector<char*> argv = Pointers(arguments);
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int waitStatus = 0;
  while (waitpid(child, &waitStatus, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

RunResult RunQlmr(const TempDir& dir, const RunOptions& options) {
  RunResult result;
  const std::string workDir = dir.Path(options.workDir);
  RunOptions childOptions = options;
  // The child opens these before it changes to workDir, so they are made full paths here.
  for (ExtraDescriptor& extra : childOptions.descriptors) extra.file = dir.Path(extra.file);

  std::vector<std::string> arguments;
  // At exec, root regains the capabilities that its inheritable set or the bounding set allows, so
  // setpriv has to cut both.
  if (options.dropReadCapabilities && geteuid() == 0) {
    // Root reads every file whatever its mode; without these two capabilities a
    // mode-000 file is unreadable for it too.
    arguments = {FindSetpriv(), "--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-all",
                 "--"};
  }
  arguments.push_back(QLMR_BINARY);
  arguments.insert(arguments.end(), options.args.begin(), options.args.end());
  std::vector<std::string> environment = ChildEnvironment(options.qlmrEnv);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  // In the other two modes both ends stay -1: Collect treats the output as already closed and
  // result.out stays empty.
  const bool outPiped =
      options.stdoutMode == StdoutMode::kPipe || options.stdoutMode == StdoutMode::kPipeClosedAfter;
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (outPiped && pipe2(outPipe, O_CLOEXEC) != 0) Fail("pipe");
  if (pipe2(errPipe, O_CLOEXEC) != 0) Fail("pipe");
  int inPipe[2] = {-1, -1};
  if (options.stdinBytes) {
    if (pipe2(inPipe, O_CLOEXEC) != 0) Fail("pipe");
    // A child that ends before reading everything must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
  }

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    StartChild(childOptions, workDir, inPipe[0], outPipe[1], errPipe[1], argv.data(), envp.data());
  }
  // The parent must drop its write ends, or the pipes would never report their end after the child
  // exits.
  if (outPipe[1] >= 0) close(outPipe[1]);
  close(errPipe[1]);
  // The bytes go in from a thread of their own, so that a child that writes before it
  // has read them all cannot hold both sides.
  std::thread feeder;
  if (inPipe[1] >= 0) {
    // Without a reader left in the parent, a write fails once the child is gone instead of
    // blocking on a full pipe.
    close(inPipe[0]);
    feeder = std::thread([&options, in = inPipe[1]] {
      std::string_view left = *options.stdinBytes;
      while (!left.empty()) {
        const ssize_t written = write(in, left.data(), left.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        left.remove_prefix(static_cast<size_t>(written));
      }
      // Closing is what tells the child that its input ends; with empty stdinBytes it happens at
      // once.
      close(in);
    });
  }

  const bool inTime = Collect(outPipe[0], errPipe[0], options, result, deadline);
  int waitStatus = 0;
  // When Collect ran out of time, Reap gets a deadline of now: one check, then the kill.
  const bool exited = Reap(child, inTime ? deadline : std::chrono::steady_clock::now(), waitStatus);
  // Joined only after the child is reaped. A feeder blocked on a child that never reads is
  // released by the child's end; joining earlier could wait forever.
  if (feeder.joinable()) feeder.join();
  result.timedOut = !inTime || !exited;
  result.exitStatus = exited && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;

  const std::optional<std::string> wordList = dir.ReadFile(
      options.workDir.empty() ? options.wordList : options.workDir + "/" + options.wordList);
  result.wordListExists = wordList.has_value();
  if (wordList) result.wordList = MaskTimes(*wordList);
  return result;
}

std::string MaskTimes(std::string text) {
  for (const std::string_view label : {"Process start - ", "Process end - "}) {
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
      const size_t start = at + label.size();
      // A text cut off within the time, such as "Process end - 12:34", is left as it is.
      if (start + 8 > text.size()) continue;
      const bool isTime = std::all_of(text.begin() + start, text.begin() + start + 8,
                                      [](char c) { return (c >= '0' && c <= '9') || c == ':'; });
      // The replacement has the same 8 characters, so nothing shifts. A text already masked stays
      // the same, since "H" is neither a digit nor a colon.
      if (isTime) text.replace(start, 8, "HH:MM:SS");
    }
  }
  return text;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

std::string InDir(std::string text, const std::string& dir) {
  const std::string mark = "{dir}";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    text.replace(at, mark.size(), dir);
    // Goes on after the inserted text, so a directory name that itself holds the mark cannot cause
    // an endless loop.
    at += dir.size();
  }
  return text;
}

std::string NameLine(const std::string& name) {
  return "\r\nNow extracting from file -> " + name + "\r\n";
}

std::string SkipLine(const std::string& name) { return "\r\n\r\nSkipping " + name + " ...\r\n"; }

std::string ConsoleStart() {
  std::vector<std::string> lines(21, "");
  lines.push_back("QLMr 1.00 - Quillmare word list builder");
  return CrLfLines(lines);
}

std::string ConsoleEnd(const std::string& outputName, bool quiet) {
  // When quiet, the text ends exactly with "Process complete." and CR LF; tests cut that line off
  // by its length to get the console of a run that fails while writing.
  return CrLfLines({"", "Now sorting...", "", "Done Sorting.", "",
                    "Now writing output file -> " + outputName, "Process complete."}) +
         (quiet ? "" : "\a");
}

std::string WordListText(const ExpectedWordList& list) {
  const std::string lead = "#            ";
  std::vector<std::string> lines = {"#", lead + "Wordlist produced by QLMr 1.00", "#",
                                    lead + "Written by the Quillmare authors", "#"};
  if (!list.noComments) {
    lines.insert(lines.end(), {lead + "Process start - HH:MM:SS", "#", lead + "ACTIVE OPTIONS:"});
    // An option given as "" still makes a line, of "#" and 12 blanks; the tests pass {""} for a
    // run with -q alone.
    for (const std::string& option : list.options) lines.push_back(lead + option);
  }
  lines.push_back(lead + "Input filemask : " + list.inputMask);
  if (!list.excludeMask.empty()) lines.push_back(lead + "Exclude mask   : " + list.excludeMask);
  lines.insert(lines.end(), {lead + "Output file    : " + list.outputName, "#",
                             lead + "This utility is dedicated to Ilvane and jKOR.", "#", ""});
  // Taken in the order given, so the caller must list them as the program sorts them.
  lines.insert(lines.end(), list.words.begin(), list.words.end());
  if (!list.noComments) {
    const FooterCounts& footer = list.footer;
    // The matching count comes from list.words, the total from the caller. A file holding "alpha",
    // read also through a link, has footer {12, 2, 5}: 12 bytes and 2 words in total, but 1
    // matching.
    lines.insert(
        lines.end(),
        {"", "#",
         lead + "Bytes processed : " + std::to_string(footer.bytes) +
             " <Total words : " + std::to_string(footer.totalWords) + ">",
         "#", lead + "Words matching search specs : " + std::to_string(list.words.size()), "#",
         lead + "Longest word : " + std::to_string(footer.longestShown) + " characters.", "#",
         lead + "Process end - HH:MM:SS", "#", ""});
  }
  return CrLfLines(lines);
}

}  // namespace qlmr_e2e
