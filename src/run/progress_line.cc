// The progress line: a thread that wakes ten times a second, reads the scan's counts
// and redraws the status line, so that no scanning thread ever waits for a terminal.
#include "run/progress_line.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "host/host.h"

namespace qlmr {
namespace {

// At most this many redraws a second.
constexpr int kRedrawsPerSecond = 10;

// The drawing thread and what it shares with the run's own thread. The thread runs on
// a stack of the host's, which goes back to the system when it ends.
struct Drawing {
  HostThread thread;
  std::mutex lock;
  std::condition_variable wake;  // the drawing is to stop
  bool stopping = false;         // (lock)
  const ScanProgress* progress = nullptr;
  int64_t startNanoseconds = 0;
};

Drawing drawing;

std::string Plural(int64_t count, const std::string& noun) {
  return GroupedNumber(count) + " " + noun + (count == 1 ? "" : "s");
}

// Cut to the terminal's width, so that the line never wraps: a wrapped line could
// not be drawn again in place.
std::string FittedToTerminal(std::string text) {
  const int columns = StandardErrorColumns();
  if (columns > 1 && text.size() >= static_cast<size_t>(columns)) text.resize(columns - 1);
  return text;
}

void DrawUntilStopped(void*) {
  std::unique_lock<std::mutex> hold(drawing.lock);
  while (!drawing.wake.wait_for(hold, std::chrono::milliseconds(1000 / kRedrawsPerSecond),
                                [] { return drawing.stopping; })) {
    const ScanProgress& progress = *drawing.progress;
    ShowStatusLine(
        FittedToTerminal(ProgressText(progress.filesRead.load(std::memory_order_relaxed),
                                      progress.bytesRead.load(std::memory_order_relaxed),
                                      progress.bytesFound.load(std::memory_order_relaxed),
                                      progress.wordsKept.load(std::memory_order_relaxed),
                                      MonotonicNanoseconds() - drawing.startNanoseconds)));
  }
}

}  // namespace

std::string GroupedNumber(int64_t number) {
  const std::string digits = std::to_string(number);
  const size_t lead = number < 0 ? 1 : 0;
  std::string grouped = digits.substr(0, lead);
  for (size_t at = lead; at < digits.size(); ++at) {
    if (at > lead && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

std::string ByteSize(int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  const char* const units[] = {"kB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1000;
  size_t unit = 0;
  while (value >= 999.5 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 99.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

std::string ProgressText(int64_t files, int64_t bytesRead, int64_t bytesFound, int64_t words,
                         int64_t elapsedNanoseconds) {
  std::string text = "qlmr: " + Plural(files, "file") + ", " + ByteSize(bytesRead);
  // Standard input and a walk that has not listed its sizes have no whole to measure by.
  if (bytesFound > 0) {
    const int64_t percent = bytesRead >= bytesFound ? 100 : bytesRead * 100 / bytesFound;
    text += " (" + std::to_string(percent) + "%)";
  }
  text += ", " + Plural(words, "word");
  if (elapsedNanoseconds > 0) {
    const double seconds = static_cast<double>(elapsedNanoseconds) / 1e9;
    text += ", " + ByteSize(static_cast<int64_t>(static_cast<double>(bytesRead) / seconds)) + "/s";
  }
  return text;
}

void StartProgressLine(const ScanProgress& progress) {
  StopProgressLine();
  drawing.progress = &progress;
  drawing.startNanoseconds = MonotonicNanoseconds();
  drawing.stopping = false;
  // A line that cannot be drawn costs the run nothing but the line.
  StartThread(drawing.thread, DrawUntilStopped, nullptr);
}

void StopProgressLine() {
  if (!drawing.thread.started) return;
  {
    std::lock_guard<std::mutex> hold(drawing.lock);
    drawing.stopping = true;
  }
  drawing.wake.notify_one();
  JoinThread(drawing.thread);
}

void WriteProgressSummary(int64_t words, int64_t bytes) {
  StopProgressLine();
  const int64_t files =
      drawing.progress == nullptr ? 0 : drawing.progress->filesRead.load(std::memory_order_relaxed);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f",
                static_cast<double>(MonotonicNanoseconds() - drawing.startNanoseconds) / 1e9);
  ReportLines("qlmr: " + Plural(words, "word") + " from " + Plural(files, "file") + ", " +
              ByteSize(bytes) + " in " + seconds + " s\n");
}

}  // namespace qlmr
