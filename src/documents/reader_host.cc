// The document reader's calls into the operating system.
#include "documents/reader_host.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace qlmr {
namespace {

std::string errorText;

void KeepError(int errorNumber) { errorText = std::strerror(errorNumber); }

// Under AddressSanitizer the process reserves terabytes of address space for its
// shadow memory, so an address-space limit would stop every worker at its start; and
// its leak check at the reader's exit lists the threads in /proc and stops them with
// ptrace, so the reader's own filter leaves both to it there. Workers end with
// _exit(), which runs no leak check, and keep their filter whole.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool AddRule(scmp_filter_ctx filter, uint32_t action, int call) {
  return seccomp_rule_add(filter, action, call, 0) == 0;
}

// Allows `call` when its argument `argument`, masked with `mask`, equals `value`.
bool AllowWhen(scmp_filter_ctx filter, int call, unsigned argument, uint64_t mask, uint64_t value) {
  scmp_arg_cmp compare{};
  compare.arg = argument;
  compare.op = SCMP_CMP_MASKED_EQ;
  compare.datum_a = mask;
  compare.datum_b = value;
  return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, 1, &compare) == 0;
}

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      KeepError(written < 0 ? errno : EIO);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The workers' filter, compiled once: building it with libseccomp in every worker
// would cost more than many a small document's parse.
std::vector<sock_filter> workerFilter;

// The workers may write to 1 and 2, manage their memory and end; an open fails with
// EACCES, any other call ends the worker.
bool CompileWorkerFilter() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  bool ok = filter != nullptr;
  for (const uint64_t descriptor : {1, 2}) {
    ok = ok && AllowWhen(filter, SCMP_SYS(write), 0, ~uint64_t{0}, descriptor);
  }
  // Memory may be mapped and protected, but never made executable.
  ok = ok && AllowWhen(filter, SCMP_SYS(mprotect), 2, PROT_EXEC, 0);
  ok = ok && AllowWhen(filter, SCMP_SYS(mmap), 2, PROT_EXEC, 0);
  for (const int call : {SCMP_SYS(munmap),        SCMP_SYS(mremap),         SCMP_SYS(brk),
                         SCMP_SYS(madvise),       SCMP_SYS(exit),           SCMP_SYS(exit_group),
                         SCMP_SYS(rt_sigreturn),  SCMP_SYS(rt_sigprocmask), SCMP_SYS(futex),
                         SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday),   SCMP_SYS(getpid),
                         SCMP_SYS(gettid),        SCMP_SYS(tgkill),         SCMP_SYS(close),
                         SCMP_SYS(fstat),         SCMP_SYS(newfstatat),     SCMP_SYS(getrandom),
                         SCMP_SYS(sched_yield),   SCMP_SYS(sigaltstack)}) {
    ok = ok && AddRule(filter, SCMP_ACT_ALLOW, call);
  }
  // A library's lazy look-up of a data file fails as a missing file would.
  for (const int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2)}) {
    ok = ok && AddRule(filter, SCMP_ACT_ERRNO(EACCES), call);
  }
  // libseccomp writes the program to a descriptor: an anonymous file, which the
  // reader's filter allows.
  const int file = memfd_create("worker-filter", MFD_CLOEXEC);
  ok = ok && file >= 0 && seccomp_export_bpf(filter, file) == 0;
  if (filter != nullptr) seccomp_release(filter);
  const off_t size = ok ? lseek(file, 0, SEEK_END) : 0;
  ok = ok && size > 0 && size % static_cast<off_t>(sizeof(sock_filter)) == 0;
  if (ok) {
    workerFilter.resize(static_cast<size_t>(size) / sizeof(sock_filter));
    ok = pread(file, workerFilter.data(), static_cast<size_t>(size), 0) == size;
  }
  if (file >= 0) close(file);
  if (!ok) workerFilter.clear();
  return ok;
}

}  // namespace

const std::string& ReaderErrorText() { return errorText; }

void PrepareReaderProcess() {
  signal(SIGPIPE, SIG_IGN);
  // The C library reads the zone file the first time a local time is asked for;
  // after the filter that open would fail.
  tzset();
}

