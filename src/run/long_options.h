// The long options: one table that the parser reads them with, that --help is made
// from, and that says what each option sets: its letter, or the setting it changes.
// An option is added by its row alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"

namespace qlmr {

// What a long option's value must be.
enum class ValueRule {
  kNone,         // a flag: takes no value
  kNumber,       // 0 to 9999 in at most four digits, as the letters read numbers
  kRemark,       // one byte from 33 to 255 that is neither a letter nor "?"
  kPunctuation,  // one or more bytes of NonAlphanumericSet other than "?"
  kFileName,     // any text but the empty one
  kMask,         // any text but the empty one; one without "/" names a file (or a
                 // directory) in every directory, and the header shows it as given
  kWordLimit,    // 0 (no limit) or more
  kJobs,         // 1 to 256
  kSize,         // bytes: a number with an optional K, M or G (powers of 1024), at least 1M
};

// One row of the table. An option with a letter acts as that letter; one without sets
// the settings its row points at (a flag to true, a number or text to its value, a
// mask added to a list, the case mapping), all that apply. --help, --version and
// --output point at none: the parser answers them itself.
struct LongOption {
  std::string_view name = {};                // without the leading "--"
  char letter = 0;                           // the option letter it stands for; 0 for none
  ValueRule rule = ValueRule::kNone;         // what its value must be
  bool valueOptional = false;                // the value may be left out ("--name=VALUE" only)
  std::string_view valueName = {};           // how --help names the value ("N", "FILE")
  std::string_view help = {};                // the --help description, one line; {name}
                                             // is a start value
  bool RunSettings::*flag = nullptr;         // set to true
  int64_t RunSettings::*number = nullptr;    // set to the value's number
  int RunSettings::*smallNumber = nullptr;   // the same, for a setting that is an int
  std::string RunSettings::*text = nullptr;  // set to the value
  std::vector<Mask> RunSettings::*masks = nullptr;  // the value added as a mask
  CaseMapping caseMapping = CaseMapping::kAsGiven;  // set, unless kAsGiven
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

// The number a valid kNumber, kWordLimit, kJobs or kSize value spells; the K, M or G
// at the end of a size multiplies by that power of 1024.
long long LongOptionNumber(std::string_view value);

// The bytes a valid kSize value stands for.
long long LongOptionSize(std::string_view value);

}  // namespace qlmr
