// The records of the run and their start values.
#include "common/run_settings.h"

namespace qlmr {
namespace {

// Asks `member` about each code as an int from 0 to 255, so bytes above 127 compare as positive
// numbers and a range such as 123 to 254 works.
CharSet MakeSet(bool (*member)(int)) {
  CharSet set{};
  for (int code = 0; code < 256; ++code) set[code] = member(code);
  return set;
}

bool IsDigit(int code) { return code >= '0' && code <= '9'; }

bool IsNonAlphanumeric(int code) {
  return (code >= 33 && code <= 47) || (code >= 58 && code <= 64) || (code >= 91 && code <= 96) ||
         (code >= 123 && code <= 254);
}

bool IsPunctuation(int code) { return code == ',' || code == '.'; }

}  // namespace

const CharSet DigitSet = MakeSet(IsDigit);
const CharSet NonAlphanumericSet = MakeSet(IsNonAlphanumeric);
const CharSet PunctuationSet = MakeSet(IsPunctuation);

// Until ResetRun() runs, both records are all zeros and empty strings: `minLength` is 0, not the
// start value 5.
RunSettings settings;
RunState state;

void ResetRun() {
  // A fresh record first, so that each field not named below goes back to false, zero or empty and
  // nothing from an earlier run stays, such as `exclusions`.
  settings = RunSettings{};
  settings.sortOutput = true;
  settings.minLength = static_cast<int16_t>(StoredPlusOne(kDefaultMinLength));
  settings.lengthLimit = 50;
  settings.remarkChar = kDefaultRemarkChar;
  // In the stored form, number plus one: a repeat limit of 1.
  settings.maxRepeats = 2;
  settings.punctuation = PunctuationSet;
  settings.inputMask = {std::string(kDefaultInputMask), std::string(kDefaultInputMask)};
  settings.outputName = kDefaultOutputName;
  // Without an output argument the default name is the one given.
  settings.outputArgument = settings.outputName;
  settings.maxWords = kDefaultMaxWords;
  settings.consoleProgress = true;

  state = RunState{};
}

}  // namespace qlmr
