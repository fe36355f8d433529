// Reading the command line into the settings: the options of QLMR and of the command
// line, the input argument with its exclusion mask, the output argument, and the
// copies of the three names that the header shows.
#include "run/command_line.h"

#include <string>

#include "host/host.h"
#include "output/header_footer.h"
#include "run/help_screen.h"
#include "run/run_settings.h"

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
      ShowHelp();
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
      settings.ignoreCase = true;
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
    if (state.helpShown) return;
  }
}

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

// The pieces of QLMR that begin with "-" count as option arguments given before those
// of the command line, so that the command line has the last word.
void ApplyEnvironmentOptions() {
  const std::string value = EnvironmentValue("qlmr");
  size_t start = 0;
  while (start < value.size() && !state.helpShown) {
    while (start < value.size() && IsSeparator(value[start])) ++start;
    size_t end = start;
    while (end < value.size() && !IsSeparator(value[end])) ++end;
    if (end > start && value[start] == '-') {
      ApplyOptionArgument(std::string_view(value).substr(start, end - start));
    }
    start = end;
  }
}

// A mask before "^" is split and its empty parts are filled, so "readme^x" searches
// "readme.*" and "^*.bak" every file.
std::string FilledMask(std::string_view mask) {
  const PathParts parts = SplitPath(mask);
  return parts.directory + (parts.name.empty() ? "*" : parts.name) +
         (parts.extension.empty() ? ".*" : parts.extension);
}

void TakeMaskWithExclusion(const std::string& argument, size_t caret) {
  const std::string_view mask = std::string_view(argument).substr(0, caret);
  const std::string_view exclusion = std::string_view(argument).substr(caret + 1);
  settings.excludeMask = ExpandPath(exclusion);
  settings.givenExcludeMask = exclusion;
  settings.inputMask = FilledMask(ExpandPath(mask));
  settings.givenInputMask = FilledMask(mask);
}

void TakeInputArgument(const std::string& argument) {
  const size_t caret = argument.find('^');
  if (caret != std::string::npos) {
    TakeMaskWithExclusion(argument, caret);
  } else if (!argument.empty()) {
    // Expanded but not split: "docs/" stays a directory with no "*.*" added.
    settings.inputMask = ExpandPath(argument);
    settings.givenInputMask = argument;
  }
}

// The shell expands an unquoted mask into many names; only the first two are read, so
// the user is told that the rest were not.
void NoteIgnoredArguments(int outputIndex) {
  const int ignored = CommandLineArgumentCount() - outputIndex;
  if (ignored <= 0) return;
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

}  // namespace

void ParseCommandLine() {
  ApplyEnvironmentOptions();
  if (state.helpShown) return;

  int i = 1;
  for (std::string argument = CommandLineArgument(i); !argument.empty() && argument[0] == '-';
       argument = CommandLineArgument(++i)) {
    ApplyOptionArgument(argument);
    if (state.helpShown) return;
  }

  TakeInputArgument(CommandLineArgument(i));
  const std::string output = CommandLineArgument(i + 1);
  if (!output.empty()) settings.outputName = ExpandPath(output);
  if (!output.empty()) settings.outputArgument = output;
  NoteIgnoredArguments(i + 1);

  settings.headerInputMask = settings.inputMask;
}

int16_t ReadOptionNumber(std::string_view text) {
  std::string digits;
  for (size_t q = 1; q < text.size() && InSet(DigitSet, text[q]); ++q) {
    if (digits.size() < kOptionDigits) digits += text[q];
  }
  if (digits.empty()) return 0;
  return static_cast<int16_t>(std::stoi(digits) + 1);
}

namespace {

// True when the existing output may be replaced by what it holds: a word list. A file
// that cannot be read is not shown to be a word list, so it is kept too.
bool IsReplaceableList() {
  std::string start;
  return ReadFileStart(settings.outputArgument, kWordListStartSize, start) && IsWordList(start);
}

// Why the output may not be written, as the text after its name; empty when it may.
// Links are followed as the writer follows them, so what is checked is what would be
// written.
std::string OutputRefusal() {
  if (settings.outputToStandardOutput) return {};
  const OutputTarget target = ExamineOutputTarget(settings.outputArgument);
  if (target.foreignInSharedDirectory) {
    return " is owned by another user in a shared directory; not written";
  }
  if (target.kind == OutputKind::kBlockDevice) return " is a block device; not written";
  if (target.kind != OutputKind::kRegular) return {};
  if (target.size != 0 && !IsReplaceableList()) {
    return " exists and is not a word list; not replaced (quote the mask so that the shell "
           "does not expand it)";
  }
  if (target.readOnly && !settings.forceReplace) return " is read-only; not replaced";
  return {};
}

}  // namespace

void CheckOutputName() {
  const std::string refusal = OutputRefusal();
  if (refusal.empty()) return;
  ReportError(settings.outputName + refusal);
  state.outputRefused = true;
}

bool OutputStillReplaceable() {
  if (OutputRefusal().empty()) return true;
  ReportError(settings.outputName + " changed during the run; not replaced");
  return false;
}

}  // namespace qlmr
