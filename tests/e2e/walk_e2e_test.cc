// Walking trees and passing files over, seen from outside: --recursive and its order,
// --exclude, names opened as the system resolves them, and directories or files that
// bind mounts bring back.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

// The word lines of a word list, with or without its header and footer.
std::vector<std::string> ListWords(const std::string& list) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.empty() || lines[0] != "#") return lines;
  // A commented list: the words stand between the empty line that ends the header and
  // the next empty line (or the end, under -c).
  std::vector<std::string> words;
  size_t line = 0;
  while (line < lines.size() && !lines[line].empty()) ++line;
  for (++line; line < lines.size() && !lines[line].empty(); ++line) words.push_back(lines[line]);
  return words;
}

void Link(const TempDir& dir, const std::string& target, const std::string& relative) {
  std::filesystem::create_symlink(target, dir.Path(relative));
}

// A bind mount for the length of a test; `mounted` is false where the test may not
// mount (no root, or a container without the right).
struct BindMount {
  BindMount(const std::string& source, const std::string& target) : target_(target) {
    mounted = mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted) umount2(target_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool mounted = false;

 private:
  std::string target_;
};

TEST(WalkE2e, RecursiveWalkOfASmallTree) {
  TempDir dir;
  const std::string real = RealPath(dir.path());
  for (const auto& [path, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"top.txt", "alpha\n"},
                                                        {"a/one.txt", "bravo\n"},
                                                        {"a/b/two.txt", "charlie\n"},
                                                        {"a/b/c/d/deep.txt", "delta\n"},
                                                        {"a/b/c/d/skip.md", "markdown\n"},
                                                        {".hidden/h.txt", "hidden\n"},
                                                        {"a/.git/g.txt", "gitword\n"},
                                                        {"locked/x.txt", "locked\n"},
                                                        {"z/last.txt", "zulu\n"}}) {
    dir.WriteFile(path, bytes);
  }
  Link(dir, "a", "lnk");              // a link to a directory is not followed
  Link(dir, "../..", "a/b/up");       // nor one that leads back up (a loop)
  Link(dir, "loop.txt", "loop.txt");  // a link loop is passed over silently
  ASSERT_EQ(chmod(dir.Path("locked").c_str(), 0), 0);

  RunOptions options;
  options.args = {"-q", "--recursive", "*.txt"};
  options.dropReadCapabilities = true;
  const RunResult result = RunQlmr(dir, options);
  chmod(dir.Path("locked").c_str(), 0755);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "qlmr: cannot read " + real + "/locked: Permission denied\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.wordList, WordListText({.options = {"", "Recursive", "Word limit : none"},
                                           .inputMask = real + "/*.txt",
                                           .words = {"alpha", "bravo", "charlie", "delta", "zulu"},
                                           .footer = {31, 5, 7}}));
}

// Runs `command` with the shell and returns what it wrote to standard output.
std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  return out;
}

TEST(WalkE2e, RecursiveWordsEqualThoseOfFind) {
  TempDir dir;
  std::mt19937 random(20240601);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789-_.";
  const auto word = [&] {
    std::string text(3 + random() % 9, 'a');
    for (char& c : text) c = letters[random() % letters.size()];
    return text;
  };
  // Directories to depth 4, hidden ones among them, files that match and others.
  std::vector<std::string> directories = {"tree/"};
  for (int made = 0; made < 40; ++made) {
    const std::string& parent = directories[random() % directories.size()];
    if (std::count(parent.begin(), parent.end(), '/') > 4) continue;
    directories.push_back(parent + (random() % 8 == 0 ? "." : "") + word() + "/");
  }
  for (int file = 0; file < 200; ++file) {
    std::string text;
    for (int words = random() % 40; words > 0; --words) {
      text += word() + std::string(1, " \t\r\n\f"[random() % 5]);
    }
    const std::string name =
        (random() % 10 == 0 ? "." : "") + word() + (random() % 4 == 0 ? ".md" : ".txt");
    dir.WriteFile(directories[random() % directories.size()] + name, text + "\n");
  }
  Link(dir, "..", "tree/up");

  RunOptions options;
  options.args = {"-q", "--recursive", "--plain", "-d", "tree/*.txt"};
  const RunResult result = RunQlmr(dir, options);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string pipeline =
      "cd '" + dir.path() +
      "' && find tree -name '*.txt' -not -path '*/.*' -exec cat {} + | "
      "LC_ALL=C tr -s '\\000-\\040' '\\n' | LC_ALL=C awk 'length >= 4' | LC_ALL=C sort -u";
  const std::vector<std::string> expected = ListWords(ShellOutput(pipeline));
  ASSERT_GT(expected.size(), 500u);
  EXPECT_EQ(ListWords(result.wordList), expected);
}

