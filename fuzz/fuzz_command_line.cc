// Feeds arbitrary argument lists and QLMR values to the command-line parser and checks
// that the settings it leaves stay within their bounds. Where no argument is a long
// option or "--", the letters are checked against a model of the letter rules; where
// the long options all stand for letters, against the same line written in letters.
//
// Input: pieces separated by NUL bytes (an argument cannot hold one). The first piece
// is the value of QLMR (empty: QLMR is not set); every further piece is one argument,
// empty ones included, since a shell can pass "".
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"
#include "fuzz_support.h"
#include "host/host.h"
#include "output/output_guard.h"
#include "run/command_line.h"
#include "run/long_options.h"
#include "run/run_driver.h"

namespace {

// More arguments than this add nothing the parser has not seen already.
constexpr size_t kMaxArguments = 64;

// The option buffer and `optionLetters` hold this many characters.
constexpr size_t kOptionBufferSize = 80;
constexpr size_t kOptionLettersSize = 20;

std::vector<std::string> SplitPieces(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t at = 0; at < size; ++at) {
    if (data[at] == 0) {
      if (pieces.size() > kMaxArguments) break;
      pieces.emplace_back();
    } else {
      pieces.back() += static_cast<char>(data[at]);
    }
  }
  return pieces;
}

// The option arguments in the order the parser applies them: the pieces of QLMR
// that begin with "-", then the leading arguments that begin with "-".
std::vector<std::string> OptionArguments(const std::string& qlmr,
                                         const std::vector<std::string>& arguments) {
  std::vector<std::string> options;
  size_t start = 0;
  while (start < qlmr.size()) {
    while (start < qlmr.size() && static_cast<unsigned char>(qlmr[start]) <= 32) ++start;
    size_t end = start;
    while (end < qlmr.size() && static_cast<unsigned char>(qlmr[end]) > 32) ++end;
    if (end > start && qlmr[start] == '-') options.push_back(qlmr.substr(start, end - start));
    start = end;
  }
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument[0] != '-') break;
    options.push_back(argument);
  }
  for (std::string& option : options) option.resize(std::min(option.size(), kOptionBufferSize));
  return options;
}

// True when some argument or QLMR piece is a long option or "--", which the letter
// model does not follow.
bool HasLongForms(const std::string& qlmr, const std::vector<std::string>& arguments) {
  if (qlmr.find("--") != std::string::npos) return true;
  for (const std::string& argument : arguments) {
    if (argument.starts_with("--")) return true;
  }
  return false;
}

bool AsksForHelp(const std::vector<std::string>& options) {
  for (const std::string& option : options) {
    if (option.find_first_of("hH?", 1) != std::string::npos) return true;
  }
  return false;
}

// A full path as the host makes it: from the root, no empty, "." or ".." component
// (a trailing "/" aside).
bool IsFullPath(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.find("//") != std::string_view::npos) return false;
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

// Sets QLMR to `value` (unset when empty). setenv would keep a copy of every value
// ever set, which millions of runs turn into gigabytes; putenv takes this one buffer.
void SetQlmr(const std::string& value) {
  static char entry[8 + 2 * 4096] = "QLMR=";
  if (value.empty() || value.size() + 6 > sizeof entry) {
    unsetenv("QLMR");
    return;
  }
  std::memcpy(entry + 5, value.c_str(), value.size() + 1);
  putenv(entry);
}

bool InRange(int16_t encoded) { return encoded >= 1 && encoded <= 10000; }

// The command line with each long option written as its letter: an argument of its
// own after the letter arguments, which is where the parser applies it. None when the
// line holds "--" or a long option that has no letter.
std::optional<std::vector<std::string>> LetterForm(const std::vector<std::string>& arguments) {
  std::vector<std::string> rest;
  std::vector<std::string> letters;
  for (size_t k = 0; k < arguments.size(); ++k) {
    if (arguments[k] == "--") return std::nullopt;
    if (!qlmr::IsLongOption(arguments[k])) {
      rest.push_back(arguments[k]);
      continue;
    }
    qlmr::GivenLongOption given;
    bool usedNext = false;
    const std::string* next = k + 1 < arguments.size() ? &arguments[k + 1] : nullptr;
    if (!qlmr::ReadLongOption(arguments[k], next, given, usedNext)) return std::nullopt;
    if (given.option->letter == 0) return std::nullopt;
    letters.push_back("-" + std::string(1, given.option->letter) + given.value);
    if (usedNext) ++k;
  }
  if (letters.empty()) return std::nullopt;
  size_t end = 0;
  while (end < rest.size() && !rest[end].empty() && rest[end][0] == '-') ++end;
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(end), letters.begin(), letters.end());
  return rest;
}

