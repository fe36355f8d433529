// The word-list file as a run leaves it: header, word lines and footer byte for byte,
// its mode, and a list reached through a link.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

// The size test must come first: with a longer `end` the subtraction would wrap around and compare
// would throw. An empty `end` matches any text.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Table-driven: each case writes its input files, runs the program once and compares the whole
// word list, so a change to a single byte of header, words or footer fails the case.
TEST(OutputE2e, WordListBytes) {
  struct ListCase {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::string expected;  // "{dir}" stands for the run's directory
  };
  // The `!` in b.txt ends a word under -p!, so "kiwi!oranges" gives two words. The files hold 16
  // and 18 bytes, the 34 of the footer.
  const std::map<std::string, std::string> fruit = {{"a.txt", "bananas cherry\r\n"},
                                                    {"b.txt", "fig kiwi!oranges\r\n"}};
  // In the order the header shows them, which is not the order of the arguments (-m6 -p! -i).
  const std::vector<std::string> fruitOptions = {"Ignore case", "Truncate when character is : !",
                                                 "Minimum length : 6"};
  // Capitals come from -i; fig and kiwi are shorter than the 6 letters of -m6.
  const std::vector<std::string> fruitWords = {"BANANAS", "CHERRY", "ORANGES"};
  const std::map<std::string, std::string> apples = {{"a.txt", "apple apple pear apple\r\n"}};
  const std::vector<std::string> none = {"NONE."};
  // Footers give bytes, total words and longest word. The total also counts repeats, words too
  // short to keep and the empty word between \r and \n: "a bb ccc\r\n" is 10 bytes and 3 + 1 = 4
  // words, though none is stored.
  const std::vector<ListCase> cases = {
      {"-m6 -p! -i",
       {"-m6", "-p!", "-i"},
       fruit,
       WordListText({.options = fruitOptions, .words = fruitWords, .footer = {34, 7, 7}})},
      {"-m6 -p! -i -c",
       {"-m6", "-p!", "-i", "-c"},
       fruit,
       WordListText({.words = fruitWords, .noComments = true})},
      {"no stored words",
       {},
       {{"a.txt", "a bb ccc\r\n"}},
       WordListText({.options = none, .footer = {10, 4, 0}})},
      {"sorted, each word once",
       {},
       apples,
       WordListText({.options = none, .words = {"apple", "pear"}, .footer = {24, 5, 5}})},
      {"unsorted, equal neighbours once",
       {"-s"},
       apples,
       WordListText({.options = {"Unsorted output file"},
                     .words = {"apple", "pear", "apple"},
                     .footer = {24, 5, 5}})},
      {"longest word shown as 50 at most",
       {},
       {{"a.txt", std::string(80, 'z') + "\r\nword\r\n"}},
       WordListText(
           {.options = none, .words = {"word", std::string(80, 'z')}, .footer = {88, 4, 50}})},
      {"exclude mask",
       {"*.txt^old*.txt"},
       {{"new.txt", "lemon melon\r\n"}, {"old1.txt", "quince\r\n"}},
       WordListText({.options = none,
                     .inputMask = "{dir}/*.txt",
                     .excludeMask = "{dir}/old*.txt",
                     .words = {"lemon", "melon"},
                     .footer = {13, 3, 5}})},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that neither inputs nor the word list of an earlier case
    // can match its mask or be taken for its result.
    TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.WriteFile(name, bytes);
    RunOptions options;
    options.args = c.args;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    const bool quiet = std::find(c.args.begin(), c.args.end(), "-q") != c.args.end();
    // Only the end of the console output is compared here; what comes before it is left unchecked.
    EXPECT_TRUE(EndsWith(result.out, ConsoleEnd("wordlist.lst", quiet)));
    ASSERT_TRUE(result.wordListExists);
    // The directory differs from run to run, so its resolved path is filled in only now.
    EXPECT_EQ(result.wordList, InDir(c.expected, RealPath(dir.path())));
  }
}

// A word list that begins like one, so that a run may replace it.
const std::string kOldWordList =
    "#\r\n#            Wordlist produced by QLMr 1.00\r\n#\r\n\r\nold\r\nwords\r\n";

TEST(OutputE2e, LinkedWordListIsReplacedThroughTheLink) {
  TempDir dir;
  dir.WriteFile("a.txt", "lemon melon\r\n");
  dir.WriteFile("lists/real.lst", kOldWordList);
  // The link's text is relative and resolves from the directory that holds the link, not from the
  // test's working directory.
  ASSERT_EQ(symlink("lists/real.lst", dir.Path("link.lst").c_str()), 0);
  RunOptions options;
  options.args = {"*.txt", "link.lst"};
  options.wordList = "lists/real.lst";
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  const std::string real = RealPath(dir.path());
  // The header names link.lst, the name given as argument, although the bytes end up in
  // lists/real.lst.
  EXPECT_EQ(result.wordList, WordListText({.options = {"NONE."},
                                           .inputMask = real + "/*.txt",
                                           .outputName = real + "/link.lst",
                                           .words = {"lemon", "melon"},
                                           .footer = {13, 3, 5}}));
  // lstat looks at the link itself; stat would follow it and S_ISLNK could never hold.
  struct stat link;
  ASSERT_EQ(lstat(dir.Path("link.lst").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  // Exact listings, here and of the top directory, also show that no temporary file stays behind.
  EXPECT_EQ(dir.List("lists"), std::vector<std::string>{"real.lst"});
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.txt", "link.lst", "lists"}));
}

TEST(OutputE2e, NewWordListModeFollowsUmask) {
  // Each mode is 0666 without the bits of the mask: 0666 & ~027 = 0640.
  const std::vector<std::pair<mode_t, mode_t>> cases = {{022, 0644}, {027, 0640}};
  for (const auto& [mask, mode] : cases) {
    // Shown in decimal when a check fails: 18 for 022, 23 for 027.
    SCOPED_TRACE(mask);
    TempDir dir;
    dir.WriteFile("a.txt", "lemon melon\r\n");
    RunOptions options;
    options.umask = mask;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 0);
    struct stat file;
    ASSERT_EQ(stat(dir.Path("wordlist.lst").c_str(), &file), 0);
    // 07777 drops the file type but keeps the setuid, setgid and sticky bits, so one of those set
    // by mistake fails too.
    EXPECT_EQ(file.st_mode & 07777, mode);
  }
}

}  // namespace
}  // namespace qlmr_e2e
