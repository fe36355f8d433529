// The comment blocks that open and close the word-list file: what produced it, the
// options it was made with, the masks and the output name; then the statistics.
#include "output/header_footer.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"
#include "common/zero_pad.h"
#include "host/host.h"

namespace qlmr {
namespace {

// Every literal of a comment line follows the remark character after these.
constexpr std::string_view kIndent = "            ";

// The header's second line, before the version; it tells a word list from any other
// file.
constexpr std::string_view kProducedBy = "Wordlist produced by QLMr ";

// The option letters that the option list describes, and their descriptions in the
// same order. Any other character gets no description.
constexpr std::string_view kOptionLookup = "smltropgnic";
constexpr std::string_view OptionDescriptions[] = {
    "Unsorted output file",
    "Minimum length : ",
    "Maximum length : ",
    "Truncate words longer than ",
    "Remark character : ",
    "Maximum repetitions : ",
    "Truncate when character is : ",
    "Ignore non-alphanumeric",
    "Ignore numbers",
    "Ignore case",
    "Disable stats from output",
};
static_assert(std::size(OptionDescriptions) == kOptionLookup.size());

// The footer never claims a longer word than this, even when -l or -t let longer
// words through.
constexpr int64_t kLongestWordShown = 50;

// Starts a comment line: the remark character and the indent.
void WriteRemarkIndent() {
  WriteOutput(std::string_view(&settings.remarkChar, 1));
  WriteOutput(kIndent);
}

// The remark character, the indent, `text` and a line end.
void WriteCommentLine(std::string_view text) {
  WriteRemarkIndent();
  WriteOutputLine(text);
}

std::string TimeText(int64_t hour, int64_t minute, int64_t second) {
  return ZeroPad(hour, 2) + ":" + ZeroPad(minute, 2) + ":" + ZeroPad(second, 2);
}

// One line per entry: an option character, its description, and the value characters
// that follow it. A character that no entry takes up (the remark character of -r, a
// third digit) starts an entry of its own, which then has no description.
void WriteLetterEntries() {
  const std::string& letters = settings.optionLetters;
  size_t i = 0;
  do {
    WriteRemarkIndent();
    const char c = letters[i];
    const size_t row = kOptionLookup.find(c);
    if (row != std::string_view::npos) WriteOutput(OptionDescriptions[row]);
    // -P has no description (the lookup tells case apart), but like -p it shows
    // the characters it cuts at.
    if (c == 'p' || c == 'P') {
      while (i + 1 < letters.size() && InSet(NonAlphanumericSet, letters[i + 1])) {
        WriteOutput(std::string_view(&letters[i + 1], 1));
        ++i;
      }
    }
    ++i;
    // Two digits at most: the number of -l120 shows as 12, and its 0 gets a line of
    // its own.
    for (int digits = 1; digits <= 2 && i < letters.size() && InSet(DigitSet, letters[i]);
         ++digits) {
      WriteOutput(std::string_view(&letters[i], 1));
      ++i;
    }
    WriteOutputLine();
  } while (i < letters.size());
}

// The options that have no letter and change the words, one line each after the
// letter entries.
std::vector<std::string> LongOnlyEntries() {
  std::vector<std::string> entries;
  // Given is given: a later -i that wins over it does not take its line away.
  if (settings.lowerCaseGiven) entries.emplace_back("Lower case");
  if (settings.recursive) entries.emplace_back("Recursive");
  if (settings.maxWordsGiven || settings.maxWords != kDefaultMaxWords) {
    entries.push_back("Word limit : " + (settings.maxWords == 0
                                             ? std::string("none")
                                             : std::to_string(settings.maxWords)));
  }
  if (settings.utf8Words) entries.emplace_back("UTF-8 words");
  if (settings.countWords) entries.emplace_back("Word counts");
  if (settings.readStandardInput) entries.emplace_back("Standard input");
  return entries;
}

void WriteOptionList() {
  const std::vector<std::string> longOnly = LongOnlyEntries();
  if (settings.optionLetters.empty() && longOnly.empty()) {
    WriteCommentLine("NONE.");
    return;
  }
  if (!settings.optionLetters.empty()) WriteLetterEntries();
  for (const std::string& entry : longOnly) WriteCommentLine(entry);
}

// The remark character and a line end.
void WriteRemarkLine() { WriteOutputLine(std::string_view(&settings.remarkChar, 1)); }

// What the input line shows: the mask, or where the input came from instead.
std::string InputText() {
  if (settings.readStandardInput) return "(standard input)";
  if (!settings.filesFrom.empty()) return "(files from " + PrintableText(settings.filesFrom) + ")";
  return PrintableText(settings.inputMask.full);
}

}  // namespace

const size_t kWordListStartSize = 4 + kIndent.size() + kProducedBy.size();

bool IsWordList(std::string_view start) {
  return start.size() >= kWordListStartSize && start[1] == '\r' && start[2] == '\n' &&
         start[3] == start[0] && start.substr(4, kIndent.size()) == kIndent &&
         start.substr(4 + kIndent.size(), kProducedBy.size()) == kProducedBy;
}

void WriteHeader() {
  WriteRemarkLine();
  WriteCommentLine(std::string(kProducedBy) + std::string(kVersion));
  WriteRemarkLine();
  WriteCommentLine("Written by the Quillmare authors");
  WriteRemarkLine();
  if (!settings.noComments) {
    const TimeOfDay& start = state.startTime;
    WriteCommentLine("Process start - " + TimeText(start.hour, start.minute, start.second));
    WriteRemarkLine();
    WriteCommentLine("ACTIVE OPTIONS:");
    WriteOptionList();
  }
  WriteCommentLine("Input filemask : " + InputText());
  for (const Mask& mask : settings.exclusions) {
    WriteCommentLine("Exclude mask   : " + PrintableText(mask.full));
  }
  WriteCommentLine("Output file    : " + (settings.outputToStandardOutput
                                              ? std::string("(standard output)")
                                              : PrintableText(settings.outputName)));
  WriteRemarkLine();
  WriteCommentLine("This utility is dedicated to Ilvane and jKOR.");
  WriteRemarkLine();
  WriteOutputLine();
}

void WriteFooter() {
  if (settings.noComments) return;
  WriteOutputLine();
  WriteRemarkLine();
  WriteCommentLine("Bytes processed : " + std::to_string(state.bytesProcessed) +
                   " <Total words : " + std::to_string(state.totalWords) + ">");
  WriteRemarkLine();
  WriteCommentLine("Words matching search specs : " + std::to_string(state.wordsWritten));
  WriteRemarkLine();
  WriteCommentLine("Longest word : " +
                   std::to_string(std::min(state.longestWord, kLongestWordShown)) + " characters.");
  // The end time is taken once, as late as the footer allows before it is shown.
  const ClockReading end = ReadClock();
  WriteRemarkLine();
  WriteCommentLine("Process end - " + TimeText(end.hour, end.minute, end.second));
  WriteRemarkLine();
  WriteOutputLine();
}

}  // namespace qlmr
