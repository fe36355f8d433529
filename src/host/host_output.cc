// The word-list file: written to a new file beside its target that replaces it only
// when complete, so that an existing list is replaced only by a whole new one. Names
// are resolved with directory descriptors, never as text, so that what is written is
// what open(2) would reach.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host.h"
#include "host/host_internal.h"

namespace qlmr {
namespace {

constexpr size_t kOutputBufferSize = 64 * 1024;
constexpr off_t kSyncStep = off_t{4} << 20;
// Keeps the temporary name within the 255 bytes a directory entry may have.
constexpr size_t kMaxTemporaryBaseName = 200;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Where a name leads: the directory that holds the final entry, and that entry.
struct ResolvedName {
  int directory = -1;      // O_PATH descriptor of the directory holding `entry`
  std::string entry;       // the final entry's name in it, links followed
  std::string targetText;  // the target's path as text, for messages only
  bool linkFollowed = false;
  bool throughKernel = false;  // a /proc link (/dev/fd/N): only open(2) knows its file
  bool foreign = false;        // planted by another user in a shared directory
};

struct OutputFile {
  int descriptor = -1;         // open while a word list is being written
  bool ownDescriptor = false;  // false for standard output, which is never closed
  bool standardOutput = false;
  int directory = -1;      // O_PATH descriptor of the target's directory
  std::string entry;       // the target's name in `directory`
  std::string temporary;   // the hidden name of the new list; empty until it has one
  bool anonymous = false;  // an O_TMPFILE file, given a name only when complete
  bool replaces = false;   // the list goes in by rename (not written in place)
  struct stat own {};      // the new file itself, so that no other is removed by its name
  std::string buffer;      // bytes not yet written
  int error = 0;           // the first failure, kept until the file is closed
  off_t written = 0;       // the bytes written to a file that replaces another
  off_t syncStarted = 0;   // the bytes of it sent on their way to the disk
};

OutputFile output;                  // one word list per run
bool namedTemporariesOnly = false;  // tests: take the path of file systems without O_TMPFILE
bool directoryRefused = false;      // the target's directory would not take the new file
std::string refusedTargetText;      // the target as text when links led to it; else empty

// What the signal handler needs to remove a named temporary file, kept where an
// asynchronous handler may read it.
volatile sig_atomic_t cleanupArmed = 0;
int cleanupDirectory = -1;
char cleanupName[NAME_MAX + 1];
struct sigaction savedActions[3];
bool handlersInstalled = false;

bool Fail(int errorNumber) {
  SetHostError(errorNumber);
  return false;
}

void CloseQuietly(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

// Ends the process by `signalNumber` as it would have ended, but without leaving the
// temporary file behind.
void RemoveTemporaryAndDie(int signalNumber) {
  if (cleanupArmed) unlinkat(cleanupDirectory, cleanupName, 0);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void InstallCleanupHandlers() {
  if (handlersInstalled) return;
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndDie;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < 3; ++i) {
    sigaction(kCleanupSignals[i], nullptr, &savedActions[i]);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (savedActions[i].sa_handler == SIG_IGN) continue;
    sigaction(kCleanupSignals[i], &action, nullptr);
  }
  handlersInstalled = true;
}

void RestoreSignalHandlers() {
  if (!handlersInstalled) return;
  for (size_t i = 0; i < 3; ++i) sigaction(kCleanupSignals[i], &savedActions[i], nullptr);
  handlersInstalled = false;
}

// Blocks the cleanup signals while a name is made or removed, so that the handler
// never sees a name half recorded; `previous` gives the mask back as it was.
void BlockCleanupSignals(sigset_t& previous) {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kCleanupSignals) sigaddset(&set, signalNumber);
  sigprocmask(SIG_BLOCK, &set, &previous);
}

void RestoreSignalMask(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

void ArmCleanup(const std::string& name) {
  std::memcpy(cleanupName, name.c_str(), name.size() + 1);
  cleanupDirectory = output.directory;
  cleanupArmed = 1;
}

// Splits `text` into its directory part (through the last "/") and the entry after it.
// A name that ends in "/" stands for the directory itself.
void SplitName(std::string_view text, std::string_view& directory, std::string& entry) {
  const size_t slash = text.rfind('/');
  directory = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash + 1);
  entry = std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
  if (entry.empty()) entry = ".";
}

// Follows the links of `name` to the entry a write would reach, one link at a time,
// applying the shared-directory rule to each. A dangling link gives the entry it
// points to, which is then created, as a shell redirection would create it.
bool Resolve(const std::string& name, ResolvedName& resolved) {
  resolved = ResolvedName{};
  if (name.empty()) return Fail(ENOENT);
  std::string_view directoryText;
  SplitName(name, directoryText, resolved.entry);
  resolved.targetText = name;
  int hops = 0;
  resolved.directory = OpenDirectoryPart(AT_FDCWD, directoryText, hops, resolved.foreign);
  if (resolved.foreign) return true;
  if (resolved.directory < 0) return Fail(errno);
  while (hops++ < kMaxLinkHops) {
    struct stat status;
    if (fstatat(resolved.directory, resolved.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? true : Fail(errno);
    }
    resolved.foreign = Planted(resolved.directory, status);
    if (!S_ISLNK(status.st_mode) || resolved.foreign) return true;
    if (InProc(resolved.directory)) {
      resolved.throughKernel = true;
      return true;
    }
    std::string link;
    if (!ReadLink(resolved.directory, resolved.entry, link)) return Fail(errno);
    if (link.empty()) return Fail(ENOENT);
    resolved.linkFollowed = true;
    const size_t slash = resolved.targetText.rfind('/');
    resolved.targetText = link.front() == '/' || slash == std::string::npos
                              ? link
                              : resolved.targetText.substr(0, slash + 1) + link;
    SplitName(link, directoryText, resolved.entry);
    const int next = OpenDirectoryPart(resolved.directory, directoryText, hops, resolved.foreign);
    const int saved = errno;
    CloseQuietly(resolved.directory);
    resolved.directory = next;
    if (resolved.foreign) return true;
    if (next < 0) return Fail(saved);
  }
  return Fail(ELOOP);
}

TargetStamp StampOf(const struct stat& status) {
  TargetStamp stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(status.st_dev);
  stamp.inode = static_cast<uint64_t>(status.st_ino);
  stamp.size = static_cast<int64_t>(status.st_size);
  stamp.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                              static_cast<int64_t>(status.st_mtim.tv_nsec);
  return stamp;
}

bool SameFile(const TargetStamp& a, const TargetStamp& b) {
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode;
}

// A fresh hidden name beside the target, different on each call.
std::string TemporaryName() {
  static unsigned long long unique = 0;
  if (unique == 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unique = static_cast<unsigned long long>(now.tv_nsec) ^
             (static_cast<unsigned long long>(getpid()) << 32) ^ 1;
  }
  unique = unique * 6364136223846793005ULL + 1442695040888963407ULL;
  std::string base = output.entry.substr(0, kMaxTemporaryBaseName);
  return "." + base + "." + std::to_string((unique >> 16) % 1000000000ULL);
}

// Creates the new list's file in the target's directory: an O_TMPFILE file that has
// no name until it is complete, or, where the file system cannot make one, a hidden
// name: "." and the target's name first, so that a leftover matches no "*" mask.
bool CreateTemporary() {
  // 0666 lets the umask decide, as for any file the user creates.
  // The nameless file is given its name through /proc at the end; without /proc
  // that could fail when the list is complete, so the named file is made instead.
  if (!namedTemporariesOnly && access("/proc/self/fd", X_OK) == 0) {
    output.descriptor = openat(output.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (output.descriptor >= 0) {
      output.anonymous = true;
      return true;
    }
  }
  sigset_t previousMask;
  BlockCleanupSignals(previousMask);
  std::string name;
  for (int attempt = 0; attempt < 100 && output.descriptor < 0; ++attempt) {
    name = TemporaryName();
    output.descriptor =
        openat(output.directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (output.descriptor < 0 && errno != EEXIST) break;
  }
  const int saved = errno;
  if (output.descriptor >= 0) {
    output.temporary = name;
    ArmCleanup(name);
  }
  RestoreSignalMask(previousMask);
  if (output.descriptor >= 0) return true;
  errno = saved;
  return Fail(saved);
}

// Gives the new file the owner, mode and extended attributes of the list it replaces.
void CarryOverAttributes(const struct stat& status) {
  // Owner first: a change of owner clears the set-id bits. Only a privileged process
  // may give a file away; when that fails the file stays ours, and the set-id bits
  // are not carried over to an owner they were not meant for.
  const bool owned = fchown(output.descriptor, status.st_uid, status.st_gid) == 0;
  fchmod(output.descriptor, status.st_mode & (owned ? 07777 : 0777));
  const int old = openat(output.directory, output.entry.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (old < 0) return;
  std::string names(4096, '\0');
  ssize_t length = flistxattr(old, names.data(), names.size());
  if (length < 0 && errno == ERANGE) {
    length = flistxattr(old, nullptr, 0);
    if (length > 0) names.assign(static_cast<size_t>(length), '\0');
    length = length > 0 ? flistxattr(old, names.data(), names.size()) : -1;
  }
  std::string value;
  for (size_t at = 0; length > 0 && at < static_cast<size_t>(length);) {
    const char* attribute = names.c_str() + at;
    at += std::strlen(attribute) + 1;
    const ssize_t size = fgetxattr(old, attribute, nullptr, 0);
    if (size < 0) continue;
    value.assign(static_cast<size_t>(size), '\0');
    const ssize_t got = fgetxattr(old, attribute, value.data(), value.size());
    // Those the user may not set (security.*, trusted.*) are simply not kept.
    if (got >= 0) {
      fsetxattr(output.descriptor, attribute, value.data(), static_cast<size_t>(got), 0);
    }
  }
  close(old);
}

// Opens an existing target that is written where it is: a device, a FIFO (which
// waits for a reader, as a shell redirection waits), or a /dev/fd descriptor.
bool OpenInPlace(bool throughKernel) {
  output.descriptor = openat(output.directory, output.entry.c_str(),
                             O_WRONLY | O_NOCTTY | O_CLOEXEC | (throughKernel ? 0 : O_NOFOLLOW));
  if (output.descriptor < 0 && errno == ELOOP && !throughKernel) {
    SetHostErrorText("Replaced by a link while it was opened");
    return false;
  }
  if (output.descriptor < 0) return Fail(errno);
  output.ownDescriptor = true;
  struct stat status;
  if (fstat(output.descriptor, &status) != 0) return Fail(errno);
  if (S_ISBLK(status.st_mode)) {
    SetHostErrorText("Block device, not written");
    return false;
  }
  if (S_ISREG(status.st_mode)) {
    // Only a descriptor of /dev/fd reaches a regular file here; it is written as
    // a shell redirection writes it. Anything else swapped in since the look is
    // left alone.
    if (!throughKernel) {
      SetHostErrorText("Replaced by a regular file while it was opened");
      return false;
    }
    if (ftruncate(output.descriptor, 0) != 0) return Fail(errno);
  }
  return true;
}

// Gives up a file still open from an earlier run in this process.
void AbandonOutput() {
  sigset_t previousMask;
  BlockCleanupSignals(previousMask);
  if (output.ownDescriptor) CloseQuietly(output.descriptor);
  // Only the new file goes: a race at the rename can leave another file under its
  // name for a moment.
  struct stat named;
  if (!output.temporary.empty() &&
      fstatat(output.directory, output.temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      (output.own.st_ino == 0 ||
       (named.st_dev == output.own.st_dev && named.st_ino == output.own.st_ino))) {
    unlinkat(output.directory, output.temporary.c_str(), 0);
  }
  cleanupArmed = 0;
  RestoreSignalMask(previousMask);
  RestoreSignalHandlers();
  if (output.standardOutput) signal(SIGPIPE, SIG_IGN);
  CloseQuietly(output.directory);
  output = OutputFile{};
}

// Writes `text` into the list. A file that replaces another is synced before it is put in
// place; its bytes are sent on their way to the disk every kSyncStep, so that the sync at
// the end waits for little more than the last of them.
void WriteToList(std::string_view text) {
  if (output.error != 0) return;
  if (!WriteFully(output.descriptor, text)) {
    output.error = errno;
    return;
  }
  if (!output.replaces) return;
  output.written += static_cast<off_t>(text.size());
  if (output.written - output.syncStarted >= kSyncStep) {
    // Only a start: a failure shows at the sync.
    sync_file_range(output.descriptor, output.syncStarted, output.written - output.syncStarted,
                    SYNC_FILE_RANGE_WRITE);
    output.syncStarted = output.written;
  }
}

void Flush() {
  WriteToList(output.buffer);
  output.buffer.clear();
}

bool StartOutput(const std::string& path) {
  ResolvedName resolved;
  const bool found = Resolve(path, resolved);
  output.directory = resolved.directory;
  resolved.directory = -1;
  output.entry = resolved.entry;
  if (!found) return false;
  if (resolved.foreign) {
    SetHostErrorText("Owned by another user in a shared directory");
    return false;
  }
  if (resolved.throughKernel) return OpenInPlace(true);
  struct stat status;
  const bool exists =
      fstatat(output.directory, output.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  if (exists && S_ISDIR(status.st_mode)) return Fail(EISDIR);
  if (exists && !S_ISREG(status.st_mode)) return OpenInPlace(false);
  // Before the file exists, so that no signal can come between its name and its
  // removal.
  InstallCleanupHandlers();
  if (!CreateTemporary()) {
    directoryRefused = errno == EACCES || errno == EPERM;
    if (resolved.linkFollowed) refusedTargetText = ExpandPath(resolved.targetText);
    return false;
  }
  output.ownDescriptor = true;
  output.replaces = true;
  output.written = 0;
  output.syncStarted = 0;
  if (fstat(output.descriptor, &output.own) != 0) return Fail(errno);
  if (exists) CarryOverAttributes(status);
  return true;
}

// Gives the anonymous file its hidden name, so that rename can put it in place.
bool LinkAnonymous() {
  const std::string procPath = "/proc/self/fd/" + std::to_string(output.descriptor);
  sigset_t previousMask;
  BlockCleanupSignals(previousMask);
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName();
    if (linkat(AT_FDCWD, procPath.c_str(), output.directory, name.c_str(), AT_SYMLINK_FOLLOW) ==
            0 ||
        (errno == ENOENT &&
         linkat(output.descriptor, "", output.directory, name.c_str(), AT_EMPTY_PATH) == 0)) {
      output.temporary = name;
      ArmCleanup(name);
      error = 0;
      break;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  RestoreSignalMask(previousMask);
  return error == 0 ? true : Fail(error);
}

}  // namespace

void UseNamedTemporaryFiles(bool named) { namedTemporariesOnly = named; }

bool NamedTemporariesOnly() { return namedTemporariesOnly; }

OutputTarget ExamineOutputTarget(const std::string& path) {
  OutputTarget target;
  ResolvedName resolved;
  if (!Resolve(path, resolved)) {
    target.kind = OutputKind::kUnreachable;
    CloseQuietly(resolved.directory);
    return target;
  }
  target.foreignInSharedDirectory = resolved.foreign;
  if (resolved.foreign) {
    // Nothing behind a planted link is looked at.
    CloseQuietly(resolved.directory);
    return target;
  }
  struct stat status;
  const int follow = resolved.throughKernel ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fstatat(resolved.directory, resolved.entry.c_str(), &status, follow) != 0) {
    target.kind = errno == ENOENT && !resolved.throughKernel ? OutputKind::kMissing
                                                             : OutputKind::kUnreachable;
    if (target.kind == OutputKind::kUnreachable) SetHostError(errno);
  } else if (S_ISREG(status.st_mode)) {
    target.kind = OutputKind::kRegular;
    target.stamp = StampOf(status);
    target.size = static_cast<int64_t>(status.st_size);
    target.readOnly =
        faccessat(resolved.directory, resolved.entry.c_str(), W_OK, AT_EACCESS) != 0 &&
        errno == EACCES;
  } else if (S_ISDIR(status.st_mode)) {
    target.kind = OutputKind::kDirectory;
  } else if (S_ISBLK(status.st_mode)) {
    target.kind = OutputKind::kBlockDevice;
  } else {
    target.kind = OutputKind::kInPlace;
  }
  CloseQuietly(resolved.directory);
  return target;
}

bool CreateOutputFile(const std::string& path) {
  AbandonOutput();
  directoryRefused = false;
  refusedTargetText.clear();
  if (!StartOutput(path)) {
    const std::string reason = HostErrorText();
    AbandonOutput();
    SetHostErrorText(reason);
    return false;
  }
  output.buffer.reserve(kOutputBufferSize);
  return true;
}

bool CreateStandardOutput() {
  AbandonOutput();
  // Descriptor 1 was opened on /dev/null for a closed standard output: the list would
  // be lost while the run said it was written.
  if (!StandardOutputWasOpen()) return false;
  // A reader that stops early ends the run quietly, as it ends other tools.
  signal(SIGPIPE, SIG_DFL);
  output.descriptor = STDOUT_FILENO;
  output.standardOutput = true;
  output.buffer.reserve(kOutputBufferSize);
  return true;
}

std::string OutputFailureName(const std::string& shown) {
  if (!directoryRefused) return shown;
  const std::string& target = refusedTargetText.empty() ? shown : refusedTargetText;
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : target.substr(0, slash);
}

void WriteOutput(std::string_view text) {
  if (output.descriptor < 0 || output.error != 0) return;
  // A text the size of the buffer goes out as it is, after what the buffer holds:
  // copying it first would only cost time.
  if (text.size() >= kOutputBufferSize) {
    Flush();
    WriteToList(text);
    return;
  }
  output.buffer += text;
  if (output.buffer.size() >= kOutputBufferSize) Flush();
}

void WriteOutputLine(std::string_view text) {
  WriteOutput(text);
  WriteOutput("\r\n");
}

bool FinishOutputFile() {
  // Nothing open: the create failed, and HostErrorText still tells why.
  if (output.descriptor < 0) return false;
  Flush();
  // The data must be on the disk before the rename makes it the word list; file
  // systems that cannot sync say so with EINVAL or EROFS, which is no loss.
  if (output.replaces && output.error == 0 && fsync(output.descriptor) != 0 && errno != EINVAL &&
      errno != EROFS && errno != ENOTSUP) {
    output.error = errno;
  }
  if (output.anonymous && output.error == 0 && !LinkAnonymous()) output.error = errno;
  if (output.ownDescriptor) {
    // On Linux the descriptor is gone after close() even when it says EINTR.
    if (close(output.descriptor) != 0 && output.error == 0 && errno != EINTR) {
      output.error = errno;
    }
  } else {
    // Standard output stays open for whoever shares it; closing a copy still brings
    // out a failure that the file system reports only at close.
    const int copy = dup(output.descriptor);
    if (copy >= 0 && close(copy) != 0 && output.error == 0 && errno != EINTR) {
      output.error = errno;
    }
  }
  output.descriptor = -1;
  output.ownDescriptor = false;
  if (output.error == 0) return true;
  const int error = output.error;
  AbandonOutput();
  return Fail(error);
}

bool OutputWrittenInPlace() { return !output.replaces; }

namespace {

// The target as it is now in `now`, which says nothing is there when nothing is; false
// with errno set when it cannot be looked at.
bool StampTargetNow(TargetStamp& now) {
  struct stat status;
  now = TargetStamp{};
  if (fstatat(output.directory, output.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    now = StampOf(status);
    return true;
  }
  return errno == ENOENT;
}

// True when the file system cannot rename that way, so that another way must do.
bool RenameUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// The rename that may not be raced: an exchange with the file checked, undone when
// another file was there; a rename that never replaces where nothing was. `error` is
// set on a failure, and to ENOTSUP where the file system offers neither.
PlaceResult ExchangeOrCreate(const TargetStamp& checked, int& error) {
  const char* temporary = output.temporary.c_str();
  const char* entry = output.entry.c_str();
  if (!checked.exists) {
    if (renameat2(output.directory, temporary, output.directory, entry, RENAME_NOREPLACE) == 0) {
      return PlaceResult::kPlaced;
    }
    error = errno;
    return error == EEXIST ? PlaceResult::kTargetChanged : PlaceResult::kFailed;
  }
  if (renameat2(output.directory, temporary, output.directory, entry, RENAME_EXCHANGE) != 0) {
    error = errno;
    // Gone since the check: whatever is there now is checked again.
    return error == ENOENT ? PlaceResult::kTargetChanged : PlaceResult::kFailed;
  }
  struct stat displaced;
  if (fstatat(output.directory, temporary, &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(StampOf(displaced), checked)) {
    // The file checked now has the temporary name: it goes, as a rename would remove it.
    unlinkat(output.directory, temporary, 0);
    return PlaceResult::kPlaced;
  }
  // Another file had taken the name: it gets it back, and is checked in its turn.
  if (renameat2(output.directory, temporary, output.directory, entry, RENAME_EXCHANGE) != 0) {
    error = errno;
    return PlaceResult::kFailed;
  }
  return PlaceResult::kTargetChanged;
}

// Where the file system cannot exchange: the target is compared right before the
// rename, which leaves only the moment between the two.
PlaceResult CompareAndRename(const TargetStamp& checked, int& error) {
  TargetStamp now;
  if (!StampTargetNow(now)) {
    error = errno;
    return PlaceResult::kFailed;
  }
  if (!SameFile(now, checked) || now.size != checked.size ||
      now.modifiedNanoseconds != checked.modifiedNanoseconds) {
    return PlaceResult::kTargetChanged;
  }
  if (renameat(output.directory, output.temporary.c_str(), output.directory,
               output.entry.c_str()) == 0) {
    return PlaceResult::kPlaced;
  }
  error = errno;
  return PlaceResult::kFailed;
}

}  // namespace

PlaceResult PlaceCheckedOutputFile(const TargetStamp& checked) {
  if (!output.replaces) {
    AbandonOutput();
    return PlaceResult::kPlaced;
  }
  sigset_t previousMask;
  // The signal handler removes the temporary name, which for a moment is the file
  // displaced: no signal may come between the exchange and its end.
  BlockCleanupSignals(previousMask);
  int error = 0;
  PlaceResult result = ExchangeOrCreate(checked, error);
  if (result == PlaceResult::kFailed && RenameUnsupported(error)) {
    error = 0;
    result = CompareAndRename(checked, error);
  }
  if (result == PlaceResult::kPlaced) {
    output.temporary.clear();
    cleanupArmed = 0;
  }
  RestoreSignalMask(previousMask);
  if (result == PlaceResult::kTargetChanged) return result;
  AbandonOutput();
  if (result == PlaceResult::kFailed) SetHostError(error);
  return result;
}

void DiscardOutputFile() { AbandonOutput(); }

bool CloseOutputFile() {
  if (!FinishOutputFile()) return false;
  // A target that cannot be looked at cannot be exchanged either: that failure is the
  // one reported.
  TargetStamp now;
  StampTargetNow(now);
  return PlaceCheckedOutputFile(now) == PlaceResult::kPlaced;
}

}  // namespace qlmr
