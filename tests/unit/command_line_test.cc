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

#include "gtest/gtest.h"
#include "host/host.h"
#include "run/run_driver.h"
#include "run/run_settings.h"
#include "temp_dir.h"

namespace qlmr {
namespace {

CharSet SetOf(std::string_view members) {
  CharSet set{};
  for (const char c : members) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// Runs each case in a fresh temporary directory as the current directory, from the
// start values, with QLMR unset unless the case sets it.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedQlmr_ = getenv("QLMR") ? std::optional<std::string>(getenv("QLMR")) : std::nullopt;
  }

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
    ResetAll();
    if (qlmr) {
      setenv("QLMR", qlmr->c_str(), 1);
    } else {
      unsetenv("QLMR");
    }
    SetCommandLine(args);
    ParseCommandLine();
  }

  // `relative` as a full path in the current directory.
  std::string Full(const std::string& relative) const { return dir_.Path(relative); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  qlmr_unit::TempDir dir_{qlmr_unit::TempDir::kEnter};
  std::optional<std::string> savedQlmr_;
};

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
  EXPECT_EQ(actual.ignoreCase, expected.ignoreCase);
  EXPECT_EQ(actual.noComments, expected.noComments);
  EXPECT_EQ(actual.quiet, expected.quiet);
  EXPECT_EQ(actual.checkDuplicates, expected.checkDuplicates);
  EXPECT_EQ(actual.inputMask, expected.inputMask);
  EXPECT_EQ(actual.excludeMask, expected.excludeMask);
  EXPECT_EQ(actual.outputName, expected.outputName);
  EXPECT_EQ(actual.headerInputMask, expected.headerInputMask);
  EXPECT_EQ(actual.optionLetters, expected.optionLetters);
}

struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  std::optional<std::string> qlmr;
  // Turns the start values into the expected settings; the header copies follow the
  // three names.
  std::function<void(RunSettings&)> expect;
};

