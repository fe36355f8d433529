// Word lists larger than memory and lists merged: a small --memory gives byte for byte
// the list of a table that holds every word, and leaves nothing in the temporary
// directory, also when a signal ends the run; a temporary directory that cannot take
// the runs leaves an existing list as it was; --merge of the lists of parts gives the
// list of the whole, and refuses a list out of order.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

// Words of 3 to 14 letters and digits, some far more frequent than others: about
// 150,000 distinct words in 2 MB, far more than a table of 1 MiB holds.
std::string Corpus(uint32_t seed, int words) {
  // The draws below take a prefix of these 42 characters. A short prefix allows few different
  // words, so those repeat often, while a long one yields words that are mostly new.
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEF0123456789";
  std::string text;
  uint32_t state = seed;
  // A linear congruential step; unsigned arithmetic wraps modulo 2^32 without undefined behaviour.
  // The lowest bits of such a generator repeat after very short periods, so the low 8 are dropped
  // before the callers take a remainder.
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int k = 0; k < words; ++k) {
    // Length and prefix are drawn in separate statements, which fixes the order of the draws: the
    // same seed gives the same text in any build. The length is 3 + 0..11, the prefix 4 + 0..37
    // characters.
    const uint32_t length = 3 + next() % 12;
    const uint32_t letters = 4 + next() % (kLetters.size() - 4);
    for (uint32_t c = 0; c < length; ++c) text += kLetters[next() % letters];
    // A separator follows the last word too, so no word runs into the end of the file. The first
    // word stands alone on its line, as k is 0 there; later lines hold 13 words.
    text += k % 13 == 0 ? '\n' : ' ';
  }
  return text;
}

// The corpus in four files, a.txt to d.txt.
void WriteCorpus(const TempDir& dir) {
  // Seeds 17 to 20 give parts that differ but share many of their short words, so a merge has
  // counts to add up. In all there are 200,000 words, the same in each test.
  for (int part = 0; part < 4; ++part) {
    dir.WriteFile(std::string(1, static_cast<char>('a' + part)) + ".txt", Corpus(17 + part, 50000));
  }
}

RunResult RunWith(const TempDir& dir, std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  return RunQlmr(dir, options);
}