bool ConfineReader(std::string& reason) {
  if (!CompileWorkerFilter()) {
    reason = "the workers' system call filter could not be made";
    return false;
  }
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  bool ok = filter != nullptr;
  const uint32_t refuse = SCMP_ACT_ERRNO(EACCES);
  for (const int call : {SCMP_SYS(socket), SCMP_SYS(connect)}) {
    ok = ok && AddRule(filter, refuse, call);
  }
  if (!kSanitized) {
    for (const int call :
         {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(creat), SCMP_SYS(openat2), SCMP_SYS(ptrace)}) {
      ok = ok && AddRule(filter, refuse, call);
    }
  }
  // A library that would start a program to decompress (none should) ends the reader
  // rather than run it.
  for (const int call : {SCMP_SYS(execve), SCMP_SYS(execveat)}) {
    ok = ok && AddRule(filter, SCMP_ACT_KILL_PROCESS, call);
  }
  ok = ok && seccomp_load(filter) == 0;
  if (!ok) reason = "the system call filter could not be loaded";
  if (filter != nullptr) seccomp_release(filter);
  return ok;
}

bool ReceiveDocument(int& descriptor) {
  char byte = 0;
  iovec part{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(0, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
      std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
      return true;
    }
  }
  return false;
}

int64_t DocumentSize(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<int64_t>(status.st_size);
}

int64_t ReadDocumentAt(int descriptor, int64_t offset, uint8_t* buffer, size_t count) {
  ssize_t got;
  do {
    got = pread(descriptor, buffer, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  // qlmr opens its input files non-blocking; a FIFO that has nothing yet is waited for
  // here, as a blocking read would.
  if (got < 0 && errno == ESPIPE) {
    do {
      got = read(descriptor, buffer, count);
      if (got < 0 && errno == EAGAIN) {
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        got = -2;
      }
    } while ((got < 0 && errno == EINTR) || got == -2);
  }
  if (got < 0) KeepError(errno);
  return got;
}

void CloseDocument(int descriptor) { close(descriptor); }

bool WriteReply(std::string_view bytes) { return WriteAll(1, bytes); }

bool StartWorker(Worker& worker, std::string& reason) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    reason = std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    close(ends[0]);
    worker.pid = 0;
    worker.descriptor = ends[1];
    return true;
  }
  close(ends[1]);
  worker.pid = pid;
  worker.descriptor = ends[0];
  return true;
}

void ConfineWorker(const Worker& worker, const WorkerLimits& limits) {
  if (dup2(worker.descriptor, 1) < 0) _exit(126);
  // The socket to qlmr (0) and the document's own descriptor are closed: the worker
  // has the document's bytes in memory and needs no descriptor but its pipe.
  close(0);
  close_range(3, ~0u, 0);
  const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds),
                   static_cast<rlim_t>(limits.cpuSeconds + 1)};
  setrlimit(RLIMIT_CPU, &cpu);
  if (!kSanitized && limits.memoryBytes > 0) {
    const rlimit memory{static_cast<rlim_t>(limits.memoryBytes),
                        static_cast<rlim_t>(limits.memoryBytes)};
    setrlimit(RLIMIT_AS, &memory);
  }
  if (workerFilter.empty() && !CompileWorkerFilter()) _exit(126);
  const sock_fprog program{static_cast<unsigned short>(workerFilter.size()), workerFilter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    _exit(126);
  }
}

bool WriteWorkerOutput(std::string_view bytes) { return WriteAll(1, bytes); }

void EndWorker(int status) { _exit(status); }

void ReadWorkerOutput(Worker& worker, size_t limit, std::string& output, bool& overLimit) {
  overLimit = false;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(worker.descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (output.size() + static_cast<size_t>(got) > limit) {
      output.append(buffer, limit - output.size());
      overLimit = true;
      break;
    }
    output.append(buffer, static_cast<size_t>(got));
  }
  close(worker.descriptor);
  worker.descriptor = -1;
}

std::string FinishWorker(Worker& worker, bool stop) {
  if (stop) kill(worker.pid, SIGKILL);
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  worker.pid = 0;
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return "its reader could not start";
  }
  if (!WIFSIGNALED(status)) return "its reader ended abnormally";
  switch (WTERMSIG(status)) {
    case SIGSYS:
      return "its reader was stopped by the system call filter";
    case SIGXCPU:
    case SIGKILL:
      return stop ? std::string() : "its reader used up its CPU time";
    default:
      return std::string("its reader crashed (") + strsignal(WTERMSIG(status)) + ")";
  }
}

}  // namespace qlmr
