// The Linux command line seen from outside: no word limit, nothing on standard output
// but the list, the progress line on a terminal only, usage errors for unknown
// letters and stray arguments, a directory for its files, no input as a failure,
// --files-from, exclusions in every directory, and links below the top.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

RunOptions Args(const std::vector<std::string>& args) {
  RunOptions options;
  options.args = args;
  return options;
}

// The word lines of a plain list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// `count` distinct words of six letters, one a line.
std::string ManyWords(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    int code = k;
    for (int letter = 0; letter < 6; ++letter, code /= 26)
      text += static_cast<char>('a' + code % 26);
    text += k % 3 == 0 ? "\n" : " ";
  }
  return text;
}

TEST(LinuxLineE2e, StandardInputPipeListsAllItsWords) {
  TempDir dir;
  RunOptions options;
  options.args = {"--stdin", "--plain", "-m6", "-"};
  options.stdinBytes = ManyWords(28515);
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Lines(result.out).size(), 28515u);
}

TEST(LinuxLineE2e, FullTableOfStandardInputSaysSo) {
  TempDir dir;
  RunOptions options;
  options.args = {"--stdin", "--plain", "--max-words=3", "-"};
  options.stdinBytes = "alpha bravo alpha charlie delta echo\n";
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "alpha\nbravo\ncharlie\n");
  EXPECT_EQ(result.err,
            "qlmr: word table full (3 words); standard input was not read to the end; "
            "--max-words raises the limit\n");
}

// A tree like /usr/share/doc: packages with texts and gzip files, a test folder.
void WriteDocTree(const TempDir& dir) {
  dir.WriteFile("doc/git/README", "alpha bravo\n");
  dir.WriteFile("doc/git/changelog.gz", "\x1f\x8b\x08zzzzgzipword\n");
  dir.WriteFile("doc/zsh/NEWS.gz", "\x1f\x8b\x08yyyygzipword\n");
  dir.WriteFile("doc/zsh/FAQ", "charlie\n");
  dir.WriteFile("doc/zsh/test/sample", "testword\n");
  dir.WriteFile("work/.keep", "");
}

TEST(LinuxLineE2e, ExclusionsWithoutSlashMatchInEveryDirectory) {
  struct Case {
    std::string name;
    std::vector<std::string> exclusions;
    std::vector<std::string> words;
    std::string err = "";
  };
  const std::vector<Case> cases = {
      {"every .gz of a tree given from elsewhere",
       {"--exclude=*.gz"},
       {"alpha", "bravo", "charlie", "testword"}},
      {"a directory by its name",
       {"--exclude-dir=test"},
       {"alpha", "bravo", "charlie", "yyyygzipword", "zzzzgzipword"},
       "qlmr: note: 2 files look compressed, archived or binary; --documents reads their text\n"},
      {"a directory pattern with / names the directories below its own",
       {"--exclude-dir=../doc/z*", "--exclude=../doc/git/*.gz"},
       {"alpha", "bravo"}},
      {"a pattern that matches nothing gets a note",
       {"--exclude=*.bz2", "--exclude-dir=tests", "--exclude=*.gz"},
       {"alpha", "bravo", "charlie", "testword"},
       "qlmr: note: --exclude=*.bz2 matched no file\n"
       "qlmr: note: --exclude-dir=tests matched no directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteDocTree(dir);
    RunOptions options;
    options.workDir = "work";
    options.args = {"--recursive", "--plain", "-m5"};
    options.args.insert(options.args.end(), c.exclusions.begin(), c.exclusions.end());
    options.args.insert(options.args.end(), {RealPath(dir.path()) + "/doc", "-"});
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(Lines(result.out), c.words);
  }
}

// Typing errors and shell expansions end the run before anything is written: exit
// status 2, the existing list as it was.
TEST(LinuxLineE2e, MistakesWriteNothing) {
  const std::string tryHelp = "Try 'qlmr --help' for more information.\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;  // "{dir}" for the run's directory
  };
  const std::vector<Case> cases = {
      {"a mistyped directory",
       {"-q", "--recursive", "dco", "out.lst"},
       "qlmr: no file matches {dir}/dco\n"},
      {"an unknown letter",
       {"-V", "--plain", "*.txt", "-"},
       "qlmr: invalid option -- 'V'\n" + tryHelp},
      {"a mask the shell expanded",
       {"--plain", "a.txt", "out.lst", "b.txt"},
       "qlmr: unexpected argument 'b.txt'; quote a mask so that the shell does not expand it\n" +
           tryHelp},
      {"-o took the list's name as its own: the list is the mask",
       {"-q", "--plain", "-o", "new.lst", "*.txt"},
       "qlmr: no file matches {dir}/new.lst\n"},
      {"a directory with no file in it",
       {"--plain", "empty", "out.lst"},
       "qlmr: no file matches {dir}/empty\n"},
      {"every match left out",
       {"--plain", "--exclude=*.txt", "*.txt", "out.lst"},
       "qlmr: every file that matches {dir}/*.txt is left out\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("a.txt", "alpha\n");
    dir.WriteFile("b.txt", "bravo\n");
    std::filesystem::create_directories(dir.Path("empty"));
    // A list of an earlier run, which a refused run leaves alone.
    ASSERT_EQ(RunQlmr(dir, Args({"-q", "b.txt", "out.lst"})).exitStatus, 0);
    const std::optional<std::string> before = dir.ReadFile("out.lst");
    const std::vector<std::string> names = dir.List();
    RunOptions options;
    options.args = c.args;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, InDir(c.err, RealPath(dir.path())));
    EXPECT_EQ(dir.ReadFile("out.lst"), before);
    EXPECT_EQ(dir.List(), names);
  }
}

