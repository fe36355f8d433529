// The usage text that -h, -H and -? show instead of a run.
#include "run/help_screen.h"

#include <string>
#include <string_view>

#include "host/host.h"
#include "run/run_settings.h"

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

}  // namespace

void ShowHelp() {
  ConsoleLine();
  ConsoleLine(kBanner);
  for (const std::string_view line : kUsageLines) ConsoleLine(line);
  state.helpShown = true;
}

}  // namespace qlmr
