// The long options and how one is read: its name (or an unambiguous prefix of it),
// its value after "=" or as the next argument, and the checks of that value. Our own
// table rather than getopt_long(3), which prints argv[0], reads the letters too and
// permutes the arguments by the environment: the letters keep rules of their own, and
// the messages must be exact.
#include "run/long_options.h"

#include <iterator>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "host/host.h"

namespace qlmr {

const LongOption kLongOptions[] = {
    {.name = "no-sort", .letter = 's', .help = "do not sort the word list"},
    {.name = "min-length",
     .letter = 'm',
     .rule = ValueRule::kNumber,
     .valueName = "N",
     .help = "keep words of N or more characters (default {min-length})"},
    {.name = "max-length",
     .letter = 'l',
     .rule = ValueRule::kNumber,
     .valueName = "N",
     .help = "keep words of at most N characters"},
    {.name = "truncate",
     .letter = 't',
     .rule = ValueRule::kNumber,
     .valueName = "N",
     .help = "cut words into pieces of N characters"},
    {.name = "remark",
     .letter = 'r',
     .rule = ValueRule::kRemark,
     .valueName = "C",
     .help = "begin comment lines with C (default {remark})"},
    {.name = "max-repeats",
     .letter = 'o',
     .rule = ValueRule::kNumber,
     .valueOptional = true,
     .valueName = "N",
     .help = "let N+1 repeats into a word (N: 1 if not given)"},
    {.name = "punctuation",
     .letter = 'p',
     .rule = ValueRule::kPunctuation,
     .valueOptional = true,
     .valueName = "CHARS",
     .help = "end words at CHARS (else at comma and full stop)"},
    {.name = "alphanumeric",
     .letter = 'g',
     .help = "leave out bytes that are not letters or digits"},
    {.name = "upper-case", .letter = 'i', .help = "store a-z as A-Z"},
    {.name = "no-numbers", .letter = 'n', .help = "leave out the digits 0 to 9"},
    {.name = "no-comments", .letter = 'c', .help = "no start time, option list or statistics"},
    {.name = "quiet", .letter = 'q', .help = "no progress line (no progress texts and no bell)"},
    {.name = "unique", .letter = 'd', .help = "keep each word only once while reading"},
    {.name = "output",
     .rule = ValueRule::kFileName,
     .valueName = "FILE",
     .help = "write the list to FILE (\"-\": standard output)"},
    {.name = "lower-case",
     .help = "store A-Z as a-z (the later of it and -i wins)",
     .flag = &RunSettings::lowerCaseGiven,
     .caseMapping = CaseMapping::kLower},
    {.name = "plain",
     .help = "write the words only, each line ending in LF",
     .flag = &RunSettings::plainList},
    {.name = "force",
     .help = "replace OUTPUT even if it is no word list",
     .flag = &RunSettings::forceReplace},
    {.name = "max-words",
     .rule = ValueRule::kWordLimit,
     .valueName = "N",
     .help = "keep at most N words (0: no limit, the default)",
     .flag = &RunSettings::maxWordsGiven,
     .number = &RunSettings::maxWords},
    {.name = "recursive",
     .help = "also search the directories below MASK's",
     .flag = &RunSettings::recursive},
    {.name = "follow",
     .help = "under --recursive, follow links below the top",
     .flag = &RunSettings::followLinks},
    {.name = "exclude",
     .rule = ValueRule::kMask,
     .valueName = "PATTERN",
     .help = "leave out files that PATTERN matches (repeatable)",
     .masks = &RunSettings::exclusions},
    {.name = "exclude-dir",
     .rule = ValueRule::kMask,
     .valueName = "PATTERN",
     .help = "leave out the directories PATTERN matches",
     .masks = &RunSettings::excludedDirectories},
    {.name = "files-from",
     .rule = ValueRule::kFileName,
     .valueName = "FILE",
     .help = "read the files named in FILE (\"-\": stdin)",
     .text = &RunSettings::filesFrom},
    {.name = "null",
     .help = "the names of --files-from end in NUL bytes",
     .flag = &RunSettings::nullSeparated},
    {.name = "stdin",
     .help = "read standard input instead of files",
     .flag = &RunSettings::readStandardInput},
    {.name = "utf8", .help = "read the words as UTF-8 characters", .flag = &RunSettings::utf8Words},
    {.name = "count",
     .help = "add a tab and how often the word was met",
     .flag = &RunSettings::countWords},
    {.name = "documents",
     .help = "read documents: archives, HTML, PDF, office, mail",
     .flag = &RunSettings::readDocuments},
    {.name = "jobs",
     .rule = ValueRule::kJobs,
     .valueName = "N",
     .help = "scan with N threads (default: CPUs, at most {jobs})",
     .smallNumber = &RunSettings::jobs},
    {.name = "verbose",
     .help = "name each file on standard error as it is read",
     .flag = &RunSettings::verbose},
    {.name = "memory",
     .rule = ValueRule::kSize,
     .valueName = "SIZE",
     .help = "keep the table within SIZE (K, M, G), then use disk",
     .number = &RunSettings::memoryBudget},
    {.name = "temporary-directory",
     .rule = ValueRule::kFileName,
     .valueName = "DIR",
     .help = "write runs to DIR (default: TMPDIR, else /tmp)",
     .text = &RunSettings::temporaryDirectory},
    {.name = "merge",
     .help = "merge sorted word lists, counts added",
     .flag = &RunSettings::mergeLists},
    {.name = "help", .help = "show this help and exit"},
    {.name = "version", .help = "show the version and exit"},
};
const size_t kLongOptionCount = std::size(kLongOptions);

namespace {

// The --memory values: at least 1 MiB (below it the table would go to disk every few
// words), and at most 2^50 bytes, more than any machine has.
constexpr long long kLeastSize = 1LL << 20;
constexpr long long kLargestSize = 1LL << 50;

// The power of 1024 that a --memory value's last character stands for; 0 for none.
int SizeShift(char unit) {
  switch (unit) {
    case 'K':
    case 'k':
      return 10;
    case 'M':
    case 'm':
      return 20;
    case 'G':
    case 'g':
      return 30;
    default:
      return 0;
  }
}

// The largest --max-words and --jobs values.
constexpr long long kMaxWordLimit = 999999999999;  // 12 digits: more than memory holds
constexpr long long kMaxJobs = 256;
// The digits of a number that stands for a letter's number, as the letters read them.
constexpr size_t kNumberDigits = 4;

bool IsDigitText(std::string_view text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return false;
  for (const char c : text) {
    if (!DigitSet[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool ValueFits(ValueRule rule, std::string_view value) {
  switch (rule) {
    case ValueRule::kNone:
      return false;
    case ValueRule::kNumber:
      return IsDigitText(value, kNumberDigits);
    case ValueRule::kRemark: {
      if (value.size() != 1) return false;
      const auto c = static_cast<unsigned char>(value[0]);
      return c >= 33 && !IsLetter(c) && c != '?';
    }
    case ValueRule::kPunctuation:
      if (value.empty()) return false;
      for (const char c : value) {
        if (!NonAlphanumericSet[static_cast<unsigned char>(c)] || c == '?') return false;
      }
      return true;
    case ValueRule::kFileName:
    case ValueRule::kMask:
      return !value.empty();
    case ValueRule::kWordLimit:
      return IsDigitText(value, 12) && LongOptionNumber(value) <= kMaxWordLimit;
    case ValueRule::kJobs:
      return IsDigitText(value, 3) && LongOptionNumber(value) >= 1 &&
             LongOptionNumber(value) <= kMaxJobs;
    case ValueRule::kSize: {
      std::string_view digits = value;
      const int shift = digits.empty() ? 0 : SizeShift(digits.back());
      if (shift != 0) digits.remove_suffix(1);
      return IsDigitText(digits, 12) && LongOptionNumber(digits) <= (kLargestSize >> shift) &&
             LongOptionNumber(value) >= kLeastSize;
    }
  }
  return false;
}

// What the option needs, for the message of a missing or bad value.
std::string NeedText(ValueRule rule) {
  switch (rule) {
    case ValueRule::kNone:
      return "takes no value";
    case ValueRule::kNumber:
      return "needs a number from 0 to " + std::string(kNumberDigits, '9');
    case ValueRule::kRemark:
      return "needs one character that is not a letter, '?', a blank or a control character";
    case ValueRule::kPunctuation:
      return "needs characters that are not letters, digits, '?', blanks or control characters";
    case ValueRule::kFileName:
      return "needs a file name";
    case ValueRule::kMask:
      return "needs a mask";
    case ValueRule::kWordLimit:
      return "needs a number of words, 0 for no limit";
    case ValueRule::kJobs:
      return "needs a number from 1 to " + std::to_string(kMaxJobs);
    case ValueRule::kSize:
      return "needs a size of at least 1M (a number of bytes, or of K, M or G)";
  }
  return "";
}

void ReportNeed(const LongOption& option) {
  ReportUsageError("option '--" + std::string(option.name) + "' " + NeedText(option.rule));
}

// The row that `name` names: the row of that exact name, else the one row it is a
// prefix of. Reports an unknown or ambiguous name and gives null.
const LongOption* FindLongOption(std::string_view name, std::string_view argument) {
  std::vector<const LongOption*> candidates;
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) return &option;
    if (!name.empty() && option.name.starts_with(name)) candidates.push_back(&option);
  }
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    ReportUsageError("unrecognized option '" + std::string(argument) + "'");
    return nullptr;
  }
  std::string message = "option '" + std::string(argument) + "' is ambiguous; possibilities:";
  for (const LongOption* option : candidates) message += " '--" + std::string(option->name) + "'";
  ReportUsageError(message);
  return nullptr;
}

}  // namespace

bool IsLongOption(std::string_view argument) {
  return argument.size() > 2 && argument[0] == '-' && argument[1] == '-';
}

void ReportUsageError(std::string_view message) {
  // The message holds what was typed, which may hold control bytes.
  ReportLines("qlmr: " + PrintableText(message) + "\nTry 'qlmr --help' for more information.\n");
}

long long LongOptionNumber(std::string_view value) {
  const int shift = value.empty() ? 0 : SizeShift(value.back());
  if (shift != 0) value.remove_suffix(1);
  long long number = 0;
  for (const char c : value) number = number * 10 + (c - '0');
  return number << shift;
}

bool ReadLongOption(std::string_view argument, const std::string* next, GivenLongOption& given,
                    bool& usedNext) {
  usedNext = false;
  const std::string_view body = argument.substr(2);
  const size_t equals = body.find('=');
  // The name as typed, for the messages: "--foo" of "--foo=1"; with no name before
  // the "=" the whole argument, as getopt shows it.
  const std::string_view typed = argument.substr(
      0, equals == std::string_view::npos || equals == 0 ? argument.size() : equals + 2);
  const LongOption* option = FindLongOption(body.substr(0, equals), typed);
  if (option == nullptr) return false;
  given = GivenLongOption{option, false, {}};
  if (equals != std::string_view::npos) {
    given.hasValue = true;
    given.value = std::string(body.substr(equals + 1));
  } else if (option->rule != ValueRule::kNone && !option->valueOptional) {
    // A required value may be the next argument, whatever it holds, as with getopt.
    if (next == nullptr) {
      ReportNeed(*option);
      return false;
    }
    given.hasValue = true;
    given.value = *next;
    usedNext = true;
  }
  if (given.hasValue && !ValueFits(option->rule, given.value)) {
    ReportNeed(*option);
    return false;
  }
  return true;
}

}  // namespace qlmr