TEST_F(CommandLineTest, ArgumentsGiveSettings) {
  const std::string x79(79, 'x');
  const std::vector<ParseCase> cases = {
      {"no arguments", {}, {}, [](RunSettings&) {}},
      {"-m5 -s",
       {"-m5", "-s"},
       {},
       [](RunSettings& s) {
         s.minLength = 6;
         s.sortOutput = false;
         s.optionLetters = "sm5";
       }},
      {"-l30t20 applies t first, l last",
       {"-l30t20"},
       {},
       [](RunSettings& s) {
         s.lengthLimit = 31;
         s.useMaxLength = s.truncateWords = true;
         s.optionLetters = "l30t20";
       }},
      {"-m without digits", {"-m"}, {}, [](RunSettings& s) { s.optionLetters = "m"; }},
      {"-l without digits",
       {"-l"},
       {},
       [](RunSettings& s) {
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
         s.limitRepeats = true;
         s.optionLetters = "o";
       }},
      {"-o7 and -l0",
       {"-o7", "-l0"},
       {},
       [](RunSettings& s) {
         s.limitRepeats = s.useMaxLength = true;
         s.maxRepeats = 8;
         s.lengthLimit = 1;
         s.optionLetters = "l0o7";
       }},
      {"-ms: s is no digit",
       {"-ms"},
       {},
       [](RunSettings& s) {
         s.sortOutput = false;
         s.optionLetters = "ms";
       }},
      {"-m5m6: the leftmost letter wins",
       {"-m5m6"},
       {},
       [](RunSettings& s) {
         s.minLength = 6;
         s.optionLetters = "m5m6";
       }},
      {"upper-case letters",
       {"-S", "-M5"},
       {},
       [](RunSettings& s) {
         s.sortOutput = false;
         s.minLength = 6;
         s.optionLetters = "M5S";
       }},
      {"every other letter",
       {"-gnicqd"},
       {},
       [](RunSettings& s) {
         s.ignoreNonAlphanumeric = s.ignoreNumbers = s.ignoreCase = true;
         s.noComments = s.quiet = s.checkDuplicates = true;
         s.optionLetters = "gnicqd";
       }},
      {"-m12345 reads 4 digits",
       {"-m12345"},
       {},
       [](RunSettings& s) {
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
         s.cutAtPunctuation = s.ignoreNumbers = true;
         s.punctuation = SetOf(";");
         s.optionLetters = "p;n";
       }},
      {"-p; then -p:",
       {"-p;", "-p:"},
       {},
       [](RunSettings& s) {
         s.cutAtPunctuation = true;
         s.punctuation = SetOf(":");
         s.optionLetters = "p:p;";
       }},
      {"-p; then -p",
       {"-p;", "-p"},
       {},
       [](RunSettings& s) {
         s.cutAtPunctuation = true;
         s.punctuation = SetOf(";");
         s.optionLetters = "pp;";
       }},
      {"-rs sets the remark and turns sorting off",
       {"-rs"},
       {},
       [](RunSettings& s) {
         s.remarkChar = 's';
         s.sortOutput = false;
         s.optionLetters = "rs";
       }},
      {"-r at the end keeps the remark",
       {"-r;", "-sr"},
       {},
       [](RunSettings& s) {
         s.remarkChar = ';';
         s.sortOutput = false;
         s.optionLetters = "srr;";
       }},
      {"- alone is passed over",
       {"-", "-i"},
       {},
       [](RunSettings& s) {
         s.ignoreCase = true;
         s.optionLetters = "i";
       }},
      {"-s after the input is the output",
       {"*.txt", "-s"},
       {},
       [&](RunSettings& s) {
         s.inputMask = Full("*.txt");
         s.outputName = Full("-s");
       }},
      {"^*.bak",
       {"^*.bak"},
       {},
       [&](RunSettings& s) {
         s.inputMask = Full("*.*");
         s.excludeMask = Full("*.bak");
       }},
      {"readme^x",
       {"readme^x", "out.lst"},
       {},
       [&](RunSettings& s) {
         s.inputMask = Full("readme.*");
         s.excludeMask = Full("x");
         s.outputName = Full("out.lst");
       }},
      {"*.html^x keeps the extension",
       {"*.html^x"},
       {},
       [&](RunSettings& s) {
         s.inputMask = Full("*.html");
         s.excludeMask = Full("x");
       }},
      {"*.txt^ excludes the directory",
       {"*.txt^"},
       {},
       [&](RunSettings& s) {
         s.inputMask = Full("*.txt");
         s.excludeMask = Full("");
       }},
      {"a long exclusion part is kept whole",
       {"a^abcdefghijklmnop.txt"},
       {},
       [&](RunSettings& s) {
         s.inputMask = Full("a.*");
         s.excludeMask = Full("abcdefghijklmnop.txt");
       }},
      {"a hidden name is a name",
       {".profile^x"},
       {},
       [&](RunSettings& s) {
         s.inputMask = Full(".profile.*");
         s.excludeMask = Full("x");
       }},
      {"a directory without ^ is not split",
       {"docs/"},
       {},
       [&](RunSettings& s) { s.inputMask = Full("docs/"); }},
      {"letter case and long names are kept",
       {"Sub/../A*.TXT", "Out.List.Long"},
       {},
       [&](RunSettings& s) {
         s.inputMask = Full("A*.TXT");
         s.outputName = Full("Out.List.Long");
       }},
      {"empty input argument keeps *.* unexpanded",
       {"", "out.lst"},
       {},
       [&](RunSettings& s) { s.outputName = Full("out.lst"); }},
      {"more than 20 option characters",
       {"-m6", "-0123456789", "-abefjkuvwxyz"},
       {},
       [](RunSettings& s) {
         s.minLength = 7;
         s.optionLetters = "abefjkuvwxyz01234567";
       }},
      {"QLMR first, the command line wins",
       {"-m6", "in"},
       "\t-m3  -s junk\x01-rx \n",
       [&](RunSettings& s) {
         s.minLength = 7;
         s.sortOutput = false;
         s.remarkChar = 'x';
         s.optionLetters = "m6rxsm3";
         s.inputMask = Full("in");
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
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRun();
    RunSettings expected = settings;
    c.expect(expected);
    expected.headerInputMask = expected.inputMask;
    Parse(c.args, c.qlmr);
    ExpectSettings(expected, settings);
    EXPECT_FALSE(state.helpShown);
  }
}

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
  // The help text goes to standard output; keep it out of the test log.
  fflush(stdout);
  const int savedOut = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  dup2(null, 1);
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parse(c.args, c.qlmr);
    EXPECT_TRUE(state.helpShown);
    // Nothing after the help letter is taken: the names stay as they started.
    EXPECT_EQ(settings.inputMask, "*.*");
    EXPECT_EQ(settings.headerInputMask, "");
    EXPECT_EQ(settings.outputName, "wordlist.lst");
  }
  dup2(savedOut, 1);
  close(savedOut);
  close(null);
}

TEST(ReadOptionNumber, DigitsAfterTheLetter) {
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"m", 0},         {"mx5", 0},       {"m0", 1},      {"m5", 6},   {"m5x7", 6},   {"m04", 5},
      {"m9999", 10000}, {"m12345", 1235}, {"l30t20", 31}, {"t20", 21}, {"m00000", 1},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ReadOptionNumber(text), expected);
  }
}

TEST_F(CommandLineTest, OutputThatIsNoWordListIsRefused) {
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
    std::filesystem::remove("out.lst");
    if (c.bytes) Write("out.lst", *c.bytes);
    Parse({"in", "out.lst"}, {});
    CheckOutputName();
    EXPECT_EQ(state.outputRefused, c.refused);
    if (c.bytes) {
      std::ifstream in("out.lst", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), *c.bytes);
    }
  }
}

TEST_F(CommandLineTest, OutputCheckFollowsLinksAndPassesDirectories) {
  Write("text.txt", "some text\n");
  Write("list.lst", "#\r\n#            Wordlist produced by QLMr 1.00\r\n");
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