TEST(LinuxLineE2e, DirectoryStandsForItsFiles) {
  TempDir dir;
  dir.WriteFile("notes/a.txt", "alpha\n");
  dir.WriteFile("notes/README", "bravo\n");
  dir.WriteFile("notes/deeper/c.txt", "charlie\n");
  const RunResult result = RunQlmr(dir, Args({"--plain", "notes", "-"}));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "alpha\nbravo\n");
}

TEST(LinuxLineE2e, FilesFromFindReadsExactlyTheFilesFound) {
  TempDir dir;
  dir.WriteFile("tree/a b.txt", "alpha\n");
  dir.WriteFile("tree/sub/line\nbreak.txt", "bravo\n");
  dir.WriteFile("tree/sub/c.md", "charlie\n");
  dir.WriteFile("tree/skip.txt", "delta\n");
  // find names the directories too: they are passed over.
  std::string found;
  for (const std::string name :
       {"tree", "tree/a b.txt", "tree/sub", "tree/sub/line\nbreak.txt", "tree/sub/c.md"}) {
    found += name + '\0';
  }
  RunOptions options;
  options.args = {"--files-from=-", "--null", "--plain", "-m1", "-"};
  options.stdinBytes = found;
  RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "alpha\nbravo\ncharlie\n");
  // One a line, from a file; a name that is missing is reported, the others read.
  dir.WriteFile("names", "tree/skip.txt\n\ntree/missing.txt\ntree/sub/c.md\n");
  result = RunQlmr(dir, Args({"--files-from", "names", "-m1", "--plain", "-"}));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "qlmr: cannot read tree/missing.txt: No such file or directory\n");
  EXPECT_EQ(result.out, "charlie\ndelta\n");
  // The header says where the names came from.
  result = RunQlmr(dir, Args({"--files-from=names", "-c", "-m1", "-"}));
  EXPECT_NE(result.out.find("Input filemask : (files from names)\r\n"), std::string::npos);
}