// Takes `args` by value, so a row of a test table can be extended for several runs and stays as it
// was. The added arguments come last, which is where the masks and the list name belong.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(WordRunsE2e, SmallBudgetGivesTheListOfOneTable) {
  TempDir dir;
  WriteCorpus(dir);
  // Writing this file is what creates tmp, and it gives the later listing a known content.
  dir.WriteFile("tmp/.keep", "");
  const struct {
    std::string name;
    std::vector<std::string> args;
  } cases[] = {
      {"words", {"-q"}},
      {"with counts", {"-q", "--count"}},
      {"one thread", {"-q", "--jobs=1", "-d"}},
      {"plain, counts, a length limit", {"-q", "--plain", "--count", "-m6", "-l11"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The reference run, without --memory. Its list is held in `whole`, so the second run may
    // write the same file in the directory before the two are compared.
    const RunResult whole = RunWith(dir, With(row.args, {"--max-words=0", "*.txt"}));
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    const RunResult runs = RunWith(dir, With(row.args, {"--max-words=0", "--memory=1M",
                                                        "--temporary-directory=tmp", "*.txt"}));
    EXPECT_EQ(runs.exitStatus, 0) << runs.err;
    EXPECT_EQ(runs.err, "");
    EXPECT_EQ(runs.wordList, whole.wordList);
    // Compared with the exact listing, so a leftover run of whatever name fails the test.
    EXPECT_EQ(dir.List("tmp"), std::vector<std::string>{".keep"});
  }
}

// Without --memory the budget is half of what the process may use: under an
// address-space limit far below what the table would take, the words go to disk and
// the list is whole.
TEST(WordRunsE2e, DefaultBudgetFollowsTheAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space for its shadow memory at startup. The
  // skip returns from the test before a run is tried.
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  TempDir dir;
  WriteCorpus(dir);
  dir.WriteFile("tmp/.keep", "");
  // One job here and below: stacks of further threads would count against the address space too.
  // This run has no limit and gives the list to compare with.
  const RunResult whole = RunWith(dir, {"-q", "--max-words=0", "--jobs=1", "*.txt"});
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  RunOptions options;
  options.args = {"-q", "--max-words=0", "--jobs=1", "--temporary-directory=tmp", "*.txt"};
  // 24 * 2^20 = 25,165,824 bytes of address space, which also has to hold the program's code,
  // libraries and stack.
  options.addressSpaceLimit = 24LL << 20;
  const RunResult runs = RunQlmr(dir, options);
  EXPECT_EQ(runs.exitStatus, 0) << runs.err;
  EXPECT_EQ(runs.wordList, whole.wordList);
}

// A tmpfs of `size` bytes at `target` for the length of a test; `mounted` is false
// where the test may not mount.
struct SmallTmpfs {
  // Mounting needs a privilege that an ordinary user lacks, so a failure is kept in `mounted` for
  // the test to skip on. `target` must already be a directory.
  SmallTmpfs(const std::string& target, const std::string& size) : target_(target) {
    mounted = mount("tmpfs", target.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallTmpfs() {
    // MNT_DETACH takes the mount out of the tree at once, even while something still has a file
    // open on it. The test declares this object after its TempDir, so it is destroyed first; a
    // directory that is still a mount point cannot be removed.
    if (mounted) umount2(target_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same target a second time.
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted = false;

 private:
  std::string target_;
};

TEST(WordRunsE2e, TemporaryDirectoryThatCannotTakeTheRuns) {
  TempDir dir;
  WriteCorpus(dir);
  dir.WriteFile("full/.keep", "");
  // The tmpfs hides the directory's own entries.
  SmallTmpfs full(dir.Path("full"), "64k");
  if (!full.mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  // The earlier list comes from a.txt alone. The failing runs read all four files, so a list that
  // one of them replaced would differ from this one.
  const RunResult before = RunWith(dir, {"-q", "--max-words=0", "a.txt"});
  ASSERT_EQ(before.exitStatus, 0);
  // `reason` is the system's text for the error: ENOSPC from the 64 KiB tmpfs, and ENOENT for a
  // directory that the test never creates.
  const struct {
    std::string name;
    std::string directory;
    std::string reason;
  } cases[] = {
      {"full", "full", "No space left on device"},
      {"missing", "missing", "No such file or directory"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const RunResult result = RunWith(dir, {"-q", "--max-words=0", "--memory=1M",
                                           "--temporary-directory=" + row.directory, "*.txt"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err,
              "qlmr: cannot write a temporary file in " + row.directory + ": " + row.reason + "\n");
    // Neither run names a list, so both would write the default one, which must still hold the
    // words of a.txt.
    EXPECT_EQ(result.wordList, before.wordList);
    EXPECT_EQ(result.out.find("Process complete."), std::string::npos);
  }
  // The tmpfs is still mounted here, so an empty listing is expected and not .keep; a partly
  // written run would show up.
  EXPECT_EQ(dir.List("full"), std::vector<std::string>{});
}

// The entries of the descriptors of `pid` that name an unnamed temporary file.
bool HoldsTemporaryFile(pid_t pid, const std::string& directory) {
  std::error_code error;
  // With the error code, a process whose descriptors cannot be opened gives an empty range, and so
  // false.
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    // A descriptor closed since the listing gives an empty path, which matches nothing.
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    // `rfind` with position 0 tests for a prefix. The added slash keeps out the directory itself
    // and neighbours such as "tmp2".
    if (target.rfind(directory + "/", 0) == 0) return true;
  }
  return false;
}

TEST(WordRunsE2e, SignalLeavesNoTemporaryFileBehind) {
  TempDir dir;
  // 3.2 million words, about 30 MB, with one job: the run must last long enough to be caught at
  // work.
  for (int part = 0; part < 8; ++part) {
    dir.WriteFile("big" + std::to_string(part) + ".txt", Corpus(100 + part, 400000));
  }
  dir.WriteFile("tmp/.keep", "");
  // The links in /proc hold resolved paths, so the prefix must be resolved as well; a symbolic
  // link on the way to the directory would otherwise hide the match.
  const std::string temporary = RealPath(dir.path()) + "/tmp";
  // Forked here because the test needs the process id while the program runs, and RunWith hands
  // back a finished result.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // `_exit` leaves out the exit handlers and the buffered output that the child copied from the
    // test process.
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    // No shell is involved, so the mask reaches the program unexpanded. The final null needs its
    // cast because the arguments are variadic.
    execl(QLMR_BINARY, "qlmr", "-q", "--max-words=0", "--memory=1M", "--jobs=1",
          ("--temporary-directory=" + temporary).c_str(), "*.txt", "out.lst",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Ended while it holds a run.
  bool seen = false;
  // Polls for about 10 seconds at most, 2000 times 5 ms, and stops at the first sighting.
  for (int wait = 0; wait < 2000 && !seen; ++wait) {
    seen = HoldsTemporaryFile(child, temporary);
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Sent even when nothing was seen, so that the wait below ends and no child outlives the test.
  // Until that wait the process id cannot pass to another process, so the signal cannot hit a
  // stranger.
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(seen) << "no run was written before the run ended";
  // The program must die of the signal itself; a normal exit with an error status does not pass.
  // WTERMSIG has a meaning only when WIFSIGNALED holds.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(dir.List("tmp"), std::vector<std::string>{".keep"});
  const std::vector<std::string> left = dir.List();
  EXPECT_EQ(std::count(left.begin(), left.end(), "out.lst"), 0);
  // The eight inputs and tmp. A partial list under some other name would be a tenth entry.
  EXPECT_EQ(left.size(), 9u);
}

TEST(WordRunsE2e, MergeOfPartsIsTheListOfTheWhole) {
  TempDir dir;
  WriteCorpus(dir);
  dir.WriteFile("parts/.keep", "");
  // `partArgs` make the lists of the parts and `mergeArgs` join them. In the last row the length
  // limits reach only the merge, so it must drop words that the parts still hold.
  const struct {
    std::string name;
    std::vector<std::string> partArgs;
    std::vector<std::string> mergeArgs;
  } cases[] = {
      {"plain lists", {"--plain"}, {"--plain"}},
      {"plain lists with counts", {"--plain", "--count"}, {"--plain", "--count"}},
      {"lists with a header and counts", {"--count"}, {"--plain", "--count"}},
      {"counts dropped", {"--plain", "--count"}, {"--plain"}},
      {"-m and -l applied", {"--plain", "--count"}, {"--plain", "--count", "-m6", "-l11"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    for (const char* part : {"a", "b", "c", "d"}) {
      // A plain list and one with a header do not replace each other.
      std::filesystem::remove(dir.Path(std::string("parts/") + part + ".lst"));
      const RunResult made =
          RunWith(dir, With(row.partArgs, {"-q", "--max-words=0", std::string(part) + ".txt",
                                           std::string("parts/") + part + ".lst"}));
      ASSERT_EQ(made.exitStatus, 0) << made.err;
    }
    // The whole, with the merge's own length limits.
    std::vector<std::string> wholeArgs = {"-q", "--max-words=0", "--plain"};
    // --plain is in `wholeArgs` already; the rest, such as --count or -m6, must shape both lists
    // alike.
    for (const std::string& arg : row.mergeArgs) {
      if (arg != "--plain") wholeArgs.push_back(arg);
    }
    const RunResult whole = RunWith(dir, With(wholeArgs, {"*.txt", "-"}));
    const RunResult merged =
        RunWith(dir, With(row.mergeArgs, {"-q", "--merge", "--memory=1M", "parts/*.lst", "-"}));
    EXPECT_EQ(merged.exitStatus, 0) << merged.err;
    EXPECT_EQ(merged.err, "");
    // Two empty outputs would compare equal and prove nothing.
    EXPECT_FALSE(whole.out.empty());
    EXPECT_EQ(merged.out, whole.out);
  }
}

TEST(WordRunsE2e, MergedListWithHeaderAndFooter) {
  TempDir dir;
  // A line without a count stands for one, so alpha gets 2 + 1 = 3. With -m3 "be" is dropped from
  // the list, yet the footer counts it: 3 + 3 lines make 6 words, and 22 + 15 bytes make 37.
  dir.WriteFile("a.lst", "alpha\t2\nbeta\t1\nzeta\t4\n");
  dir.WriteFile("b.lst", "alpha\nbe\ngamma\n");
  const RunResult result = RunWith(dir, {"-q", "--merge", "--count", "-m3", "*.lst"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(
      result.wordList,
      InDir(WordListText({.options = {"Minimum length : 3", "", "Word limit : none", "Word counts"},
                          .inputMask = "{dir}/*.lst",
                          .words = {"alpha\t3", "beta\t1", "gamma\t1", "zeta\t4"},
                          .footer = {.bytes = 37, .totalWords = 6, .longestShown = 5}}),
            RealPath(dir.path())));
}

// A header names the mask and the output as full paths, which may be far longer than
// any word line.
TEST(WordRunsE2e, HeaderLinesOfAnyLengthArePassedOver) {
  TempDir dir;
  std::string deep;
  // 15 levels of 201 characters make 3,015. A single name may have 255 on common file systems, so
  // the depth brings the length.
  for (int level = 0; level < 15; ++level) deep += std::string(200, 'd') + "/";
  dir.WriteFile(deep + "a.txt", "alpha beta\n");
  dir.WriteFile("b.txt", "beta gamma\n");
  ASSERT_EQ(RunWith(dir, {"-q", "--count", deep + "a.txt", "a.lst"}).exitStatus, 0);
  ASSERT_EQ(RunWith(dir, {"-q", "--count", "b.txt", "b.lst"}).exitStatus, 0);
  // Makes sure that the header really carries the long path; otherwise the merge would have
  // nothing unusual to pass over.
  ASSERT_GT(dir.ReadFile("a.lst")->size(), 3000u);
  const RunResult merged = RunWith(dir, {"-q", "--merge", "--plain", "--count", "?.lst", "-"});
  EXPECT_EQ(merged.exitStatus, 0) << merged.err;
  EXPECT_EQ(merged.out, "alpha\t1\nbeta\t2\ngamma\t1\n");
}

TEST(WordRunsE2e, ListOutOfOrderIsRefused) {
  TempDir dir;
  dir.WriteFile("a.lst", "alpha\nbeta\ndelta\n");
  // In the first row carrot is next after beta, but it is not in `written`: banana is found behind
  // it before carrot goes out. In the second, the repeated alpha is likewise met before the first
  // one is written.
  const struct {
    std::string name;
    std::string bytes;
    std::string written;  // on standard output before the disorder
  } cases[] = {
      {"out of order", "carrot\nbanana\n", "alpha\nbeta\n"},
      {"a word twice", "alpha\nalpha\n", ""},
      {"a line that is no word", "alpha beta\n", ""},
      {"a header's line ends without CR", "#\r\n#            Wordlist produced by QLMr 1.00\n", ""},
      {"no list at all", std::string(400, 'x') + "\n", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    dir.WriteFile("b.lst", row.bytes);
    const std::string expected =
        InDir("qlmr: {dir}/b.lst is not a sorted word list\n", RealPath(dir.path()));
    // Made anew for each row from a.lst alone, as the list that the refused merge must leave
    // untouched.
    ASSERT_EQ(RunWith(dir, {"-q", "--plain", "a.lst", "out.lst"}).exitStatus, 0);
    const RunResult toFile = RunWith(dir, {"-q", "--merge", "--plain", "*.lst", "out.lst"});
    EXPECT_EQ(toFile.exitStatus, 2);
    EXPECT_EQ(toFile.err, expected);
    EXPECT_EQ(dir.ReadFile("out.lst"), "alpha\nbeta\ndelta\n");
    // out.lst still lies in the directory, and `?.lst` leaves it out by taking names of one
    // letter. Standard output cannot be taken back, so words merged before the disorder do appear.
    const RunResult toOutput = RunWith(dir, {"-q", "--merge", "--plain", "?.lst", "-"});
    EXPECT_EQ(toOutput.exitStatus, 2);
    EXPECT_EQ(toOutput.err, expected);
    EXPECT_EQ(toOutput.out, row.written);
  }
}

TEST(WordRunsE2e, UsageErrors) {
  TempDir dir;
  dir.WriteFile("a.lst", "alpha\n");
  // 1023K is 1,047,552 bytes, 1,024 short of 1M, and T is not among the units. 2000000G is about
  // 2.1 * 10^15 bytes, which would fit in 64 bits and is refused all the same. The message names
  // -t without its value.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--merge", "-i"}, "--merge takes the words of the lists as they are; -i would change them"},
      {{"--merge", "--lower-case"},
       "--merge takes the words of the lists as they are; --lower-case would change them"},
      {{"--merge", "-t8"},
       "--merge takes the words of the lists as they are; -t would change them"},
      {{"--merge", "--utf8"},
       "--merge takes the words of the lists as they are; --utf8 would change them"},
      {{"--merge", "--documents"},
       "--merge takes the words of the lists as they are; --documents would change them"},
      {{"--memory=1023K"},
       "option '--memory' needs a size of at least 1M (a number of bytes, or of K, M or G)"},
      {{"--memory=2T"},
       "option '--memory' needs a size of at least 1M (a number of bytes, or of K, M or G)"},
      {{"--memory=2000000G"},
       "option '--memory' needs a size of at least 1M (a number of bytes, or of K, M or G)"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.message);
    const RunResult result = RunWith(dir, With(row.args, {"a.lst", "out.lst"}));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "qlmr: " + row.message + "\nTry 'qlmr --help' for more information.\n");
    // The rows share one directory, so a list written by one of them would also fail those after
    // it.
    EXPECT_FALSE(dir.ReadFile("out.lst").has_value());
  }
}

}  // namespace
}  // namespace qlmr_e2e
