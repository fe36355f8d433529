// The usage text that -h, -H and -? show instead of a run, and the texts of --help and
// --version.
#include "run/help_screen.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/run_settings.h"
#include "host/host.h"
#include "run/long_options.h"

namespace qlmr {
namespace {

// The lines after the banner line. The text is fixed: its defaults ("03",
// "<WORDLIST.LST>") are not taken from the start values, and stay as users know them.
constexpr std::string_view kUsageLines[] = {
    "",
    "Usage: qlmr [-smXlXtXrXoXpgnicqdh?]",
    "            <infile>[^excludefile] <outfile>",
    "",
    "OPTIONS :",
    "",
    "-s     : do not sort the output file",
    "-mX    : only use words X or more characters long (default 04)",
    "-lX    : only use words X or less characters long (default 50)",
    "-tX    : truncate words to X characters",
    "-rX    : remark character 'X' (default '#')",
    "-oX    : max X repeated characters in a row (default 03)",
    "-p     : truncate word when punctuation found",
    "-g     : ignore non-alphanumeric",
    "-i     : ignore case",
    "-n     : ignore numbers",
    "-c     : disable comments in output file",
    "-q     : don't show progress",
    "-d     : check for duplicates while parsing",
    "-h, -? : this help.",
    "",
    "<infile> and <outfile> default to <*.*> and <WORDLIST.LST>",
    "",
    "Options can be set in the environment variable QLMR.",
};

// The column at which --help starts the descriptions.
constexpr size_t kDescriptionColumn = 30;

constexpr std::string_view kUsageHead =
    "Usage: qlmr [OPTION]... [MASK[^EXCLUDE] [OUTPUT]]\n"
    "Write the distinct words of the files that MASK matches (default {mask}) and\n"
    "EXCLUDE does not, sorted, to the word list OUTPUT (default {output}).\n";

// The help letters have no long name: --help is the usage itself.
constexpr std::string_view kHelpLettersLine =
    "  -h, -H, -?                  show the fixed help screen\n";

constexpr std::string_view kUsageTail =
    "\n"
    "A letter takes its value directly (-m6); letters may share one argument (-sq).\n"
    "A long option takes a required value after \"=\" or as the next argument, an\n"
    "optional one only after \"=\"; its name may be shortened while it stays unique.\n"
    "Long options act after all letters. \"--\" ends the options. Options in the\n"
    "environment variable QLMR come before those of the command line.\n"
    "\n"
    "Without a long option and with an OUTPUT other than \"-\": 14999 words at most and\n"
    "console texts. Otherwise: no word limit, a progress line on a terminal's stderr.\n"
    "\n"
    "Exit status: 0 when the word list is complete, 1 when it was written but some\n"
    "input was not read, 2 when it was not written or the command line was wrong.\n"
    "\n"
    "See qlmr(1) for the details.\n";

// `text` with each {name} in it replaced by the start value it names, so that --help
// shows the values a run starts from.
std::string WithStartValues(std::string_view text) {
  const std::pair<std::string_view, std::string> values[] = {
      {"{mask}", std::string(kDefaultInputMask)},
      {"{output}", std::string(kDefaultOutputName)},
      {"{min-length}", std::to_string(kDefaultMinLength)},
      {"{remark}", std::string(1, kDefaultRemarkChar)},
      {"{max-words}", std::to_string(kDefaultMaxWords)},
      {"{jobs}", std::to_string(kDefaultJobsLimit)},
  };
  std::string filled(text);
  for (const auto& [name, value] : values) {
    for (size_t at = filled.find(name); at != std::string::npos; at = filled.find(name, at)) {
      filled.replace(at, name.size(), value);
      at += value.size();
    }
  }
  return filled;
}

// "  -m, --min-length=N" and its description, one line.
std::string UsageLine(const LongOption& option) {
  std::string line = option.letter != 0 ? std::string("  -") + option.letter + ", " : "      ";
  line += "--" + std::string(option.name);
  if (!option.valueName.empty()) {
    line += option.valueOptional ? "[=" + std::string(option.valueName) + "]"
                                 : "=" + std::string(option.valueName);
  }
  line.resize(std::max(line.size() + 1, kDescriptionColumn), ' ');
  return line + WithStartValues(option.help) + "\n";
}

}  // namespace

void ShowHelp() {
  ConsoleLine();
  ConsoleLine(kBanner);
  for (const std::string_view line : kUsageLines) ConsoleLine(line);
}

void ShowUsage() {
  std::string text = WithStartValues(kUsageHead);
  text += "\nOptions with a letter:\n";
  for (size_t k = 0; k < kLongOptionCount; ++k) {
    if (kLongOptions[k].letter != 0) text += UsageLine(kLongOptions[k]);
  }
  text += kHelpLettersLine;
  text += "\nOptions without a letter:\n";
  for (size_t k = 0; k < kLongOptionCount; ++k) {
    if (kLongOptions[k].letter == 0) text += UsageLine(kLongOptions[k]);
  }
  text += kUsageTail;
  ConsoleWrite(text);
}

void ShowVersion() { ConsoleWrite("qlmr " + std::string(kVersion) + "\n"); }

}  // namespace qlmr