// Every setting that a parse leaves, but whether a long option was given.
bool SameSettings(const qlmr::RunSettings& a, const qlmr::RunSettings& b) {
  return a.sortOutput == b.sortOutput && a.minLength == b.minLength &&
         a.lengthLimit == b.lengthLimit && a.useMaxLength == b.useMaxLength &&
         a.truncateWords == b.truncateWords && a.remarkChar == b.remarkChar &&
         a.maxRepeats == b.maxRepeats && a.limitRepeats == b.limitRepeats &&
         a.punctuation == b.punctuation && a.cutAtPunctuation == b.cutAtPunctuation &&
         a.ignoreNonAlphanumeric == b.ignoreNonAlphanumeric && a.ignoreNumbers == b.ignoreNumbers &&
         a.caseMapping == b.caseMapping && a.noComments == b.noComments && a.quiet == b.quiet &&
         a.checkDuplicates == b.checkDuplicates && a.inputMask.full == b.inputMask.full &&
         a.exclusions.size() == b.exclusions.size() && a.maxWords == b.maxWords &&
         a.outputName == b.outputName && a.outputArgument == b.outputArgument &&
         a.optionLetters == b.optionLetters && a.outputToStandardOutput == b.outputToStandardOutput;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qlmr_fuzz::SilenceConsole();
  qlmr_fuzz::WorkDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = SplitPieces(data, size);
  const std::string qlmr = pieces.front();
  const std::vector<std::string> arguments(pieces.begin() + 1, pieces.end());
  SetQlmr(qlmr);
  qlmr::ResetAll();
  qlmr::SetCommandLine(arguments);

  // Relative names are taken from a fixed, empty directory, so that a run never
  // depends on where the target was started.
  qlmr_fuzz::EnterWorkDirectory();
  qlmr::ParseCommandLine();
  const qlmr::RunState& state = qlmr::state;
  const bool runs = !state.helpAsked && !state.usageShown && !state.usageError;
  if (runs) qlmr::CheckOutputName();
  qlmr_fuzz::LeaveWorkDirectory();

  const qlmr::RunSettings& settings = qlmr::settings;
  FUZZ_CHECK(settings.optionLetters.size() <= kOptionLettersSize);
  FUZZ_CHECK(InRange(settings.minLength));
  FUZZ_CHECK(InRange(settings.lengthLimit));
  FUZZ_CHECK(InRange(settings.maxRepeats));
  FUZZ_CHECK(!settings.inputMask.full.empty() && !settings.inputMask.given.empty());
  FUZZ_CHECK(!settings.outputName.empty());
  FUZZ_CHECK(settings.maxWords >= 0);
  // A usage error, --help and --version apply nothing.
  if (state.usageError || state.usageShown) {
    FUZZ_CHECK(settings.optionLetters.empty());
    return 0;
  }

  const bool modelled = !HasLongForms(qlmr, arguments);
  const std::vector<std::string> options = OptionArguments(qlmr, arguments);
  if (modelled) FUZZ_CHECK(state.helpAsked == AsksForHelp(options));
  if (state.helpAsked) return 0;
  FUZZ_CHECK(settings.jobs >= 1 && settings.jobs <= 256);

  if (modelled) {
    // A finished parse: the letters of every option argument, the last-given first.
    std::string letters;
    for (const std::string& option : options) letters = option.substr(1) + letters;
    FUZZ_CHECK(settings.optionLetters == letters.substr(0, kOptionLettersSize));
  }

  FUZZ_CHECK(settings.inputMask.full == "*.*" || IsFullPath(settings.inputMask.full));
  FUZZ_CHECK(settings.outputName == "wordlist.lst" || settings.outputName == "/dev/stdout" ||
             IsFullPath(settings.outputName));
  // The mask after "^" is a full path; a pattern of --exclude may stay as given.
  if (settings.caretExclusion) FUZZ_CHECK(IsFullPath(settings.exclusions.front().full));

  // A long option that stands for a letter acts as that letter given last.
  if (qlmr.find("--") != std::string::npos) return 0;
  const std::optional<std::vector<std::string>> letterForm = LetterForm(arguments);
  if (!letterForm) return 0;
  const qlmr::RunSettings longSettings = settings;
  qlmr::ResetAll();
  // --force, which changes none of the settings compared, keeps the letter form on
  // the Linux command line too.
  std::vector<std::string> linuxLetterForm = *letterForm;
  linuxLetterForm.push_back("--force");
  qlmr::SetCommandLine(linuxLetterForm);
  qlmr_fuzz::EnterWorkDirectory();
  qlmr::ParseCommandLine();
  qlmr_fuzz::LeaveWorkDirectory();
  FUZZ_CHECK(!state.usageError && !state.helpAsked);
  FUZZ_CHECK(SameSettings(longSettings, settings));
  return 0;
}
