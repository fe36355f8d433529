// The option list of the word-list header: one line per entry, the values that follow
// a description, and the characters that start an entry of their own; and the start
// of a header, by which a word list is known.
#include "output/header_footer.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "run/run_driver.h"
#include "temp_dir.h"

namespace qlmr {
namespace {

class HeaderFooterTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }

  // The header as written into a real word-list file.
  std::string HeaderBytes() {
    const std::string path = dir_.Path("header.lst");
    EXPECT_TRUE(CreateOutputFile(path));
    WriteHeader();
    EXPECT_TRUE(CloseOutputFile());
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  // The header split into its lines.
  std::vector<std::string> HeaderLines() {
    std::vector<std::string> lines;
    const std::string text = HeaderBytes();
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
  }

  qlmr_unit::TempDir dir_;
};

TEST_F(HeaderFooterTest, OptionListHasOneLinePerEntry) {
  struct OptionCase {
    std::string name;
    std::string optionLetters;
    char remarkChar;
    std::vector<std::string> expected;  // the lines after the title, before the masks
  };
  const std::vector<OptionCase> cases = {
      {"no option", "", '#', {"#            NONE."}},
      {"-s and -g as two arguments",
       "gs",
       '#',
       {"#            Ignore non-alphanumeric", "#            Unsorted output file"}},
      {"upper-case S has no description", "S", '#', {"#            "}},
      {"upper-case P shows its characters", "P!", '#', {"#            !"}},
      {"q has no row", "q", '#', {"#            "}},
      {"d has no row", "d", '#', {"#            "}},
      {"a third digit starts an entry",
       "l120",
       '#',
       {"#            Maximum length : 12", "#            "}},
      {"the remark character starts an entry",
       "r;",
       ';',
       {";            Remark character : ", ";            "}},
      {"-m6, -p! and -i",
       "ip!m6",
       '#',
       {"#            Ignore case", "#            Truncate when character is : !",
        "#            Minimum length : 6"}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    settings.optionLetters = c.optionLetters;
    settings.remarkChar = c.remarkChar;
    settings.inputMask = {"*.*", "*.*"};
    const std::vector<std::string> lines = HeaderLines();
    const std::string title = std::string(1, c.remarkChar) + "            ACTIVE OPTIONS:";
    const std::string masks = std::string(1, c.remarkChar) + "            Input filemask : *.*";
    const auto first = std::find(lines.begin(), lines.end(), title);
    const auto last = std::find(lines.begin(), lines.end(), masks);
    ASSERT_NE(first, lines.end());
    ASSERT_NE(last, lines.end());
    ASSERT_LT(first, last);
    EXPECT_EQ(std::vector<std::string>(first + 1, last), c.expected);
  }
}

// Whatever the remark character and -c, a list is known by the start that its own
// header gives it, so that a later run may replace it; one byte fewer is not enough.
TEST_F(HeaderFooterTest, HeaderStartIsKnownAsAWordList) {
  for (const char remark : {'#', ';', ' ', 'x', '\xff'}) {
    for (const bool noComments : {false, true}) {
      SCOPED_TRACE(std::string(1, remark) + (noComments ? " -c" : ""));
      settings.remarkChar = remark;
      settings.noComments = noComments;
      const std::string start = HeaderBytes().substr(0, kWordListStartSize);
      EXPECT_TRUE(IsWordList(start));
      EXPECT_FALSE(IsWordList(start.substr(0, start.size() - 1)));
    }
  }
}

}  // namespace
}  // namespace qlmr
