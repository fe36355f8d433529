// Reading the command line into the settings: the long options and the letters of
// QLMR and of the command line, the input argument with its exclusion mask, the output
// argument (a file or standard output).
#include "run/command_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "host/host.h"
#include "run/help_screen.h"
#include "run/long_options.h"

namespace qlmr {
namespace {

// An option argument is cut to this many characters before any of them is read.
constexpr size_t kOptionBufferSize = 80;
// `optionLetters` keeps this many characters of the option arguments.
constexpr size_t kOptionLettersSize = 20;
// `ReadOptionNumber` reads this many digits; later ones are passed over.
constexpr size_t kOptionDigits = 4;

char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters after "p" that are punctuation candidates replace the set; "-p" with
// none (or with a letter right after it) keeps the set it had.
void CollectPunctuation(const std::string& buffer, size_t p) {
  CharSet collected{};
  bool any = false;
  for (size_t q = p + 1; q < buffer.size() && InSet(NonAlphanumericSet, buffer[q]); ++q) {
    collected[static_cast<unsigned char>(buffer[q])] = true;
    any = true;
  }
  if (any) settings.punctuation = collected;
}

// A missing number leaves the field as it was.
void TakeOptionNumber(std::string_view rest, int16_t& field) {
  if (const int16_t number = ReadOptionNumber(rest); number != 0) field = number;
}

// Applies the option letter at `p` of `buffer`. Every character from the second on
// comes here, the values of "r", "m" and the others included: so "-rs" also turns
// sorting off, and "-rh" shows the help screen.
void ApplyOptionLetter(const std::string& buffer, size_t p) {
  const std::string_view rest = std::string_view(buffer).substr(p);
  switch (ToUpper(buffer[p])) {
    case 'H':
    case '?':
      // The driver shows the help screen, after the banner, instead of a run.
      state.helpAsked = true;
      break;
    case 'S':
      settings.sortOutput = false;
      break;
    case 'R':
      // An "r" that ends its argument has no character to take; the remark
      // character then stays as it was.
      if (p + 1 < buffer.size()) settings.remarkChar = buffer[p + 1];
      break;
    case 'O':
      settings.limitRepeats = true;
      TakeOptionNumber(rest, settings.maxRepeats);
      break;
    case 'P':
      settings.cutAtPunctuation = true;
      CollectPunctuation(buffer, p);
      break;
    case 'G':
      settings.ignoreNonAlphanumeric = true;
      break;
    case 'N':
      settings.ignoreNumbers = true;
      break;
    case 'I':
      settings.caseMapping = CaseMapping::kUpper;
      break;
    case 'C':
      settings.noComments = true;
      break;
    case 'Q':
      settings.quiet = true;
      break;
    case 'L':
      TakeOptionNumber(rest, settings.lengthLimit);
      settings.useMaxLength = true;
      break;
    case 'D':
      settings.checkDuplicates = true;
      break;
    case 'T':
      TakeOptionNumber(rest, settings.lengthLimit);
      settings.truncateWords = true;
      break;
    case 'M':
      TakeOptionNumber(rest, settings.minLength);
      break;
    default:
      break;
  }
}

// Applies one argument that begins with "-", from QLMR or from the command line.
void ApplyOptionArgument(std::string_view argument) {
  const std::string buffer(argument.substr(0, kOptionBufferSize));
  if (buffer.size() < 2) return;
  // The latest argument goes in front, so the header lists the last-given first and
  // the earliest arguments are the ones that drop off.
  settings.optionLetters =
      (buffer.substr(1) + settings.optionLetters).substr(0, kOptionLettersSize);
  // From the end back, so that in "-m5m6" the leftmost letter is applied last and wins.
  for (size_t p = buffer.size() - 1; p >= 1; --p) {
    ApplyOptionLetter(buffer, p);
    if (state.helpAsked) return;
  }
}

// The first character of the option argument `argument` that is read as a letter and
// is none of the option letters; 0 when there is none. The values are no letters here:
// the digits after m, l, t and o, the character after r, the characters after p.
char UnknownLetter(std::string_view argument) {
  const std::string buffer(argument.substr(0, kOptionBufferSize));
  size_t p = 1;
  while (p < buffer.size()) {
    const char letter = buffer[p++];
    switch (ToUpper(letter)) {
      case 'M':
      case 'L':
      case 'T':
      case 'O':
        while (p < buffer.size() && InSet(DigitSet, buffer[p])) ++p;
        break;
      case 'R':
        if (p < buffer.size()) ++p;
        break;
      case 'P':
        while (p < buffer.size() && InSet(NonAlphanumericSet, buffer[p])) ++p;
        break;
      case 'S':
      case 'G':
      case 'N':
      case 'I':
      case 'C':
      case 'Q':
      case 'D':
      case 'H':
      case '?':
        break;
      default:
        return letter;
    }
  }
  return 0;
}

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

// QLMR split at runs of blanks and control bytes.
std::vector<std::string> EnvironmentPieces() {
  const std::string value = EnvironmentValue("qlmr");
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < value.size()) {
    while (start < value.size() && IsSeparator(value[start])) ++start;
    size_t end = start;
    while (end < value.size() && !IsSeparator(value[end])) ++end;
    if (end > start) pieces.push_back(value.substr(start, end - start));
    start = end;
  }
  return pieces;
}

// The command line and QLMR once their long options are taken out.
struct SplitArguments {
  std::vector<GivenLongOption> longOptions;     // QLMR's first, each in the order given
  std::vector<std::string> environmentOptions;  // the other QLMR pieces that begin with "-"
  std::vector<std::string> arguments;           // the other command-line arguments, "--" dropped
  size_t filesFrom;  // arguments from here on came after "--": file arguments only
};

// Takes the long options out of `pieces` into `split.longOptions` and leaves the rest
// in `rest`. On the command line (`endAtDashes`) the first "--" ends the options and
// is dropped. False after a usage error.
bool TakeLongOptions(const std::vector<std::string>& pieces, bool endAtDashes,
                     SplitArguments& split, std::vector<std::string>& rest) {
  size_t k = 0;
  for (; k < pieces.size(); ++k) {
    if (endAtDashes && pieces[k] == "--") {
      ++k;
      break;
    }
    if (!IsLongOption(pieces[k])) {
      rest.push_back(pieces[k]);
      continue;
    }
    GivenLongOption given;
    bool usedNext = false;
    const std::string* next = k + 1 < pieces.size() ? &pieces[k + 1] : nullptr;
    if (!ReadLongOption(pieces[k], next, given, usedNext)) return false;
    split.longOptions.push_back(given);
    if (usedNext) ++k;
  }
  split.filesFrom = rest.size();
  rest.insert(rest.end(), pieces.begin() + static_cast<std::ptrdiff_t>(k), pieces.end());
  return true;
}

bool SplitCommandLine(SplitArguments& split) {
  std::vector<std::string> environmentRest;
  if (!TakeLongOptions(EnvironmentPieces(), false, split, environmentRest)) return false;
  // Of the other pieces only those that begin with "-" are options; the rest are
  // passed over.
  for (std::string& piece : environmentRest) {
    if (piece[0] == '-') split.environmentOptions.push_back(std::move(piece));
  }
  std::vector<std::string> commandLine;
  for (int i = 1; i <= CommandLineArgumentCount(); ++i)
    commandLine.push_back(CommandLineArgument(i));
  return TakeLongOptions(commandLine, true, split, split.arguments);
}

// A mask before "^" is split and its empty parts are filled, so "readme^x" searches
// "readme.*" and "^*.bak" every file.
std::string FilledMask(std::string_view mask) {
  const PathParts parts = SplitPath(mask);
  return parts.directory + (parts.name.empty() ? "*" : parts.name) +
         (parts.extension.empty() ? ".*" : parts.extension);
}

// The mask after "^" is the first exclusion; an empty one stands for its full form.
void TakeMaskWithExclusion(const std::string& argument, size_t caret) {
  const std::string_view mask = std::string_view(argument).substr(0, caret);
  const std::string exclusion(std::string_view(argument).substr(caret + 1));
  const std::string fullExclusion = ExpandPath(exclusion);
  settings.exclusions.insert(settings.exclusions.begin(),
                             {exclusion.empty() ? fullExclusion : exclusion, fullExclusion});
  settings.caretExclusion = true;
  settings.inputMask = {FilledMask(mask), FilledMask(ExpandPath(mask))};
}

void TakeInputArgument(const std::string& argument) {
  const size_t caret = argument.find('^');
  if (caret != std::string::npos) {
    TakeMaskWithExclusion(argument, caret);
  } else if (!argument.empty()) {
    // Expanded but not split: "docs/" stays a directory with no "*.*" added.
    settings.inputMask = {argument, ExpandPath(argument)};
  }
}

// The shell expands an unquoted mask into many names; only the first two are read, so
// the user is told that the rest were not.
void NoteIgnoredArguments(size_t ignored) {
  if (ignored == 0) return;
  if (ignored == 1) {
    ReportError(
        "note: 1 argument after the output file is ignored; quote a mask so that the "
        "shell does not expand it");
  } else {
    ReportError("note: " + std::to_string(ignored) +
                " arguments after the output file are ignored; quote a mask so that the "
                "shell does not expand it");
  }
}

// Where the file arguments stand among the arguments that are not long options.
struct FilePositions {
  size_t optionsEnd;  // the first argument that is no option argument
  bool hasInput;      // an input argument is read (not under --stdin)
  size_t outputAt;    // the argument that names the output, if `hasOutput`
  bool hasOutput;
  size_t ignored;  // arguments after the output, not read
};

// Under --stdin and --files-from there is no mask: the first argument that does not
// begin with "-", or is "-" alone, names the output.
bool IsOptionArgument(const std::string& argument, bool noMask) {
  return !argument.empty() && argument[0] == '-' && !(noMask && argument == "-");
}

FilePositions LocateFileArguments(const SplitArguments& split, bool noMask) {
  const std::vector<std::string>& arguments = split.arguments;
  FilePositions at{};
  while (at.optionsEnd < split.filesFrom && IsOptionArgument(arguments[at.optionsEnd], noMask)) {
    ++at.optionsEnd;
  }
  at.hasInput = !noMask;
  at.outputAt = at.optionsEnd + (noMask ? 0 : 1);
  at.hasOutput = at.outputAt < arguments.size();
  at.ignored = at.hasOutput ? arguments.size() - at.outputAt - 1 : 0;
  return at;
}

bool Given(const SplitArguments& split, std::string_view name) {
  for (const GivenLongOption& given : split.longOptions) {
    if (given.option->name == name) return true;
  }
  return false;
}

// These names send the list to standard output, through descriptor 1 as it is open.
bool NamesStandardOutput(std::string_view name) {
  return name == "-" || name == "/dev/stdout" || name == "/dev/fd/1";
}

// Any long option, or the list on standard output, makes the Linux command line.
bool IsLinuxCommandLine(const SplitArguments& split, const FilePositions& at) {
  return !split.longOptions.empty() ||
         (at.hasOutput && NamesStandardOutput(split.arguments[at.outputAt]));
}

// --output names the output, so a file argument in the output's place is one too many:
// most likely a mask the shell expanded. On the Linux command line so is any argument
// after the output, and a character that is no option letter.
std::string FileArgumentFault(const SplitArguments& split, const FilePositions& at, bool linux) {
  if (at.hasOutput && Given(split, "output")) {
    return "the output is named by '--output'; unexpected argument '" +
           split.arguments[at.outputAt] + "'";
  }
  if (Given(split, "stdin") && Given(split, "files-from")) {
    return "--stdin and --files-from cannot be given together";
  }
  if (at.ignored > 0 && Given(split, "files-from")) return "--files-from takes no mask";
  if (!linux) return {};
  std::vector<std::string> options = split.environmentOptions;
  options.insert(options.end(), split.arguments.begin(),
                 split.arguments.begin() + static_cast<std::ptrdiff_t>(at.optionsEnd));
  for (const std::string& argument : options) {
    if (const char letter = UnknownLetter(argument); letter != 0) {
      return "invalid option -- '" + std::string(1, letter) + "'";
    }
  }
  if (at.ignored > 0) {
    return "unexpected argument '" + split.arguments[at.outputAt + 1] +
           "'; quote a mask so that the shell does not expand it";
  }
  return {};
}

// --help and --version answer at once, the first of them given wins; true when one did.
bool AnswerHelpOrVersion(const SplitArguments& split) {
  for (const GivenLongOption& given : split.longOptions) {
    if (given.option->name == "help") {
      ShowUsage();
    } else if (given.option->name == "version") {
      ShowVersion();
    } else {
      continue;
    }
    state.usageShown = true;
    return true;
  }
  return false;
}

// A letter alias acts as its letter given in an argument of its own after all others:
// the value is read as the letter reads it, but no value character is looked up as a
// letter.
void ApplyLetterAlias(char letter, const GivenLongOption& given) {
  const std::string buffer =
      ("-" + std::string(1, letter) + given.value).substr(0, kOptionBufferSize);
  settings.optionLetters =
      (buffer.substr(1) + settings.optionLetters).substr(0, kOptionLettersSize);
  ApplyOptionLetter(buffer, 1);
}

// A pattern of --exclude or --exclude-dir without "/" names a file or directory in
// every directory, so it is kept as given; one with "/" names a place, as a mask does.
Mask TakeMask(const std::string& value) {
  if (value.find('/') == std::string::npos) return {value, value};
  return {value, ExpandPath(value)};
}

void ApplyLongOption(const GivenLongOption& given) {
  const LongOption& option = *given.option;
  if (option.letter != 0) {
    ApplyLetterAlias(option.letter, given);
    return;
  }
  if (option.flag != nullptr) settings.*option.flag = true;
  if (option.number != nullptr) settings.*option.number = LongOptionNumber(given.value);
  if (option.smallNumber != nullptr) {
    settings.*option.smallNumber = static_cast<int>(LongOptionNumber(given.value));
  }
  if (option.text != nullptr) settings.*option.text = given.value;
  if (option.masks != nullptr) (settings.*option.masks).push_back(TakeMask(given.value));
  if (option.caseMapping != CaseMapping::kAsGiven) settings.caseMapping = option.caseMapping;
}

void TakeOutputName(const std::string& output) {
  if (output.empty()) return;
  settings.outputArgument = output;
  if (NamesStandardOutput(output)) {
    settings.outputToStandardOutput = true;
    // The header and the messages say "standard output"; the full name is the
    // descriptor's own, whichever of the three names was given.
    settings.outputName = "/dev/stdout";
  } else {
    settings.outputName = ExpandPath(output);
  }
}

// The Linux command line has a Linux tool's defaults: no word limit unless one is
// given, the duplicate test whenever the list is sorted (the same list, only the
// distinct words in memory), and no console texts.
void SettleDefaults() {
  if (settings.linuxCommandLine) {
    if (!settings.maxWordsGiven) settings.maxWords = 0;
    if (settings.sortOutput) settings.checkDuplicates = true;
  }
  // Counting needs each word found again, as -d finds it.
  if (settings.countWords) settings.checkDuplicates = true;
  settings.consoleProgress = !settings.quiet && !settings.linuxCommandLine;
  settings.progressLine = settings.linuxCommandLine && !settings.quiet && StandardErrorIsTerminal();
  if (settings.jobs == 0) settings.jobs = std::min(kDefaultJobsLimit, UsableProcessorCount());
}

// --merge takes the words of its lists as they are: an option that would change them
// cannot be applied to them, so it is refused rather than passed over.
bool CheckMergeOptions() {
  if (!settings.mergeLists) return true;
  const struct {
    bool given;
    std::string_view name;
  } changing[] = {
      {settings.caseMapping == CaseMapping::kUpper, "-i"},
      {settings.caseMapping == CaseMapping::kLower, "--lower-case"},
      {settings.ignoreNonAlphanumeric, "-g"},
      {settings.ignoreNumbers, "-n"},
      {settings.cutAtPunctuation, "-p"},
      {settings.truncateWords, "-t"},
      {settings.limitRepeats, "-o"},
      {settings.utf8Words, "--utf8"},
      {settings.readDocuments, "--documents"},
  };
  for (const auto& option : changing) {
    if (!option.given) continue;
    ReportUsageError("--merge takes the words of the lists as they are; " +
                     std::string(option.name) + " would change them");
    return false;
  }
  return true;
}

// False, reported, when --documents is given and its reader is missing: the reader is
// a program of its own, built only where the document libraries are.
bool CheckDocumentReader() {
  if (!settings.readDocuments || DocumentReaderInstalled()) return true;
  ReportError("--documents needs qlmr-read, which is not installed beside qlmr");
  return false;
}

}  // namespace

