// The command-line parser: option letters, QLMR, the input and output arguments, and
// the check that keeps a file that is no word list from being replaced.
#include "run/command_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture.h"
#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "output/output_guard.h"
#include "run/run_driver.h"
#include "temp_dir.h"

namespace qlmr {
namespace {

// Builds the expected punctuation set: the given bytes are true and the rest stay false from the
// empty braces. Lets a case write SetOf(";:") and compare it with the set the parser fills.
CharSet SetOf(std::string_view members) {
  CharSet set{};
  // The cast keeps bytes from 128 on as indexes 128 to 255; a plain char may be negative there.
  for (const char c : members) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// Runs each case in a fresh temporary directory as the current directory, from the
// start values, with QLMR unset unless the case sets it.
class CommandLineTest : public ::testing::Test {
 protected:
  // The value is copied into a string because the pointer from getenv need not outlast the setenv
  // and unsetenv calls in Parse.
  void SetUp() override {
    savedQlmr_ = getenv("QLMR") ? std::optional<std::string>(getenv("QLMR")) : std::nullopt;
  }

  // Puts the environment and the argument list back, since both belong to the whole process and
  // outlive the fixture; otherwise a later test would parse what the last case left.
  void TearDown() override {
    if (savedQlmr_) {
      setenv("QLMR", savedQlmr_->c_str(), 1);
    } else {
      unsetenv("QLMR");
    }
    SetCommandLine({});
  }

  // Start values, then the parse of `args` with QLMR as given.
  void Parse(const std::vector<std::string>& args, const std::optional<std::string>& qlmr) {
    // The reset comes first so that nothing of the previous case survives in the global settings
    // and state. QLMR and the arguments must both be in place before ParseCommandLine, which takes
    // no parameters and finds them itself.
    ResetAll();
    if (qlmr) {
      setenv("QLMR", qlmr->c_str(), 1);
    } else {
      // Unset for real, not just left alone: an earlier case of the same test, or the shell that
      // started the tests, may have set it.
      unsetenv("QLMR");
    }
    SetCommandLine(args);
    ParseCommandLine();
  }

  // `relative` as a full path in the current directory.
  std::string Full(const std::string& relative) const { return dir_.Path(relative); }

  // The name is taken relative to the current directory, which is the one dir_ made. An existing
  // file is emptied first, so the bytes given are the whole file afterwards.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // Made once for each test, not for each row of its table, so files written by one row are still
  // there for the next unless the row removes or rewrites them.
  qlmr_unit::TempDir dir_{qlmr_unit::TempDir::kEnter};
  // Empty optional when QLMR was not set, which TearDown must tell apart from QLMR set to an empty
  // string.
  std::optional<std::string> savedQlmr_;
};

// Reduces masks to the part the tests compare. The cases give "" as the first member of each Mask,
// so comparing whole masks would need that member filled in too.
std::vector<std::string> FullForms(const std::vector<Mask>& masks) {
  std::vector<std::string> full;
  for (const Mask& mask : masks) full.push_back(mask.full);
  return full;
}

// Compares field by field with EXPECT, so that one run of a case reports every setting that
// differs. A field of RunSettings without a line here is not checked, so a new setting needs one.
void ExpectSettings(const RunSettings& expected, const RunSettings& actual) {
  EXPECT_EQ(actual.sortOutput, expected.sortOutput);
  EXPECT_EQ(actual.minLength, expected.minLength);
  EXPECT_EQ(actual.lengthLimit, expected.lengthLimit);
  EXPECT_EQ(actual.useMaxLength, expected.useMaxLength);
  EXPECT_EQ(actual.truncateWords, expected.truncateWords);
  EXPECT_EQ(actual.remarkChar, expected.remarkChar);
  EXPECT_EQ(actual.maxRepeats, expected.maxRepeats);
  EXPECT_EQ(actual.limitRepeats, expected.limitRepeats);
  EXPECT_TRUE(actual.punctuation == expected.punctuation);
  EXPECT_EQ(actual.cutAtPunctuation, expected.cutAtPunctuation);
  EXPECT_EQ(actual.ignoreNonAlphanumeric, expected.ignoreNonAlphanumeric);
  EXPECT_EQ(actual.ignoreNumbers, expected.ignoreNumbers);
  EXPECT_EQ(actual.caseMapping, expected.caseMapping);
  EXPECT_EQ(actual.noComments, expected.noComments);
  EXPECT_EQ(actual.quiet, expected.quiet);
  EXPECT_EQ(actual.checkDuplicates, expected.checkDuplicates);
  EXPECT_EQ(actual.inputMask.full, expected.inputMask.full);
  EXPECT_EQ(actual.caretExclusion, expected.caretExclusion);
  EXPECT_EQ(FullForms(actual.exclusions), FullForms(expected.exclusions));
  EXPECT_EQ(actual.outputName, expected.outputName);
  EXPECT_EQ(actual.optionLetters, expected.optionLetters);
  EXPECT_EQ(actual.lowerCaseGiven, expected.lowerCaseGiven);
  EXPECT_EQ(actual.linuxCommandLine, expected.linuxCommandLine);
  EXPECT_EQ(actual.plainList, expected.plainList);
  EXPECT_EQ(actual.forceReplace, expected.forceReplace);
  EXPECT_EQ(actual.outputToStandardOutput, expected.outputToStandardOutput);
  EXPECT_EQ(actual.outputArgument, expected.outputArgument);
  EXPECT_EQ(actual.maxWords, expected.maxWords);
  EXPECT_EQ(actual.maxWordsGiven, expected.maxWordsGiven);
  EXPECT_EQ(actual.recursive, expected.recursive);
  EXPECT_EQ(FullForms(actual.excludedDirectories), FullForms(expected.excludedDirectories));
  EXPECT_EQ(actual.followLinks, expected.followLinks);
  EXPECT_EQ(actual.filesFrom, expected.filesFrom);
  EXPECT_EQ(actual.nullSeparated, expected.nullSeparated);
  EXPECT_EQ(actual.verbose, expected.verbose);
  EXPECT_EQ(actual.readStandardInput, expected.readStandardInput);
  EXPECT_EQ(actual.utf8Words, expected.utf8Words);
  EXPECT_EQ(actual.countWords, expected.countWords);
  // The default number of threads depends on the machine; a case that gives --jobs
  // sets it.
  if (expected.jobs != 0) {
    // Where `expected` itself comes from a parse, as in LongOptionActsAsItsLetter, its number is
    // already filled in and the two parses must agree on it.
    EXPECT_EQ(actual.jobs, expected.jobs);
  } else {
    EXPECT_GE(actual.jobs, 1);
    EXPECT_LE(actual.jobs, 8);
  }
}

// One row of the table: what is given to Parse, and a function that edits a copy of the start
// values. Settings the function does not touch are thereby expected to stay as they started.
struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  std::optional<std::string> qlmr;
  // Turns the start values into the expected settings; the header copies follow the
  // three names.
  std::function<void(RunSettings&)> expect;
  // A long option or the output "-": the Linux command line's defaults apply too, no
  // word limit unless given and the duplicate test for a sorted list.
  bool linux = false;
};

// Each row builds its expected settings from the start values, parses, and compares all fields, so
// a row also proves that an option changes nothing beyond what the row names.
TEST_F(CommandLineTest, ArgumentsGiveSettings) {
  // Sized for the two rows about the cut to 80. In QLMR, "-" and 78 x make 79 characters, so q is
  // the 80th and counts while s, the 81st, is lost. On the command line, "-" and 79 x fill the 80,
  // so the s after them is lost and sorting stays on.
  const std::string x79(79, 'x');
  const std::vector<ParseCase> cases = {
      {"no arguments", {}, {}, [](RunSettings&) {}},
      {"-m5 -s",
       {"-m5", "-s"},
       {},
       [](RunSettings& s) {
         // Numbers are kept one higher than typed: -m5 gives 6.
         s.minLength = 6;
         s.sortOutput = false;
         // The arguments are joined without their dashes, the last one first: "-m5", "-s" gives
         // "sm5". Together with the rule that the leftmost of equal letters wins, this lets the
         // later argument win.
         s.optionLetters = "sm5";
       }},
      {"-l30t20 applies t first, l last",
       {"-l30t20"},
       {},
       [](RunSettings& s) {
         // The letters l and t share this one limit. t stores 20 + 1 = 21 and l then replaces it
         // with 30 + 1 = 31, while both flags stay on.
         s.lengthLimit = 31;
         s.useMaxLength = s.truncateWords = true;
         s.optionLetters = "l30t20";
       }},
      {"-m without digits", {"-m"}, {}, [](RunSettings& s) { s.optionLetters = "m"; }},
      {"-l without digits",
       {"-l"},
       {},
       [](RunSettings& s) {
         // The flag goes on without a number, and the limit keeps its start value.
         s.useMaxLength = true;
         s.optionLetters = "l";
       }},
      {"-t without digits",
       {"-t"},
       {},
       [](RunSettings& s) {
         s.truncateWords = true;
         s.optionLetters = "t";
       }},
      {"-o without digits",
       {"-o"},
       {},
       [](RunSettings& s) {
         // As for l, the letter alone turns the limit on and leaves maxRepeats at its start value.
         s.limitRepeats = true;
         s.optionLetters = "o";
       }},
      {"-o7 and -l0",
       {"-o7", "-l0"},
       {},
       [](RunSettings& s) {
         s.limitRepeats = s.useMaxLength = true;
         s.maxRepeats = 8;
         // A typed 0 counts as a number and gives 1, unlike a letter without digits, which leaves
         // the limit alone.
         s.lengthLimit = 1;
         s.optionLetters = "l0o7";
       }},
      {"-ms: s is no digit",
       {"-ms"},
       {},
       [](RunSettings& s) {
         // m finds no digit and leaves minLength as it was; the s after it is still read as a
         // letter of its own.
         s.sortOutput = false;
         s.optionLetters = "ms";
       }},
      {"-m5m6: the leftmost letter wins",
       {"-m5m6"},
       {},
       [](RunSettings& s) {
         // From m5, the leftmost: 5 + 1. The m6 to its right stays in the copy for the header but
         // has no effect.
         s.minLength = 6;
         s.optionLetters = "m5m6";
       }},
      {"upper-case letters",
       {"-S", "-M5"},
       {},
       [](RunSettings& s) {
         s.sortOutput = false;
         s.minLength = 6;
         // Upper-case letters act like lower-case ones, yet the copy for the header keeps them as
         // typed.
         s.optionLetters = "M5S";
       }},
      {"every other letter",
       {"-gnicqd"},
       {},
       [](RunSettings& s) {
         s.ignoreNonAlphanumeric = s.ignoreNumbers = true;
         s.caseMapping = CaseMapping::kUpper;
         s.noComments = s.quiet = s.checkDuplicates = true;
         s.optionLetters = "gnicqd";
       }},
      {"-m12345 reads 4 digits",
       {"-m12345"},
       {},
       [](RunSettings& s) {
         // The number ends after four digits, so 1234 + 1. The 5 left over does nothing, but stays
         // in the option letters.
         s.minLength = 1235;
         s.optionLetters = "m12345";
       }},
      {"-m04",
       {"-m04"},
       {},
       [](RunSettings& s) {
         s.minLength = 5;
         s.optionLetters = "m04";
       }},
      {"-p;: replaces the set",
       {"-p;:"},
       {},
       [](RunSettings& s) {
         s.cutAtPunctuation = true;
         s.punctuation = SetOf(";:");
         s.optionLetters = "p;:";
       }},
      {"-p alone keeps comma and full stop",
       {"-p"},
       {},
       [](RunSettings& s) {
         s.cutAtPunctuation = true;
         s.optionLetters = "p";
       }},
      {"-p;n",
       {"-p;n"},
       {},
       [](RunSettings& s) {
         // The n ends the characters of p, and then acts as the option that ignores numbers.
         s.cutAtPunctuation = s.ignoreNumbers = true;
         s.punctuation = SetOf(";");
         s.optionLetters = "p;n";
       }},
      {"-p; then -p:",
       {"-p;", "-p:"},
       {},
       [](RunSettings& s) {
         s.cutAtPunctuation = true;
         // The sets are not merged: the p of the later argument stands leftmost and its ":"
         // replaces the set whole.
         s.punctuation = SetOf(":");
         s.optionLetters = "p:p;";
       }},
      {"-p; then -p",
       {"-p;", "-p"},
       {},
       [](RunSettings& s) {
         s.cutAtPunctuation = true;
         // The leftmost p names no characters, so it changes no set and the ";" of the earlier
         // argument stands.
         s.punctuation = SetOf(";");
         s.optionLetters = "pp;";
       }},
      {"-rs sets the remark and turns sorting off",
       {"-rs"},
       {},
       [](RunSettings& s) {
         s.remarkChar = 's';
         // The s is used twice: as the value of r, and again as the letter that turns sorting off.
         s.sortOutput = false;
         s.optionLetters = "rs";
       }},
      {"-r at the end keeps the remark",
       {"-r;", "-sr"},
       {},
       [](RunSettings& s) {
         // The r that ends "-sr" has no character after it in its own argument. It must not take
         // the r of "-r;", although the two stand side by side in the joined letters "srr;".
         s.remarkChar = ';';
         s.sortOutput = false;
         s.optionLetters = "srr;";
       }},
      {"- alone is passed over",
       {"-", "-i"},
       {},
       [](RunSettings& s) {
         s.caseMapping = CaseMapping::kUpper;
         s.optionLetters = "i";
       }},
      {"-s after the input is the output",
       {"*.txt", "-s"},
       {},
       [&](RunSettings& s) {
         // Options end at the first file argument, so the "-s" after the mask is a name: sorting
         // stays on and no option letter is recorded.
         s.inputMask.full = Full("*.txt");
         s.outputName = Full("-s");
         s.outputArgument = "-s";
       }},
      {"^*.bak",
       {"^*.bak"},
       {},
       [&](RunSettings& s) {
         // Nothing stands before the caret, so the mask becomes *.* in the current directory.
         s.inputMask.full = Full("*.*");
         s.exclusions = {{"", Full("*.bak")}};
         s.caretExclusion = true;
       }},
      {"readme^x",
       {"readme^x", "out.lst"},
       {},
       [&](RunSettings& s) {
         // With a caret, a mask without an extension is given ".*"; the excluded part "x" is not.
         s.inputMask.full = Full("readme.*");
         s.exclusions = {{"", Full("x")}};
         s.caretExclusion = true;
         s.outputName = Full("out.lst");
         s.outputArgument = "out.lst";
       }},
      {"*.html^x keeps the extension",
       {"*.html^x"},
       {},
       [&](RunSettings& s) {
         s.inputMask.full = Full("*.html");
         s.exclusions = {{"", Full("x")}};
         s.caretExclusion = true;
       }},
      {"*.txt^ excludes the directory",
       {"*.txt^"},
       {},
       [&](RunSettings& s) {
         s.inputMask.full = Full("*.txt");
         s.exclusions = {{"", Full("")}};
         s.caretExclusion = true;
       }},
      {"a long exclusion part is kept whole",
       {"a^abcdefghijklmnop.txt"},
       {},
       [&](RunSettings& s) {
         s.inputMask.full = Full("a.*");
         s.exclusions = {{"", Full("abcdefghijklmnop.txt")}};
         s.caretExclusion = true;
       }},
      {"a hidden name is a name",
       {".profile^x"},
       {},
       [&](RunSettings& s) {
         // The leading dot does not begin an extension, so ".*" is still added, as it is for
         // "readme".
         s.inputMask.full = Full(".profile.*");
         s.exclusions = {{"", Full("x")}};
         s.caretExclusion = true;
       }},
      {"a directory without ^ is not split",
       {"docs/"},
       {},
       [&](RunSettings& s) { s.inputMask.full = Full("docs/"); }},
      {"letter case and long names are kept",
       {"Sub/../A*.TXT", "Out.List.Long"},
       {},
       [&](RunSettings& s) {
         // "Sub/.." is folded away in the name itself; the test makes no directory Sub.
         s.inputMask.full = Full("A*.TXT");
         s.outputName = Full("Out.List.Long");
         s.outputArgument = "Out.List.Long";
       }},
      {"empty input argument keeps *.* unexpanded",
       {"", "out.lst"},
       {},
       [&](RunSettings& s) {
         // The mask is not set here: the empty argument takes the place of the input, so "out.lst"
         // becomes the output, but the start value *.* stays without a directory before it.
         s.outputName = Full("out.lst");
         s.outputArgument = "out.lst";
       }},
      {"more than 20 option characters",
       {"-m6", "-0123456789", "-abefjkuvwxyz"},
       {},
       [](RunSettings& s) {
         s.minLength = 7;
         // The joined letters are cut to 20: the 12 of the last argument and the first 8 digits of
         // the one before it. The m6 falls outside the copy and still sets minLength to 7, so the
         // cut does not limit what is parsed.
         s.optionLetters = "abefjkuvwxyz01234567";
       }},
      {"QLMR first, the command line wins",
       {"-m6", "in"},
       "\t-m3  -s junk\x01-rx \n",
       [&](RunSettings& s) {
         s.minLength = 7;
         s.sortOutput = false;
         s.remarkChar = 'x';
         // Blanks, tabs and control bytes part the pieces of QLMR, and "junk", having no dash,
         // gives no letters. The pieces join last first as "rxsm3" and the command line's m6 goes
         // before them, so minLength is 6 + 1 and not 3 + 1.
         s.optionLetters = "m6rxsm3";
         s.inputMask.full = Full("in");
       }},
      {"a QLMR piece is cut to 80",
       {},
       "-" + x79.substr(1) + "qs",
       [&](RunSettings& s) {
         s.quiet = true;
         s.optionLetters = x79.substr(0, 20);
       }},
      {"a command-line option is cut to 80",
       {"-" + x79 + "s"},
       {},
       [&](RunSettings& s) { s.optionLetters = x79.substr(0, 20); }},
      {"-- ends the options before a file named -notes.txt",
       {"-s", "--", "-notes.txt", "-q"},
       {},
       [&](RunSettings& s) {
         // The "--" itself is dropped. Both names after it begin with a dash and are taken as
         // files, so -q sets nothing.
         s.sortOutput = false;
         s.optionLetters = "s";
         s.inputMask.full = Full("-notes.txt");
         s.outputName = Full("-q");
         s.outputArgument = "-q";
       }},
      {"-- after the mask: a long option after it is a name",
       {"in", "--", "--plain"},
       {},
       [&](RunSettings& s) {
         s.inputMask.full = Full("in");
         s.outputName = Full("--plain");
         s.outputArgument = "--plain";
       }},
      {"long options after the file arguments",
       {"in", "out", "--plain", "--force"},
       {},
       [&](RunSettings& s) {
         s.plainList = s.forceReplace = true;
         s.inputMask.full = Full("in");
         s.outputName = Full("out");
         s.outputArgument = "out";
       },
       true},
      {"long options without a letter",
       {"--recursive", "--utf8", "--count", "--jobs", "3", "--max-words=0", "--exclude=a*",
        "--exclude", "b/*.txt", "in^old*"},
       {},
       [&](RunSettings& s) {
         s.recursive = s.utf8Words = s.countWords = s.maxWordsGiven = true;
         s.checkDuplicates = true;  // --count finds each word again, as -d does
         s.jobs = 3;
         s.maxWords = 0;
         // The exclusion after the caret comes first, then those of --exclude in the order given.
         // A mask without a slash stays as typed, while one with a slash becomes a full path.
         s.exclusions = {{"", Full("old*")}, {"", "a*"}, {"", Full("b/*.txt")}};
         s.caretExclusion = true;
         s.inputMask.full = Full("in.*");
       },
       true},
      {"--max-words with a number",
       {"--max-w=250000"},
       {},
       [](RunSettings& s) {
         // A unique beginning of the name is enough. maxWordsGiven keeps the loop below from
         // expecting 0, the Linux default.
         s.maxWords = 250000;
         s.maxWordsGiven = true;
       },
       true},
      {"--output names the output, the mask stays",
       {"--output=list.txt", "in"},
       {},
       [&](RunSettings& s) {
         s.inputMask.full = Full("in");
         s.outputName = Full("list.txt");
         s.outputArgument = "list.txt";
       },
       true},
      {"--output as the next argument, the last one wins",
       {"--output", "a.lst", "--out=b.lst"},
       {},
       [&](RunSettings& s) {
         s.outputName = Full("b.lst");
         s.outputArgument = "b.lst";
       },
       true},
      {"- is standard output",
       {"in", "-"},
       {},
       [&](RunSettings& s) {
         s.inputMask.full = Full("in");
         s.outputToStandardOutput = true;
         // Two spellings, "-" and /dev/fd/1, lead to this one name; outputArgument keeps what was
         // typed.
         s.outputName = "/dev/stdout";
         s.outputArgument = "-";
       },
       true},
      {"/dev/fd/1 given to --output",
       {"--output=/dev/fd/1"},
       {},
       [&](RunSettings& s) {
         s.outputToStandardOutput = true;
         s.outputName = "/dev/stdout";
         s.outputArgument = "/dev/fd/1";
       },
       true},
      {"/dev/fd/2 is a file like any other",
       {"in", "/dev/fd/2"},
       {},
       [&](RunSettings& s) {
         s.inputMask.full = Full("in");
         s.outputName = s.outputArgument = "/dev/fd/2";
       }},
      {"--stdin: the first argument that is no option names the output",
       {"--stdin", "-d", "out.lst"},
       {},
       [&](RunSettings& s) {
         s.readStandardInput = s.checkDuplicates = true;
         s.optionLetters = "d";
         // With --stdin there is no mask to give, so the first file argument moves up to be the
         // output.
         s.outputName = Full("out.lst");
         s.outputArgument = "out.lst";
       },
       true},
      {"--stdin: - alone names standard output",
       {"-q", "-", "--stdin"},
       {},
       [&](RunSettings& s) {
         s.readStandardInput = s.quiet = true;
         s.optionLetters = "q";
         // A "-" before any mask is otherwise passed over. Here it names the output because of a
         // --stdin that follows it, so the parser has to know of --stdin before it judges the file
         // arguments.
         s.outputToStandardOutput = true;
         s.outputName = "/dev/stdout";
         s.outputArgument = "-";
       },
       true},
      {"--lower-case wins over -i given anywhere",
       {"--lower-case", "-i"},
       {},
       [](RunSettings& s) {
         s.caseMapping = CaseMapping::kLower;
         s.lowerCaseGiven = true;
         // The letter is recorded although it loses: lowerCaseGiven outranks an i from a letter
         // argument, but not a later --upper-case, as the next row shows.
         s.optionLetters = "i";
       },
       true},
      {"--upper-case after --lower-case wins",
       {"--lower-case", "--upper-case"},
       {},
       [](RunSettings& s) {
         s.caseMapping = CaseMapping::kUpper;
         s.lowerCaseGiven = true;
         s.optionLetters = "i";
       },
       true},
      {"--lower-case after --upper-case wins",
       {"--upper", "--lower"},
       {},
       [](RunSettings& s) {
         s.caseMapping = CaseMapping::kLower;
         s.lowerCaseGiven = true;
         s.optionLetters = "i";
       },
       true},
      {"a QLMR long option comes before those of the command line",
       {"--upper-case"},
       "--lower-case -s",
       [](RunSettings& s) {
         s.caseMapping = CaseMapping::kUpper;
         s.lowerCaseGiven = true;
         s.sortOutput = false;
         // --upper-case counts as the letter i, and the command line's letters stand before the s
         // from QLMR.
         s.optionLetters = "is";
       },
       true},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRun();
    // Copied while the global settings still hold their start values; Parse overwrites them below.
    RunSettings expected = settings;
    c.expect(expected);
    // Worked out after the row's own edits because it depends on them: a given --max-words keeps
    // its number, and with sorting off the duplicate test is not expected.
    if (c.linux) {
      expected.linuxCommandLine = true;
      if (!expected.maxWordsGiven) expected.maxWords = 0;
      if (expected.sortOutput) expected.checkDuplicates = true;
    }
    Parse(c.args, c.qlmr);
    ExpectSettings(expected, settings);
    // A parse that stopped for help or a fault could leave start values that match by chance, so
    // both flags must be clear as well.
    EXPECT_FALSE(state.helpAsked);
    EXPECT_FALSE(state.usageError);
  }
}

// Parses the same run twice, once written with long options and once with letters, and expects
// equal settings. The letter form thus serves as the expected value, and no numbers are repeated
// here.
TEST_F(CommandLineTest, LongOptionActsAsItsLetter) {
  struct AliasCase {
    std::string name;
    std::vector<std::string> longForm;
    std::vector<std::string> letterForm;  // the same run written with letters
    std::optional<std::string> longQlmr = {};
    std::optional<std::string> letterQlmr = {};
  };
  // Two rows fix the order: long options act as if written after all letter arguments. So
  // "--min-length=7 -m6" equals "-m6 -m7" and gives 8. One in QLMR also comes after the command
  // line's letters, but before the command line's long options.
  const std::vector<AliasCase> cases = {
      {.name = "--no-sort", .longForm = {"--no-sort"}, .letterForm = {"-s"}},
      {.name = "--min-length=6", .longForm = {"--min-length=6"}, .letterForm = {"-m6"}},
      {.name = "separate value", .longForm = {"--min-length", "6"}, .letterForm = {"-m6"}},
      {.name = "prefix", .longForm = {"--max-l=30"}, .letterForm = {"-l30"}},
      {.name = "leading zeros kept", .longForm = {"--truncate=0020"}, .letterForm = {"-t0020"}},
      {.name = "0", .longForm = {"--min-length=0"}, .letterForm = {"-m0"}},
      {.name = "--remark", .longForm = {"--remark=;"}, .letterForm = {"-r;"}},
      {.name = "--remark byte 255", .longForm = {"--remark=\xff"}, .letterForm = {"-r\xff"}},
      {.name = "--max-repeats alone", .longForm = {"--max-repeats"}, .letterForm = {"-o"}},
      {.name = "--max-repeats=3", .longForm = {"--max-rep=3"}, .letterForm = {"-o3"}},
      {.name = "--punctuation alone", .longForm = {"--punctuation"}, .letterForm = {"-p"}},
      {.name = "--punctuation=;:", .longForm = {"--punctuation=;:"}, .letterForm = {"-p;:"}},
      {.name = "flags",
       .longForm = {"--alphanumeric", "--no-numbers", "--upper-case", "--no-comments", "--quiet",
                    "--unique"},
       .letterForm = {"-g", "-n", "-i", "-c", "-q", "-d"}},
      {.name = "after every letter argument",
       .longForm = {"--min-length=7", "-m6", "--remark=;", "-r!", "in"},
       .letterForm = {"-m6", "-r!", "-m7", "-r;", "in"}},
      {.name = "after QLMR's letters, in the order given",
       .longForm = {"--min-length=8", "-l20"},
       .letterForm = {"-l20", "-m9", "-m8"},
       .longQlmr = "--min-length=9 -m3",
       .letterQlmr = "-m3"},
      {.name = "a separate value may begin with -",
       .longForm = {"--output", "-x", "in"},
       .letterForm = {"in", "-x"}},
  };
  for (const AliasCase& c : cases) {
    SCOPED_TRACE(c.name);
    // --force on both sides, so that both are on the Linux command line.
    std::vector<std::string> letterForm = c.letterForm;
    letterForm.push_back("--force");
    Parse(letterForm, c.letterQlmr);
    // Must stop the test: a faulty command line applies nothing, so two failed parses would
    // compare as equal.
    ASSERT_FALSE(state.usageError);
    // A copy, because the second parse resets and refills the global settings.
    const RunSettings letters = settings;
    std::vector<std::string> longForm = c.longForm;
    longForm.push_back("--force");
    Parse(longForm, c.longQlmr);
    ASSERT_FALSE(state.usageError);
    ExpectSettings(letters, settings);
  }
}

// Each row holds one faulty command line and the exact first line of the message. Rows with
// several faults or with --help also fix which one is reported.
TEST_F(CommandLineTest, LongOptionFaultIsAUsageError) {
  struct FaultCase {
    std::string name;
    std::vector<std::string> args;
    std::string message;  // the first line, after "qlmr: "
    std::optional<std::string> qlmr = {};
  };
  // The messages shared by several rows. They carry the full option name, even where a row types a
  // short form such as --min.
  const std::string number = "needs a number from 0 to 9999";
  const std::string remark =
      "option '--remark' needs one character that is not a letter, '?', a blank or a control "
      "character";
  const std::string punctuation =
      "option '--punctuation' needs characters that are not letters, digits, '?', blanks or "
      "control characters";
  const std::vector<FaultCase> cases = {
      {"unknown", {"-s", "--foo", "in"}, "unrecognized option '--foo'"},
      {"unknown with a value", {"--foo=1"}, "unrecognized option '--foo'"},
      {"no name", {"--=1"}, "unrecognized option '--=1'"},
      {"longer than the name", {"--quieter"}, "unrecognized option '--quieter'"},
      {"unknown in QLMR", {}, "unrecognized option '--bogus'", "-s --bogus"},
      {"control bytes shown as ?", {"--\x1b[2J\r"}, "unrecognized option '--?[2J?'"},
      {"in a file argument too",
       {"--output=o.lst", "in", "b\x1b.txt"},
       "the output is named by '--output'; unexpected argument 'b?.txt'"},
      {"ambiguous",
       {"--max=3"},
       "option '--max' is ambiguous; possibilities: '--max-length' '--max-repeats' "
       "'--max-words'"},
      {"missing value", {"--min-length"}, "option '--min-length' " + number},
      {"empty value", {"--min=", "in"}, "option '--min-length' " + number},
      {"five digits", {"--max-length=12345"}, "option '--max-length' " + number},
      {"not a number", {"--truncate=6x"}, "option '--truncate' " + number},
      {"negative", {"--max-repeats=-1"}, "option '--max-repeats' " + number},
      {"empty optional value", {"--max-repeats="}, "option '--max-repeats' " + number},
      {"remark letter", {"--remark=s"}, remark},
      {"remark ?", {"--remark=?"}, remark},
      {"remark two bytes", {"--remark=;;"}, remark},
      {"remark blank", {"--remark= "}, remark},
      {"punctuation letter", {"--punctuation=;n"}, punctuation},
      {"punctuation ?", {"--punctuation=?"}, punctuation},
      {"punctuation empty", {"--punctuation="}, punctuation},
      {"value to a flag", {"--quiet=1"}, "option '--quiet' takes no value"},
      {"value to --help", {"--help=x"}, "option '--help' takes no value"},
      {"jobs 0", {"--jobs=0"}, "option '--jobs' needs a number from 1 to 256"},
      {"jobs 257", {"--jobs", "257"}, "option '--jobs' needs a number from 1 to 256"},
      {"words not a number",
       {"--max-words=many"},
       "option '--max-words' needs a number of words, 0 for no limit"},
      {"empty output", {"--output="}, "option '--output' needs a file name"},
      {"missing mask", {"--exclude"}, "option '--exclude' needs a mask"},
      {"a second output",
       {"--output=o.lst", "in", "b.txt"},
       "the output is named by '--output'; unexpected argument 'b.txt'"},
      {"--stdin and a second output",
       {"--stdin", "--output=o.lst", "-q", "b.txt"},
       "the output is named by '--output'; unexpected argument 'b.txt'"},
      {"a fault wins over --help", {"--help", "--foo"}, "unrecognized option '--foo'"},
      // On the Linux command line an unknown letter and a stray argument are faults too.
      {"an unknown letter", {"-V", "--plain", "*.txt", "-"}, "invalid option -- 'V'"},
      {"a letter after a number", {"-m5x", "--plain"}, "invalid option -- 'x'"},
      {"an unknown letter in QLMR", {"--plain"}, "invalid option -- 'z'", "-sz"},
      {"an unknown letter with the list on standard output",
       {"-qj", "a.txt", "-"},
       "invalid option -- 'j'"},
      {"an argument after the output",
       {"--stdin", "-d", "out.lst", "more"},
       "unexpected argument 'more'; quote a mask so that the shell does not expand it"},
      {"a mask with --files-from",
       {"--files-from=names", "*.txt", "out.lst"},
       "--files-from takes no mask"},
      {"--stdin with --files-from",
       {"--stdin", "--files-from=names"},
       "--stdin and --files-from cannot be given together"},
      // Judged on the options applied, and still nothing of them is kept.
      {"a letter that changes words with --merge",
       {"--merge", "-m2i", "a.lst"},
       "--merge takes the words of the lists as they are; -i would change them"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The parse runs inside Capture because it writes the message itself, before it returns.
    const qlmr_unit::Output output = qlmr_unit::Capture([&] { Parse(c.args, c.qlmr); });
    EXPECT_TRUE(state.usageError);
    EXPECT_EQ(output.out, "");
    // Compared whole, so a second message or a line too many fails the test. In the row with
    // "\x1b[2J\r", the escape and the CR each become one "?", and the printable "[2J" between them
    // stays.
    EXPECT_EQ(output.err, "qlmr: " + c.message + "\nTry 'qlmr --help' for more information.\n");
    // Nothing was applied: the run ends here.
    EXPECT_EQ(settings.optionLetters, "");
  }
}

// The values of m, l, t, o, r and p are no letters, so they are never unknown ones.
TEST_F(CommandLineTest, ValuesAreNoLettersOnTheLinuxCommandLine) {
  // Every row is on the Linux command line, through a long option or the output "-", since unknown
  // letters are faults there. Z and V would be refused as letters but follow r as its value; the g
  // after "-p;:%" is a known letter.
  const std::vector<std::vector<std::string>> cases = {
      {"-rZ", "--plain"},
      {"-m12l30t9o2", "--plain"},
      {"-p;:%g", "--force"},
      {"-rV", "in", "-"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0]);
    const qlmr_unit::Output output = qlmr_unit::Capture([&] { Parse(args, {}); });
    EXPECT_FALSE(state.usageError);
    EXPECT_EQ(output.err, "");
  }
}

TEST_F(CommandLineTest, HelpAndVersionEndTheParse) {
  // Each row gives the arguments and the start of the output. The first of --help and --version
  // wins, and a row with both expects the text of the one named first.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--version", "--help"}, "qlmr 1.00\n"},
      {{"-s", "--vers", "in"}, "qlmr 1.00\n"},
      {{"--he", "--version", "-h"}, "Usage: qlmr [OPTION]... [MASK[^EXCLUDE] [OUTPUT]]\n"},
  };
  for (const auto& [args, start] : cases) {
    SCOPED_TRACE(args[0]);
    const qlmr_unit::Output output = qlmr_unit::Capture([&] { Parse(args, {}); });
    EXPECT_TRUE(state.usageShown);
    // usageShown belongs to the long options and helpAsked to the letters h and ?. The -h in the
    // last row must not set it, as --help has already ended the parse.
    EXPECT_FALSE(state.helpAsked);
    // The help text goes on after its first line, so just the beginning is compared.
    EXPECT_EQ(output.out.substr(0, start.size()), start);
    EXPECT_EQ(output.err, "");
    // The -s given before --vers is not applied either.
    EXPECT_EQ(settings.optionLetters, "");
  }
}

// The help letter works from any place: in its own argument, from QLMR in upper case, and as "?"
// where r or p would otherwise take it as a character.
TEST_F(CommandLineTest, HelpLetterStopsTheParse) {
  struct HelpCase {
    std::string name;
    std::vector<std::string> args;
    std::optional<std::string> qlmr;
  };
  const std::vector<HelpCase> cases = {
      {"-h", {"-s", "-h", "in", "out"}, {}},
      {"-? as the value of -r", {"-r?", "in"}, {}},
      {"-p?", {"-p?"}, {}},
      {"-H from QLMR", {"in"}, "-H"},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parse(c.args, c.qlmr);
    EXPECT_TRUE(state.helpAsked);
    // Nothing after the help letter is taken: the names stay as they started.
    EXPECT_EQ(settings.inputMask.full, "*.*");
    EXPECT_EQ(settings.outputName, "wordlist.lst");
  }
}

// The text begins with the option letter, and the result is the number plus one. That leaves 0
// free to mean that no digit follows: "m" gives 0 and "m0" gives 1.
TEST(ReadOptionNumber, DigitsAfterTheLetter) {
  // With at most four digits read, the largest result is 9999 + 1 = 10000, which fits int16_t.
  // "m12345" stops after 1234, and "m00000" reads 0000 and gives 1.
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"m", 0},         {"mx5", 0},       {"m0", 1},      {"m5", 6},   {"m5x7", 6},   {"m04", 5},
      {"m9999", 10000}, {"m12345", 1235}, {"l30t20", 31}, {"t20", 21}, {"m00000", 1},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ReadOptionNumber(text), expected);
  }
}

