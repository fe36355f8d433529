// The scan's texts on the console.
#include "words/scan_console.h"

#include "common/zero_pad.h"
#include "host/host.h"

namespace qlmr {
namespace {

std::string ProgressText(std::string_view percent, int64_t words) {
  std::string text(percent);
  text += "% - ";
  text += ZeroPad(words, 5);
  text += '\r';
  return text;
}

}  // namespace

std::string ProgressPercent(int64_t bytesRead, int64_t size) {
  // A file read to its end has no size to measure by until it has ended.
  if (size == kSizeUnknown) return "0.0";
  // An empty file has nothing left to read.
  if (size <= 0) return "100.0";
  // Tenths of a percent, an exact half rounded up, in integers: no representation
  // error can turn 28.75 into 28.7.
  const int64_t tenths = (2000 * bytesRead + size) / (2 * size);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

void WriteProgress(std::string_view percent, int64_t words) {
  ConsoleWrite(ProgressText(percent, words));
}

void WriteFileStart(std::string_view name, int64_t nextSlot, bool progress) {
  // The first line end also ends the last progress text of the file before, which
  // stays visible above the name. The name line and the start-of-file text go out in
  // one write: over thousands of small files the system calls are what costs.
  std::string start = "\r\nNow extracting from file -> " + PrintableText(name) + "\r\n";
  if (progress) start += ProgressText("0.0", nextSlot);
  ConsoleWrite(start);
}

void WriteFileEnd(int64_t words, bool progress) {
  if (progress) WriteProgress("100.0", words);
}

void WriteTableFull() {
  ConsoleWrite("\r\n");
  ConsoleLine("Array Full - Couldn't parse the whole filemask.");
}

}  // namespace qlmr
