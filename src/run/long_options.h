// The long options: one table that the parser reads them with, that --help is made
// from, and that gives each letter alias its letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qlmr {

// What a long option's value must be.
enum class ValueRule {
  kNone,         // a flag: takes no value
  kNumber,       // 0 to 9999 in at most four digits, as the letters read numbers
  kRemark,       // one byte from 33 to 255 that is neither a letter nor "?"
  kPunctuation,  // one or more bytes of NonAlphanumericSet other than "?"
  kFileName,     // any text but the empty one
  kMask,         // any text but the empty one
  kWordLimit,    // 0 (no limit) or more
  kJobs,         // 1 to 256
};

struct LongOption {
  std::string_view name;       // without the leading "--"
  char letter;                 // the option letter it stands for; 0 for none
  ValueRule rule;              // what its value must be
  bool valueOptional;          // the value may be left out (then only "--name=VALUE" gives one)
  std::string_view valueName;  // how --help names the value ("N", "FILE")
  std::string_view help;       // the --help description, one line; {name} is a start value
};

// Every long option, in the order --help shows them: the letter aliases in the order
// of the help screen, then the options that have no letter.
extern const LongOption kLongOptions[];
extern const size_t kLongOptionCount;

// One long option as given.
struct GivenLongOption {
  const LongOption* option;  // the row it names
  bool hasValue;             // a value was given (after "=" or as the next argument)
  std::string value;         // the value as given
};

// True when `argument` is a long option: "--" and at least one more character.
bool IsLongOption(std::string_view argument);

// Reads the long option `argument` (IsLongOption holds) into `given`. `next` is the
// argument after it, or null when there is none; `usedNext` tells whether the value
// was taken from it. On a fault (unknown or ambiguous name, a missing or bad value, a
// value for a flag) writes the two lines of the usage error to standard error and
// returns false.
bool ReadLongOption(std::string_view argument, const std::string* next, GivenLongOption& given,
                    bool& usedNext);

// Writes the usage error `message` and the pointer to --help to standard error.
void ReportUsageError(std::string_view message);

// The number a valid kNumber, kWordLimit or kJobs value spells.
long long LongOptionNumber(std::string_view value);

}  // namespace qlmr