// A file counts as a word list by its first two lines: one remark byte and CR LF, then the same
// remark byte followed by the mark. Any remark byte will do if both lines agree. A missing or
// empty file holds nothing to lose and passes.
TEST_F(CommandLineTest, OutputThatIsNoWordListIsRefused) {
  // The blanks belong to the mark. The row with a header cut short keeps 20 characters of it, the
  // 12 blanks and "Wordlist", and must still be refused.
  const std::string mark = "            Wordlist produced by QLMr ";
  struct RefuseCase {
    std::string name;
    std::optional<std::string> bytes;  // the file out.lst; none when it is missing
    bool refused;
  };
  const std::vector<RefuseCase> cases = {
      {"missing", {}, false},
      {"empty", "", false},
      {"a word list", "#\r\n#" + mark + "1.00 - Quillmare word list builder\r\n", false},
      {"a word list with another remark", ";\r\n;" + mark + "\r\nword\r\n", false},
      {"a text file", "some text\n", true},
      {"a header cut short", "#\r\n#" + mark.substr(0, 20), true},
      {"a different remark on line 2", "#\r\n;" + mark + "\r\n", true},
      {"two bytes on line 1", "##\r\n#" + mark + "\r\n", true},
      {"LF line ends", "#\n#" + mark + "\n", true},
  };
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one directory, so the file of the row before has to go; otherwise a row
    // without bytes would find it.
    std::filesystem::remove("out.lst");
    if (c.bytes) Write("out.lst", *c.bytes);
    Parse({"in", "out.lst"}, {});
    CheckOutputName();
    EXPECT_EQ(state.outputRefused, c.refused);
    // Refused or not, the check may just read: the file must hold the same bytes afterwards.
    if (c.bytes) {
      std::ifstream in("out.lst", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), *c.bytes);
    }
  }
}

