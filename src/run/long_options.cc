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
    {"no-sort", 's', ValueRule::kNone, false, "", "do not sort the word list"},
    {"min-length", 'm', ValueRule::kNumber, false, "N",
     "keep words of N or more characters (default {min-length})"},
    {"max-length", 'l', ValueRule::kNumber, false, "N", "keep words of at most N characters"},
    {"truncate", 't', ValueRule::kNumber, false, "N", "cut words into pieces of N characters"},
    {"remark", 'r', ValueRule::kRemark, false, "C",
     "begin comment lines with C (default {remark})"},
    {"max-repeats", 'o', ValueRule::kNumber, true, "N",
     "let N+1 repeats into a word (N: 1 if not given)"},
    {"punctuation", 'p', ValueRule::kPunctuation, true, "CHARS",
     "end words at CHARS (else at comma and full stop)"},
    {"alphanumeric", 'g', ValueRule::kNone, false, "",
     "leave out bytes that are not letters or digits"},
    {"upper-case", 'i', ValueRule::kNone, false, "", "store a-z as A-Z"},
    {"no-numbers", 'n', ValueRule::kNone, false, "", "leave out the digits 0 to 9"},
    {"no-comments", 'c', ValueRule::kNone, false, "", "no start time, option list or statistics"},
    {"quiet", 'q', ValueRule::kNone, false, "", "no progress texts and no bell"},
    {"unique", 'd', ValueRule::kNone, false, "", "keep each word only once while reading"},
    {"output", 0, ValueRule::kFileName, false, "FILE",
     "write the list to FILE (\"-\": standard output)"},
    {"lower-case", 0, ValueRule::kNone, false, "", "store A-Z as a-z (wins over -i)"},
    {"plain", 0, ValueRule::kNone, false, "", "write the words only, each line ending in LF"},
    {"force", 0, ValueRule::kNone, false, "", "replace OUTPUT even if it is no word list"},
    {"max-words", 0, ValueRule::kWordLimit, false, "N",
     "keep at most N words (default {max-words}; 0: no limit)"},
    {"recursive", 0, ValueRule::kNone, false, "", "also search the directories below MASK's"},
    {"exclude", 0, ValueRule::kMask, false, "MASK",
     "leave out files that MASK matches (repeatable)"},
    {"stdin", 0, ValueRule::kNone, false, "", "read standard input instead of files"},
    {"utf8", 0, ValueRule::kNone, false, "", "read the words as UTF-8 characters"},
    {"count", 0, ValueRule::kNone, false, "", "add a tab and how often the word was met"},
    {"jobs", 0, ValueRule::kJobs, false, "N",
     "scan with N threads (default: CPUs, at most {jobs})"},
    {"help", 0, ValueRule::kNone, false, "", "show this help and exit"},
    {"version", 0, ValueRule::kNone, false, "", "show the version and exit"},
};
const size_t kLongOptionCount = std::size(kLongOptions);

namespace {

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
  long long number = 0;
  for (const char c : value) number = number * 10 + (c - '0');
  return number;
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