void ParseCommandLine() {
  SplitArguments split{};
  if (!SplitCommandLine(split)) {
    state.usageError = true;
    return;
  }
  const bool noMask = Given(split, "stdin") || Given(split, "files-from");
  const FilePositions at = LocateFileArguments(split, noMask);
  const bool linux = IsLinuxCommandLine(split, at);
  // Every check comes before anything is written.
  if (const std::string fault = FileArgumentFault(split, at, linux); !fault.empty()) {
    ReportUsageError(fault);
    state.usageError = true;
    return;
  }
  if (AnswerHelpOrVersion(split)) return;

  // The letters first, QLMR's before the command line's, then the long options: a long
  // option counts as given after every letter. A refusal that can only be judged on
  // the options applied puts the start values back: a usage error applies nothing.
  const RunSettings startValues = settings;
  for (const std::string& argument : split.environmentOptions) {
    ApplyOptionArgument(argument);
    if (state.helpAsked) return;
  }
  for (size_t k = 0; k < at.optionsEnd; ++k) {
    ApplyOptionArgument(split.arguments[k]);
    if (state.helpAsked) return;
  }
  std::string outputText;
  for (const GivenLongOption& given : split.longOptions) {
    ApplyLongOption(given);
    if (given.option->name == "output") outputText = given.value;
  }
  if (!CheckMergeOptions() || !CheckDocumentReader()) {
    settings = startValues;
    state.usageError = true;
    return;
  }

  if (at.hasInput && at.optionsEnd < split.arguments.size()) {
    TakeInputArgument(split.arguments[at.optionsEnd]);
  }
  if (at.hasOutput) outputText = split.arguments[at.outputAt];
  TakeOutputName(outputText);
  settings.linuxCommandLine = linux;
  if (!linux) NoteIgnoredArguments(at.ignored);
  SettleDefaults();
}

int16_t ReadOptionNumber(std::string_view text) {
  std::string digits;
  for (size_t q = 1; q < text.size() && InSet(DigitSet, text[q]); ++q) {
    if (digits.size() < kOptionDigits) digits += text[q];
  }
  if (digits.empty()) return 0;
  return static_cast<int16_t>(std::stoi(digits) + 1);
}

}  // namespace qlmr