// A plain list has no header, so it is known by its form alone: lines ending in LF, in rising
// order without repeats, each a word of 1 to 255 bytes without blanks, with a tab and digits after
// it where words are counted. Just one line that breaks this makes it a file to keep.
TEST_F(CommandLineTest, PlainListOrForceMayReplace) {
  struct ReplaceCase {
    std::string name;
    std::string bytes;  // the file out.lst
    std::vector<std::string> options;
    bool refused;
  };
  // The row with bytes from 128 on needs an unsigned comparison: 0xc3 must sort after the z of
  // "zebra", while as a signed char it would come before it.
  const std::vector<ReplaceCase> cases = {
      {"a plain list under --plain", "alpha\nbeta\ngamma\n", {"--plain"}, false},
      {"with counts", "alpha\t3\nalphabet\t1\nbeta\t12\n", {"--plain"}, false},
      {"bytes from 128 on", "zebra\n\xc3\xa9t\xc3\xa9\n", {"--plain"}, false},
      {"a plain list without --plain", "alpha\nbeta\n", {"--quiet"}, true},
      {"not in order", "beta\nalpha\n", {"--plain"}, true},
      {"a repeated line", "alpha\nalpha\n", {"--plain"}, true},
      {"an empty line", "alpha\n\nbeta\n", {"--plain"}, true},
      {"a blank in a line", "alpha beta\n", {"--plain"}, true},
      {"CR LF line ends", "alpha\r\nbeta\r\n", {"--plain"}, true},
      {"no line end at the end", "alpha\nbeta", {"--plain"}, true},
      {"a tab without a count", "alpha\t\n", {"--plain"}, true},
      {"a tab before no digits", "alpha\tx\n", {"--plain"}, true},
      {"a word of 255 bytes", std::string(255, 'w') + "\n", {"--plain"}, false},
      {"a word longer than 255 bytes", std::string(256, 'w') + "\n", {"--plain"}, true},
      {"--force replaces any regular file", "some text\n", {"--force"}, false},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("out.lst", c.bytes);
    std::vector<std::string> args = c.options;
    // The file arguments go after the options, where "in" is the mask and "out.lst" the output to
    // be checked.
    args.insert(args.end(), {"in", "out.lst"});
    const qlmr_unit::Output output = qlmr_unit::Capture([&] {
      Parse(args, {});
      CheckOutputName();
    });
    EXPECT_EQ(state.outputRefused, c.refused);
    // On a command line with a long option the refusal points to --force.
    EXPECT_EQ(output.err, c.refused ? "qlmr: " + Full("out.lst") +
                                          " exists and is not a word list; not replaced (quote "
                                          "the mask so that the shell does not expand it, or "
                                          "give --force)\n"
                                    : "");
  }
}

