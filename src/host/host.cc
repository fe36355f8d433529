// The process, its arguments, environment and clock, the diagnostics on standard
// error and the console on standard output.
#include "host/host.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "host/host_internal.h"

namespace qlmr {
namespace {

std::vector<std::string> commandLine;  // the arguments after the program name
// Why the latest failing host call failed. Each thread has its own, so that a reader
// thread's failure cannot change the reason another thread is about to report.
thread_local std::string hostErrorText;
thread_local int hostErrorNumber = 0;  // the system's number for it; 0 for none
bool consoleSilenced = false;          // a console write failed; the console stays quiet
// Which of descriptors 0, 1 and 2 were closed when the process started: they are
// opened on /dev/null, but a list or an input meant for them has nowhere to go.
bool closedAtStart[3] = {false, false, false};

// Memory held from the start and given back the first time an allocation fails, so
// that the failure can still be thrown, caught and reported: without it a limit
// that also denied the C++ library its own reserve would end the process by abort.
constexpr size_t kMemoryReserveSize = 128 * 1024;
std::atomic<void*> memoryReserve{nullptr};

void GiveBackMemoryReserve() {
  std::free(memoryReserve.exchange(nullptr));
  // The next failure throws: there is nothing more to give.
  std::set_new_handler(nullptr);
}

// Standard error's lines and the status line between them, which another thread
// draws: one writer at a time.
std::mutex standardErrorLock;
bool statusLineShown = false;  // (standardErrorLock) the last bytes written are the status line

// Takes the status line back to an empty line: the cursor to its start, the rest erased.
constexpr std::string_view kEraseLine = "\r\x1b[K";

// Where output is held back, while it is.
HeldOutput* heldOutput = nullptr;

// Keeps `text` for later when output is held back; false when it is to go out now.
bool Held(bool toStandardError, std::string_view text) {
  if (heldOutput == nullptr) return false;
  // Pieces of a bounded size, so that thousands of name lines never need one large
  // block copied as it grows.
  constexpr size_t kHeldPieceSize = 64 * 1024;
  std::vector<HeldPiece>& pieces = heldOutput->pieces;
  if (pieces.empty() || pieces.back().toStandardError != toStandardError ||
      pieces.back().bytes.size() + text.size() > kHeldPieceSize) {
    pieces.push_back({toStandardError, std::string()});
  }
  pieces.back().bytes += text;
  return true;
}

}  // namespace

bool WriteFully(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone left the descriptor non-blocking: wait until it takes more.
      pollfd ready{descriptor, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (written == 0) errno = EIO;
    return false;
  }
  return true;
}

void SetHostError(int errorNumber) {
  hostErrorText = std::strerror(errorNumber);
  hostErrorNumber = errorNumber;
}

void SetHostErrorText(std::string_view reason) {
  hostErrorText = reason;
  hostErrorNumber = 0;
}

bool HostFailureWasForWantOfResources() {
  return hostErrorNumber == EMFILE || hostErrorNumber == ENFILE || hostErrorNumber == ENOMEM;
}

const std::string& HostErrorText() { return hostErrorText; }

void ReportOutOfMemory(std::string_view consequence) {
  // Pieces written as they are, in one call: building the line could need the
  // memory that ran out.
  const char* reason = std::strerror(ENOMEM);
  char prefix[] = "qlmr: ";
  char between[] = "; ";
  char end[] = "\n";
  iovec pieces[] = {{prefix, 6},
                    {const_cast<char*>(reason), std::strlen(reason)},
                    {between, consequence.empty() ? 0u : 2u},
                    {const_cast<char*>(consequence.data()), consequence.size()},
                    {end, 1}};
  if (writev(STDERR_FILENO, pieces, 5) < 0) return;
}

bool PrepareProcess(int argc, char** argv) {
  // Going up from 0, open() returns the lowest free number, which is the closed one.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    closedAtStart[descriptor] = false;
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[descriptor] = true;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  if (memoryReserve.load() == nullptr) {
    void* reserve = std::malloc(kMemoryReserveSize);
    if (reserve == nullptr) return false;
    memoryReserve.store(reserve);
    std::set_new_handler(GiveBackMemoryReserve);
  }
  commandLine.clear();
  for (int index = 1; index < argc; ++index) commandLine.emplace_back(argv[index]);
  return true;
}

bool StandardInputWasOpen() {
  if (closedAtStart[STDIN_FILENO]) SetHostError(EBADF);
  return !closedAtStart[STDIN_FILENO];
}

bool StandardOutputWasOpen() {
  if (closedAtStart[STDOUT_FILENO]) SetHostError(EBADF);
  return !closedAtStart[STDOUT_FILENO];
}

void SetCommandLine(const std::vector<std::string>& arguments) { commandLine = arguments; }

std::string CommandLineArgument(int index) {
  if (index < 1 || index > static_cast<int>(commandLine.size())) return {};
  return commandLine[index - 1];
}

int CommandLineArgumentCount() { return static_cast<int>(commandLine.size()); }

std::string EnvironmentValue(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* value = std::getenv(upper.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

ClockReading ReadClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {static_cast<int16_t>(local.tm_hour), static_cast<int16_t>(local.tm_min),
          static_cast<int16_t>(local.tm_sec), static_cast<int16_t>(now.tv_nsec / 10000000)};
}

int UsableProcessorCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
  // More processors than the fixed set holds: the ones online are the best answer.
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

void ReportLines(std::string_view lines) {
  if (Held(true, lines)) return;
  std::lock_guard<std::mutex> hold(standardErrorLock);
  std::string text;
  if (statusLineShown) {
    text = kEraseLine;
    statusLineShown = false;
  }
  text += lines;
  // One write, so that the lines are not torn apart by other writers; a failure has
  // nowhere left to be reported.
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int StandardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void ShowStatusLine(std::string_view text) {
  std::lock_guard<std::mutex> hold(standardErrorLock);
  std::string line = "\r";
  line += text;
  // Erased after the text, so that a shorter line leaves nothing of a longer one.
  line += "\x1b[K";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) return;
  statusLineShown = true;
}

void ClearStatusLine() {
  std::lock_guard<std::mutex> hold(standardErrorLock);
  if (!statusLineShown) return;
  statusLineShown = false;
  if (write(STDERR_FILENO, kEraseLine.data(), kEraseLine.size()) < 0) return;
}

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string PrintableText(std::string_view text) {
  std::string printable(text);
  for (char& c : printable) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return printable;
}

void ReportError(std::string_view message) {
  // The messages' own words hold no control byte; only the names in them can.
  std::string line = "qlmr: " + PrintableText(message);
  line += '\n';
  ReportLines(line);
}

void ConsoleWrite(std::string_view text) {
  if (consoleSilenced || text.empty()) return;
  if (Held(false, text)) return;
  if (!WriteFully(STDOUT_FILENO, text)) consoleSilenced = true;
}

void ConsoleLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  ConsoleWrite(line);
}

void SilenceConsole() { consoleSilenced = true; }

void ResetConsole() {
  consoleSilenced = false;
  StopHoldingOutput();
}

void ShareOneHeap() { mallopt(M_ARENA_MAX, 1); }

void GiveBackFreeHeap() { malloc_trim(0); }

void HoldOutput(HeldOutput& held) { heldOutput = &held; }

void StopHoldingOutput() { heldOutput = nullptr; }

void ReleaseHeldOutput(HeldOutput& held) {
  StopHoldingOutput();
  std::vector<HeldPiece> pieces;
  pieces.swap(held.pieces);
  for (const HeldPiece& piece : pieces) {
    if (piece.toStandardError) {
      ReportLines(piece.bytes);
    } else {
      ConsoleWrite(piece.bytes);
    }
  }
}

}  // namespace qlmr
