// The file walker: the order of the walk, the names it passes over (excluded names,
// the run's own word list), where a found file is opened, and its notes.
#include "input/file_walker.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture.h"
#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "run/run_driver.h"
#include "run/scan_input.h"
#include "temp_dir.h"
#include "words/word_scanner.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

using qlmr_unit::Capture;
using qlmr_unit::Output;

class FileWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    settings.outputName = settings.outputArgument = Path("wordlist.lst");
  }

  std::string Path(const std::string& relative) const { return dir_.Path(relative); }
  void Directory(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
  }
  void Link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, Path(relative));
  }
  void Write(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    std::ofstream(Path(relative)) << "words";
  }
  // The mask after "^", as the parser takes it; none when empty.
  static void SetCaretMask(const std::string& mask) {
    if (mask.empty()) return;
    settings.exclusions.insert(settings.exclusions.begin(), {mask, mask});
    settings.caretExclusion = true;
  }
  void SetMask(const std::string& mask) { settings.inputMask = {Path(mask), Path(mask)}; }

  void TearDown() override { EndWalk(walk_); }

  // Starts a walk of the current settings.
  void Start() {
    EndWalk(walk_);
    walk_ = StartWalk(settings);
  }

  // The names a walk gives out, one per call until no file is left.
  std::vector<std::string> Walk() {
    Start();
    std::vector<std::string> found;
    while (NextInputFile(walk_)) found.push_back(walk_.file.name);
    return found;
  }

  FileWalk walk_;

  qlmr_unit::TempDir dir_;
};

TEST_F(FileWalkerTest, FoundFilesAreOpenedInTheMasksDirectory) {
  Write("docs/b.txt");
  Write("docs/a.txt");
  Write("docs/notes.md");
  SetMask("docs/*.txt");
  Start();
  EXPECT_TRUE(NextInputFile(walk_));
  EXPECT_EQ(walk_.file.name, "a.txt");
  EXPECT_EQ(walk_.file.path, Path("docs/a.txt"));
  EXPECT_EQ(walk_.file.entry, "a.txt");
  EXPECT_TRUE(NextInputFile(walk_));
  EXPECT_EQ(walk_.file.path, Path("docs/b.txt"));
  EXPECT_FALSE(NextInputFile(walk_));
}

TEST_F(FileWalkerTest, FileRemovedAfterTheSearchFailsToOpen) {
  Write("a.txt");
  Write("b.txt");
  SetMask("*.txt");
  Start();
  std::filesystem::remove(Path("a.txt"));
  ASSERT_TRUE(NextInputFile(walk_));
  EXPECT_EQ(walk_.file.name, "a.txt");
  InputFile file;
  EXPECT_FALSE(OpenInputFileAt(file, walk_.file.directory, walk_.file.entry));
  EXPECT_EQ(HostErrorText(), "No such file or directory");
  ASSERT_TRUE(NextInputFile(walk_));
  EXPECT_EQ(walk_.file.name, "b.txt");
}

TEST_F(FileWalkerTest, ExcludedNamesArePassedOverInOrder) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) Write(name);
  // Excluded by bare name: the exclusion mask names another directory.
  Write("old/b.txt");
  Write("old/d.txt");
  SetMask("*.txt");
  SetCaretMask(Path("old/*"));
  std::vector<std::string> found;
  const Output output = Capture([&] { found = Walk(); });
  EXPECT_EQ(found, (std::vector<std::string>{"a.txt", "c.txt", "e.txt"}));
  EXPECT_EQ(output.out, "\r\n\r\nSkipping b.txt ...\r\n\r\n\r\nSkipping d.txt ...\r\n");
  EXPECT_EQ(output.err, "");
}

TEST_F(FileWalkerTest, AtMost49NamesAreExcluded) {
  for (int file = 0; file < 52; ++file) Write(std::string("x") + std::to_string(100 + file));
  SetMask("x*");
  SetCaretMask(Path("x*"));
  std::vector<std::string> found;
  Capture([&] { found = Walk(); });
  EXPECT_EQ(walk_.exclusionList.exclusionCount, 49);
  EXPECT_EQ(walk_.exclusionList.names[48], "x148");
  EXPECT_EQ(found, (std::vector<std::string>{"x149", "x150", "x151"}));
}