TEST(WalkE2e, SeveralExclusions) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {.name = "two --exclude masks",
       .args = {"-q", "--exclude=*.bak", "--exclude=*.old", "*.*"},
       .words = {"alpha", "delta"}},
      {.name = "three --exclude masks",
       .args = {"-q", "--exclude=*.bak", "--exclude=*.old", "--exclude=d*", "*.*"},
       .words = {"alpha"}},
      {.name = "^ and --exclude",
       .args = {"-q", "*.*^*.bak", "--exclude=*.old"},
       .words = {"alpha", "delta"}},
      {.name = "two --exclude masks under --recursive",
       .args = {"-q", "--recursive", "--exclude=*.bak", "--exclude=*.old", "*.*"},
       .words = {"alpha", "delta", "foxtrot"}},
      {.name = "three --exclude masks under --recursive, one of them below",
       .args = {"-q", "--recursive", "--exclude=*.bak", "--exclude=sub/g/*", "--exclude=a*", "*.*"},
       .words = {"charlie", "delta", "foxtrot"}},
      {.name = "^ and --exclude under --recursive",
       .args = {"-q", "--recursive", "--exclude=*.old", "*.*^*.bak"},
       .words = {"alpha", "delta", "foxtrot"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [path, bytes] :
         std::vector<std::pair<std::string, std::string>>{{"a.txt", "alpha\n"},
                                                          {"b.bak", "bravo\n"},
                                                          {"c.old", "charlie\n"},
                                                          {"d.txt", "delta\n"},
                                                          {"sub/e.bak", "echo\n"},
                                                          {"sub/f.txt", "foxtrot\n"},
                                                          {"sub/g/h.old", "hotel\n"}}) {
      dir.WriteFile(path, bytes);
    }
    RunOptions options;
    options.args = c.args;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(ListWords(result.wordList), c.words);
  }
}

// "lnk/../k.txt" names the k.txt beside the link's target, as it does for the shell,
// not the k.txt that the text "lnk/.." seems to point at; so does an exclusion.
TEST(WalkE2e, NamesAreOpenedAsTheSystemResolvesThem) {
  struct Case {
    std::string name, argument, scans, inputMask;
    std::string excludeMask = "";  // "" when there is none
    std::vector<std::string> words = {};
    FooterCounts footer = {};
  };
  const std::vector<Case> cases = {
      {.name = "a mask through a link and ..",
       .argument = "lnk/../k.txt",
       .scans = NameLine("k.txt"),
       .inputMask = "{dir}/k.txt",
       .words = {"kernel"},
       .footer = {7, 1, 6}},
      {.name = "a mask with ^, its parts filled",
       .argument = "lnk/../k^x",
       .scans = NameLine("k.txt"),
       .inputMask = "{dir}/k.*",
       .excludeMask = "{dir}/x",
       .words = {"kernel"},
       .footer = {7, 1, 6}},
      {.name = "an exclusion mask through a link and ..",
       .argument = "*.txt^lnk/../*.txt",
       .scans = NameLine("a.txt") + SkipLine("k.txt"),
       .inputMask = "{dir}/*.txt",
       .excludeMask = "{dir}/*.txt",
       .words = {"apple"},
       .footer = {6, 1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string real = RealPath(dir.path());
    dir.WriteFile("a.txt", "apple\n");
    dir.WriteFile("k.txt", "textual\n");
    dir.WriteFile("other/k.txt", "kernel\n");
    std::filesystem::create_directory(dir.Path("other/sub"));
    Link(dir, "other/sub", "lnk");
    RunOptions options;
    options.args = {"-q", c.argument};
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.out, ConsoleStart() + c.scans + ConsoleEnd("wordlist.lst", true));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    // The header shows the masks made full paths.
    EXPECT_EQ(result.wordList, WordListText({.options = {""},
                                             .inputMask = InDir(c.inputMask, real),
                                             .excludeMask = InDir(c.excludeMask, real),
                                             .words = c.words,
                                             .footer = c.footer}));
  }
}

// The identity of a match comes from the file its name reaches: a word list
// bind-mounted over an input name is still the run's own output.
TEST(WalkE2e, WordListBindMountedOverAnInputIsNotRead) {
  TempDir dir;
  dir.WriteFile("a.txt", "alpha\n");
  dir.WriteFile("b.txt", "bravo\n");
  RunOptions options;
  options.args = {"-q", "*.txt"};
  ASSERT_EQ(RunQlmr(dir, options).exitStatus, 0);
  BindMount bind(dir.Path("wordlist.lst"), dir.Path("b.txt"));
  if (!bind.mounted) GTEST_SKIP() << "bind mounts need root";
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.out, ConsoleStart() + NameLine("a.txt") + SkipLine("b.txt") +
                            ConsoleEnd("wordlist.lst", true));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ListWords(result.wordList), std::vector<std::string>{"alpha"});
}

TEST(WalkE2e, BindMountedDirectoriesAreEnteredOnce) {
  TempDir dir;
  dir.WriteFile("tree/top.txt", "alpha\n");
  dir.WriteFile("tree/sub/s.txt", "bravo\n");
  std::filesystem::create_directories(dir.Path("tree/sub/loop"));
  std::filesystem::create_directories(dir.Path("tree/twin"));
  // A loop back to the top, and a second view of a directory beside it.
  BindMount loop(dir.Path("tree"), dir.Path("tree/sub/loop"));
  if (!loop.mounted) GTEST_SKIP() << "bind mounts need root";
  BindMount twin(dir.Path("tree/sub"), dir.Path("tree/twin"));
  ASSERT_TRUE(twin.mounted);
  RunOptions options;
  options.args = {"-q", "--recursive", "tree"};
  const RunResult result = RunQlmr(dir, options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ListWords(result.wordList), (std::vector<std::string>{"alpha", "bravo"}));
}

}  // namespace
}  // namespace qlmr_e2e