// A file of any size is looked at block by block: its first bytes tell that it is no
// plain list, and no memory is taken for the rest.
TEST_F(CommandLineTest, LargeFileIsNoPlainListAfterItsFirstBytes) {
  Write("out.lst", "");
  // Lengthens the empty file to 2^36 bytes, 64 GiB, without writing them; they read as zeros, so
  // the first byte already breaks the form of a plain list. The shift is done in int64_t because
  // an int cannot hold the result.
  ASSERT_EQ(truncate("out.lst", int64_t{1} << 36), 0);
  // Captured to keep the refusal out of the test's own output; its text is compared in the test
  // above.
  const qlmr_unit::Output output = qlmr_unit::Capture([&] {
    Parse({"--plain", "in", "out.lst"}, {});
    CheckOutputName();
  });
  EXPECT_TRUE(state.outputRefused);
}

// What a link points to decides, not the link: one to a text file is refused, one to a word list
// passes. A dangling link has no file behind it to lose, and directories and devices are not
// judged by their contents here.
TEST_F(CommandLineTest, OutputCheckFollowsLinksAndPassesDirectories) {
  Write("text.txt", "some text\n");
  Write("list.lst", "#\r\n#            Wordlist produced by QLMr 1.00\r\n");
  // The targets are relative and resolve in the directory that holds the link, which is the
  // temporary one.
  ASSERT_EQ(symlink("text.txt", "to-text"), 0);
  ASSERT_EQ(symlink("list.lst", "to-list"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"to-text", true}, {"to-list", false},   {"dangling", false},
      {"dir", false},    {"/dev/null", false},
  };
  for (const auto& [name, refused] : cases) {
    SCOPED_TRACE(name);
    Parse({"in", name}, {});
    CheckOutputName();
    EXPECT_EQ(state.outputRefused, refused);
  }
}

}  // namespace
}  // namespace qlmr