TEST_F(FileWalkerTest, TheWordListBeingWrittenIsNoInput) {
  Write("a.lst");
  Write("wordlist.lst");
  std::filesystem::create_symlink(Path("wordlist.lst"), Path("link.lst"));
  SetMask("*.lst");
  std::vector<std::string> found;
  const Output output = Capture([&] { found = Walk(); });
  EXPECT_EQ(found, std::vector<std::string>{"a.lst"});
  EXPECT_EQ(output.out, "\r\n\r\nSkipping link.lst ...\r\n\r\n\r\nSkipping wordlist.lst ...\r\n");
}

// `qlmr --plain '*.txt' - >> all.txt`: the list goes into all.txt, which the mask
// also matches.
TEST_F(FileWalkerTest, TheFileStandardOutputWritesIsNoInput) {
  Write("a.txt");
  Write("all.txt");
  SetMask("*.txt");
  settings.outputToStandardOutput = true;
  std::vector<std::string> found;
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int list = open(Path("all.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(list, 0);
  dup2(list, STDOUT_FILENO);
  close(list);
  SilenceConsole();
  found = Walk();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(found, std::vector<std::string>{"a.txt"});
}

TEST_F(FileWalkerTest, NoteOnlyWhenNoFileMatchesAtAll) {
  Write("a.old");
  Write("sub/b.old");
  Write("sub/deep/c.md");
  struct {
    std::string name, mask, excludeMask;
    bool recursive;
    size_t found;
    std::string err;
  } cases[] = {
      {"no match", "*.txt", "", false, 0, "qlmr: note: no file matches " + Path("*.txt") + "\n"},
      {"no such directory", "none/*.txt", "", false, 0,
       "qlmr: note: no file matches " + Path("none/*.txt") + "\n"},
      {"every match excluded", "*.old", Path("*.old"), false, 0, ""},
      {"no directory of the walk holds a match", "*.txt", "", true, 0,
       "qlmr: note: no file matches " + Path("*.txt") + "\n"},
      {"a match only deep below", "*.md", "", true, 1, ""},
      {"every match of the walk excluded", "*.old", Path("*.old"), true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    SetMask(c.mask);
    SetCaretMask(c.excludeMask);
    settings.recursive = c.recursive;
    const Output output = Capture([&] { EXPECT_EQ(Walk().size(), c.found); });
    EXPECT_EQ(output.err, c.err);
    EXPECT_FALSE(walk_.unreadable);
  }
}

TEST_F(FileWalkerTest, RecursiveWalkGivesFilesBeforeSubdirectories) {
  for (const char* name : {"top.txt", "B.txt", "a/x.txt", "a/b/c/d/deep.txt", "a/b/c/d/e.md",
                           "a/b/mid.txt", "a/Z.txt", "c/k.txt", ".hidden/h.txt", "a/.git/g.txt"}) {
    Write(name);
  }
  Directory("empty");
  Link("a", "link-to-a");            // a link to a directory is not followed
  Link(Path("a/b"), "a/b/c/back");   // nor is one that would bring the walk back
  Link("loop.txt", "loop.txt");      // a link loop is passed over
  Link("c/k.txt", "file-link.txt");  // a link to a file is a file
  SetMask("*.txt");
  settings.recursive = true;
  std::vector<std::string> found;
  const Output output = Capture([&] { found = Walk(); });
  EXPECT_EQ(found,
            (std::vector<std::string>{"B.txt", "file-link.txt", "top.txt", "a/Z.txt", "a/x.txt",
                                      "a/b/mid.txt", "a/b/c/d/deep.txt", "c/k.txt"}));
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  EXPECT_FALSE(walk_.unreadable);
}

TEST_F(FileWalkerTest, RecursiveFilesAreOpenedWhereTheyWereFound) {
  Write("a/b/in.txt");
  SetMask("*.txt");
  settings.recursive = true;
  Start();
  ASSERT_TRUE(NextInputFile(walk_));
  EXPECT_EQ(walk_.file.name, "a/b/in.txt");
  EXPECT_EQ(walk_.file.path, Path("a/b/in.txt"));
  EXPECT_EQ(walk_.file.entry, "in.txt");
  // The directory is held open: the file opens even after the path changed.
  std::filesystem::rename(Path("a"), Path("moved"));
  InputFile file;
  EXPECT_TRUE(OpenInputFileAt(file, walk_.file.directory, walk_.file.entry));
  CloseInputFile(file);
}

TEST_F(FileWalkerTest, DirectoryArgumentStandsForEveryFileInIt) {
  Write("docs/a.md");
  Write("docs/sub/README");
  Write("other.txt");
  for (const std::string& given : {std::string("docs"), std::string("docs/"), Path("docs")}) {
    SCOPED_TRACE(given);
    ResetAll();
    settings.recursive = true;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    settings.inputMask = {given, ExpandPath(given)};
    EXPECT_EQ(Walk(), (std::vector<std::string>{"a.md", "sub/README"}));
    std::filesystem::current_path(previous);
    EXPECT_EQ(walk_.file.path, Path("docs/sub/README"));
  }
}

TEST_F(FileWalkerTest, ExclusionsAsPatterns) {
  for (const char* name : {"a.txt", "a.bak", "b.old", "c.tmp", "d.txt", "sub/d.txt", "sub/e.bak",
                           "sub/f.txt", "sub/deeper/g.old"}) {
    Write(name);
  }
  for (int file = 0; file < 60; ++file) Write("many/x" + std::to_string(100 + file) + ".tmp");
  struct Case {
    std::string name;
    bool recursive = false;
    std::string caretMask = "";                  // the mask after "^"
    std::vector<std::string> excludeMasks = {};  // --exclude
    std::vector<std::string> found = {};
    std::vector<std::string> skipped = {};
  };
  const std::vector<Case> cases = {
      {.name = "two --exclude masks",
       .excludeMasks = {Path("*.bak"), Path("*.old")},
       .found = {"a.txt", "c.tmp", "d.txt"},
       .skipped = {"a.bak", "b.old"}},
      {.name = "three --exclude masks",
       .excludeMasks = {Path("*.bak"), Path("*.old"), Path("c.*")},
       .found = {"a.txt", "d.txt"},
       .skipped = {"a.bak", "b.old", "c.tmp"}},
      {.name = "^ and --exclude",
       .caretMask = Path("*.bak"),
       .excludeMasks = {Path("*.old")},
       .found = {"a.txt", "c.tmp", "d.txt"},
       .skipped = {"a.bak", "b.old"}},
      // The name list that "^" alone makes would pass over d.txt, a name also in sub/.
      {.name = "an exclusion in another directory applies there only",
       .excludeMasks = {Path("sub/*")},
       .found = {"a.bak", "a.txt", "b.old", "c.tmp", "d.txt"}},
      {.name = "recursive, two masks apply below their directory",
       .recursive = true,
       .excludeMasks = {Path("*.bak"), Path("*.tmp")},
       .found = {"a.txt", "b.old", "d.txt", "sub/d.txt", "sub/f.txt", "sub/deeper/g.old"},
       .skipped = {"a.bak", "c.tmp", "many/*", "sub/e.bak"}},
      {.name = "recursive, an exclusion in a subdirectory applies there and below",
       .recursive = true,
       .excludeMasks = {Path("sub/*.old"), Path("many/*")},
       .found = {"a.bak", "a.txt", "b.old", "c.tmp", "d.txt", "sub/d.txt", "sub/e.bak",
                 "sub/f.txt"},
       .skipped = {"many/*", "sub/deeper/g.old"}},
      {.name = "recursive, ^ and three --exclude masks",
       .recursive = true,
       .caretMask = Path("*.old"),
       .excludeMasks = {Path("*.bak"), Path("many/*"), Path("d.*")},
       .found = {"a.txt", "c.tmp", "sub/f.txt"},
       .skipped = {"a.bak", "b.old", "d.txt", "many/*", "sub/d.txt", "sub/e.bak",
                   "sub/deeper/g.old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    SetMask("*.*");
    settings.recursive = c.recursive;
    SetCaretMask(c.caretMask);
    for (const std::string& mask : c.excludeMasks) settings.exclusions.push_back({mask, mask});
    std::vector<std::string> found;
    const Output output = Capture([&] { found = Walk(); });
    EXPECT_EQ(found, c.found);
    // "many/*" stands for the 60 files there, all of them excluded: no cap of 49 names.
    std::string skipped;
    for (const std::string& name : c.skipped) {
      for (int file = 0; file < (name == "many/*" ? 60 : 1); ++file) {
        const std::string shown =
            name == "many/*" ? "many/x" + std::to_string(100 + file) + ".tmp" : name;
        skipped += "\r\n\r\nSkipping " + shown + " ...\r\n";
      }
    }
    EXPECT_EQ(output.out, skipped);
  }
}

TEST_F(FileWalkerTest, ExclusionAboveTheMasksDirectoryAppliesUnderRecursive) {
  Write("docs/a.txt");
  Write("docs/a.bak");
  Write("docs/sub/b.bak");
  for (bool recursive : {false, true}) {
    SCOPED_TRACE(recursive);
    ResetAll();
    SetMask("docs/*.*");
    settings.recursive = recursive;
    settings.exclusions = {{Path("*.bak"), Path("*.bak")}};
    std::vector<std::string> found;
    Capture([&] { found = Walk(); });
    const std::vector<std::string> expected =
        recursive ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{"a.bak", "a.txt"};
    EXPECT_EQ(found, expected);
  }
}

TEST_F(FileWalkerTest, TheWordListIsNoInputAnywhereInTheTree) {
  Write("a.txt");
  Write("out/wordlist.lst");
  Write("out/b.lst");
  SetMask("*.*");
  settings.recursive = true;
  settings.outputName = settings.outputArgument = Path("out/wordlist.lst");
  std::vector<std::string> found;
  const Output output = Capture([&] { found = Walk(); });
  EXPECT_EQ(found, (std::vector<std::string>{"a.txt", "out/b.lst"}));
  EXPECT_EQ(output.out, "\r\n\r\nSkipping out/wordlist.lst ...\r\n");
}

TEST_F(FileWalkerTest, UnreadableSubdirectoryIsReportedAndTheWalkGoesOn) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a directory of mode 000";
  Write("a/x.txt");
  Write("b/locked/y.txt");
  Write("c/z.txt");
  std::filesystem::permissions(Path("b/locked"), std::filesystem::perms::none);
  SetMask("*.txt");
  settings.recursive = true;
  std::vector<std::string> found;
  const Output output = Capture([&] { found = Walk(); });
  std::filesystem::permissions(Path("b/locked"), std::filesystem::perms::owner_all);
  EXPECT_EQ(found, (std::vector<std::string>{"a/x.txt", "c/z.txt"}));
  EXPECT_EQ(output.err, "qlmr: cannot read " + Path("b/locked") + ": Permission denied\n");
  EXPECT_TRUE(walk_.unreadable);
}

// In a current directory deeper than the longest path the system takes, the full path
// of a file cannot be opened; the walk opens each file where it was found, and looks
// up the exclusions' directories as given.
TEST_F(FileWalkerTest, FilesOpenInACurrentDirectoryDeeperThanPathMax) {
  const std::filesystem::path previous = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  const std::string name(200, 'd');
  int depth = 0;
  for (; depth * (name.size() + 1) <= PATH_MAX; ++depth) {
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    ASSERT_EQ(chdir(name.c_str()), 0);
  }
  const int file = open("in.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "deepest words\n", 14), 14);
  close(file);
  const int excluded = open("in.bak", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(excluded, 0);
  close(excluded);
  settings.inputMask = {"*.*", ExpandPath("*.*")};
  settings.exclusions = {{"*.bak", ExpandPath("*.bak")}};
  settings.outputName = settings.outputArgument = "wordlist.lst";
  settings.consoleProgress = false;
  ASSERT_GT(settings.inputMask.full.size(), static_cast<size_t>(PATH_MAX));
  const Output output = Capture([] {
    ScanResult scanned = ScanInput(settings);
    KeepScanResult(scanned);
  });
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(output.out.rfind("\r\n\r\nSkipping in.bak ...\r\n", 0), 0u) << output.out;
  EXPECT_FALSE(state.inputUnreadable);
  EXPECT_EQ(WordCount(table), 2);
  // remove_all would need the long paths too: go back up one level at a time.
  ResetAll();
  unlink("in.txt");
  unlink("in.bak");
  for (; depth > 0; --depth) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(name.c_str()), 0);
  }
  std::filesystem::current_path(previous);
}

// The walk holds one open directory per level; running out of descriptors on the way
// down is reported like any directory that cannot be read, and the walk ends.
TEST_F(FileWalkerTest, RunningOutOfDescriptorsIsReported) {
  std::string path;
  for (int level = 0; level < 12; ++level, path += "d/") Write(path + "f.txt");
  SetMask("*.txt");
  settings.recursive = true;
  std::vector<std::string> found;
  const Output output = Capture([&] {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = dup(0);
    close(lowestFree);
    rlimit few = saved;
    few.rlim_cur = static_cast<rlim_t>(lowestFree + 4);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    found = Walk();
    setrlimit(RLIMIT_NOFILE, &saved);
  });
  ASSERT_FALSE(found.empty());
  EXPECT_LT(found.size(), 12u);
  EXPECT_EQ(found.back(), path.substr(0, 2 * (found.size() - 1)) + "f.txt");
  EXPECT_NE(output.err.find(": Too many open files\n"), std::string::npos) << output.err;
  EXPECT_EQ(output.err.rfind("qlmr: cannot read " + Path("d/"), 0), 0u) << output.err;
  EXPECT_TRUE(walk_.unreadable);
}

}  // namespace
}  // namespace qlmr