TEST(LinuxLineE2e, LinksBelowTheTopOnlyUnderFollow) {
  TempDir dir;
  dir.WriteFile("top/a.txt", "alpha\n");
  dir.WriteFile("top/sub/b.txt", "bravo\n");
  dir.WriteFile("elsewhere/c.txt", "charlie\n");
  dir.WriteFile("elsewhere/d.txt", "delta\n");
  std::filesystem::create_symlink("../../elsewhere", dir.Path("top/sub/linked"));
  std::filesystem::create_symlink("../../elsewhere/d.txt", dir.Path("top/sub/d.txt"));
  // A loop back to the top, and a second way into sub: each directory is read once.
  std::filesystem::create_symlink("..", dir.Path("top/sub/up"));
  std::filesystem::create_symlink("sub", dir.Path("top/again"));
  // The mask's own matches in its directory are followed as before.
  std::filesystem::create_symlink("../elsewhere/c.txt", dir.Path("top/c.txt"));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"not followed", {"--recursive", "--plain", "top/*.txt", "-"}, "alpha\nbravo\ncharlie\n"},
      {"followed, each directory once",
       {"--recursive", "--follow", "--plain", "top/*.txt", "-"},
       "alpha\nbravo\ncharlie\ndelta\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.args = c.args;
    options.args.insert(options.args.begin(), "--verbose");
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, c.words);
    // --verbose names each file read: c.txt twice under --follow would be a second
    // reading of elsewhere/ through "linked".
    const std::string real = RealPath(dir.path());
    const std::string expected =
        c.args[1] == "--follow"
            ? real + "/top/a.txt\n" + real + "/top/c.txt\n" + real + "/top/again/b.txt\n" + real +
                  "/top/again/d.txt\n" + real + "/top/again/linked/c.txt\n" + real +
                  "/top/again/linked/d.txt\n"
            : real + "/top/a.txt\n" + real + "/top/c.txt\n" + real + "/top/sub/b.txt\n";
    EXPECT_EQ(result.err, expected);
  }
}

// What a terminal shows of a run: everything qlmr writes to descriptors 1 and 2,
// which a pseudo-terminal joins. Standard input is a pipe that `feed` writes, with a
// pause between its two parts, so that the progress line has time to be drawn.
std::string RunOnTerminal(const TempDir& dir, const std::vector<std::string>& args,
                          const std::string& first, const std::string& second) {
  int input[2];
  if (pipe(input) != 0) return "pipe failed";
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) return "forkpty failed";
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    close(input[0]);
    close(input[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    std::vector<char*> argv = {const_cast<char*>(QLMR_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(QLMR_BINARY, argv.data());
    _exit(127);
  }
  close(input[0]);
  // The feed ends standard input after its second part, whatever the terminal shows.
  std::thread feed([&] {
    bool fed = write(input[1], first.data(), first.size()) == static_cast<ssize_t>(first.size());
    if (fed) std::this_thread::sleep_for(std::chrono::milliseconds(400));
    fed = fed && write(input[1], second.data(), second.size()) >= 0;
    close(input[1]);
  });
  std::string shown;
  char block[4096];
  while (true) {
    pollfd wait{terminal, POLLIN, 0};
    if (poll(&wait, 1, 10000) <= 0) break;
    const ssize_t got = read(terminal, block, sizeof block);
    if (got <= 0) break;  // EIO once the child has gone
    shown.append(block, static_cast<size_t>(got));
  }
  feed.join();
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  return shown;
}

TEST(LinuxLineE2e, ProgressLineOnATerminalAndItsSummary) {
  TempDir dir;
  const std::string shown =
      RunOnTerminal(dir, {"--stdin", "out.lst"}, "alpha beta\n", "gamma delta\n");
  // Redrawn in place, the figures so far: one file, the first part's 11 bytes and its
  // two words, and a rate.
  EXPECT_NE(shown.find("\rqlmr: 1 file, 11 B, 2 words, "), std::string::npos) << shown;
  // At the end the line goes, and the summary takes its place on a line of its own
  // (the terminal turns the line feed into CR LF).
  const std::string summary = "\r\x1b[Kqlmr: 4 words from 1 file, 23 B in ";
  const size_t at = shown.rfind(summary);
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with(" s\r\n")) << shown;
  EXPECT_EQ(shown.find('\n'), shown.size() - 1);
  EXPECT_TRUE(dir.ReadFile("out.lst").has_value());
  // -q: nothing at all.
  EXPECT_EQ(RunOnTerminal(dir, {"-q", "--stdin", "out.lst"}, "alpha beta\n", "gamma delta\n"), "");
}

TEST(LinuxLineE2e, NothingOnStandardErrorWhenItIsNoTerminal) {
  TempDir dir;
  dir.WriteFile("big.txt", ManyWords(200000));
  const RunResult result = RunQlmr(dir, Args({"--count", "big.txt", "out.lst"}));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace qlmr_e2e
