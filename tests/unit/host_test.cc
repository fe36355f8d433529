// The host layer on the real system: paths, the sorted file search, input blocks, the
// console's failure rule and the word-list file that replaces its target only whole.
#include "host/host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "common/zero_pad.h"
#include "run/run_driver.h"
#include "temp_dir.h"

namespace qlmr {
namespace {

// Runs the host layer against the real system and compares what it reports with what is then on
// disk, in a pipe or in a child's exit status. Tests that need files build them in a temporary
// directory, which is also the current one. The output tests follow one order: create the output,
// write to it, close it, and only then read the result back. The writer and the console take no
// handle, so their state belongs to the whole process, as do the signal dispositions, the umask,
// the limits and descriptor 1. A test that changes one of these for its own purpose has to mind
// what later tests will find.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }

  std::string Path(const std::string& name) const { return dir_.Path(name); }

  // The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so
  // the bytes are in the file before the caller goes on. A file that already exists is truncated.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  // A file that cannot be opened gives the empty string, just as an empty file does; use List to
  // tell the two apart. Symbolic links are followed, so reading a link's name gives the bytes of
  // its target.
  std::string Read(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  // The iterator leaves out "." and ".." but reports hidden names, so a leftover temporary file
  // shows up here. Its order is unspecified, hence the sort before anything is compared.
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Entering the directory is what lets the tests use relative paths: ExpandPath prefixes them
  // with this directory, and a search of "" lists it.
  qlmr_unit::TempDir dir_{qlmr_unit::TempDir::kEnter};
};

TEST_F(HostTest, ExpandPath) {
  const std::string parent = std::filesystem::path(dir_.path()).parent_path().string();
  struct Case {
    std::string name, path, expected;
  };
  // An empty path expands to the current directory with a closing slash, "." to the same directory
  // without one. The difference matters to SplitPath, which takes everything after the last slash
  // as the name: the first has an empty name, the second has the directory's own name.
  const std::vector<Case> cases = {
      {"empty", "", dir_.path() + "/"},
      {"relative", "a/b.txt", dir_.Path("a/b.txt")},
      {"absolute", "/usr/share", "/usr/share"},
      {"dot", ".", dir_.path()},
      {"dot and dot-dot", "/a/./b/../c", "/a/c"},
      {"relative dot-dot", "../x", parent + "/x"},
      {"dot-dot at the root", "/../../x", "/x"},
      {"root", "/", "/"},
      {"runs of slashes", "//a///b", "/a/b"},
      {"trailing slash kept", "/a/b/", "/a/b/"},
      {"case kept", "/Docs/README.Txt", "/Docs/README.Txt"},
      {"backslash is a character", "a\\b", dir_.Path("a\\b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExpandPath(c.path), c.expected);
  }
}

TEST(Host, SplitPath) {
  struct Case {
    std::string name, path, directory, base, extension;
  };
  // The extension starts at the first dot that is not the name's first character, so "a.tar.gz"
  // gives "a" and ".tar.gz", while ".profile" has no extension. In ".txt." the leading dot is
  // passed over and the last one alone is the extension. In every row, directory, name and
  // extension joined again give the path.
  const std::vector<Case> cases = {
      {"bare name", "notes.txt", "", "notes", ".txt"},
      {"with directory", "/home/u/notes.txt", "/home/u/", "notes", ".txt"},
      {"several dots", "/d/a.tar.gz", "/d/", "a", ".tar.gz"},
      {"no extension", "/d/README", "/d/", "README", ""},
      {"hidden name", "/d/.profile", "/d/", ".profile", ""},
      {"hidden with extension", ".config.bak", "", ".config", ".bak"},
      {"empty name", "/d/.txt.", "/d/", ".txt", "."},
      {"directory only", "/d/", "/d/", "", ""},
      {"name from a dot", "/d/x.", "/d/", "x", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.name, c.base);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

TEST(Host, NameMatchesPattern) {
  struct Case {
    std::string name, pattern;
    bool matches;
  };
  // An ending ".*" also accepts a name without an extension, so "README.*" takes README but not
  // READMEX. A leading dot must be matched by a dot in the pattern, which keeps ".profile" out of
  // "*" and "*.*". The last row is about time as well as the answer: a matcher that retried every
  // split at every star would not finish in any reasonable time on 200 equal letters.
  const std::vector<Case> cases = {
      {"a.txt", "*", true},
      {"a.txt", "*.*", true},
      {"README", "*.*", true},
      {"README", "README.*", true},
      {"README.md", "README.*", true},
      {"READMEX", "README.*", false},
      {"a.txt", "*.TXT", false},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {"a.b.c", "*.c", true},
      {"a", "a*", true},
      {".profile", "*", false},
      {".profile", "*.*", false},
      {".profile", ".*", true},
      {".profile", ".p*", true},
      {"x.", ".*", false},
      {"a", "", false},
      {"a", "a.*", true},
      {"abc", "a*b*c*", true},
      {std::string(200, 'a'), "*a*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.pattern);
    EXPECT_EQ(NameMatchesPattern(c.name, c.pattern), c.matches);
  }
}

// Lists the directory `directory` ("" for the current one) for `pattern`.
SearchStatus Search(const std::string& directory, const std::string& pattern, bool identify,
                    bool withSubdirectories, DirectoryListing& listing) {
  SearchDirectory open;
  const SearchStatus opened = OpenSearchDirectory(directory, open);
  // Nothing was opened, so there is nothing to close, and the listing stays as the caller passed
  // it. Past this point the directory is closed whatever the listing gave.
  if (opened != SearchStatus::kFound) return opened;
  const SearchStatus listed = ListDirectory(open, pattern, identify, withSubdirectories, listing);
  CloseSearchDirectory(open);
  return listed;
}

std::vector<std::string> Names(const std::vector<FileMatch>& matches) {
  std::vector<std::string> names;
  for (const FileMatch& match : matches) names.push_back(match.name);
  return names;
}

TEST_F(HostTest, SearchGivesRegularFilesInByteOrder) {
  for (const char* name : {"b.txt", "a.txt", "B.TXT", "README", "README.md", ".hidden", "c",
                           "\xc3\xa9t\xc3\xa9.txt"}) {
    Write(name, "x");
  }
  // The directory's name fits "*.txt", so only its type can keep it out of the files found.
  std::filesystem::create_directory(Path("sub.txt"));
  std::filesystem::create_directory(Path(".git"));
  ASSERT_EQ(mkfifo(Path("fifo.txt").c_str(), 0644), 0);
  // Of the links, only link.txt leads to a regular file and is expected among the results. This
  // one and loop.txt lead nowhere, and dirlink leads to a directory, so it belongs neither to the
  // files nor to the subdirectories.
  std::filesystem::create_symlink("nowhere", Path("dangling.txt"));
  std::filesystem::create_symlink("loop.txt", Path("loop.txt"));
  std::filesystem::create_symlink("a.txt", Path("link.txt"));
  std::filesystem::create_symlink("sub.txt", Path("dirlink"));

  struct Case {
    std::string name, directory, pattern;
    std::vector<std::string> expected;
  };
  // Byte order puts capitals (B is 0x42, R is 0x52) before small letters (a is 0x61), and the
  // UTF-8 name last because its first byte is 0xC3, compared as unsigned.
  const std::vector<std::string> every = {"B.TXT", "README", "README.md", "a.txt",
                                          "b.txt", "c",      "link.txt",  "\xc3\xa9t\xc3\xa9.txt"};
  const std::vector<Case> cases = {
      {"star", dir_.path() + "/", "*", every},
      {"star dot star", dir_.path() + "/", "*.*", every},
      {"current directory", "", "*.txt", {"a.txt", "b.txt", "link.txt", "\xc3\xa9t\xc3\xa9.txt"}},
      {"question mark", dir_.path(), "?.txt", {"a.txt", "b.txt"}},
      {"dot-star ending", dir_.path(), "README.*", {"README", "README.md"}},
      {"hidden", dir_.path(), ".*", {".hidden"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectoryListing listing;
    // The directory is given with a closing slash, without one, and as "", and all three forms
    // must work. The subdirectories do not depend on the pattern: "*.txt" still yields .git.
    ASSERT_EQ(Search(c.directory, c.pattern, true, true, listing), SearchStatus::kFound);
    EXPECT_EQ(Names(listing.files), c.expected);
    for (const FileMatch& match : listing.files) {
      FileId id;
      // The identity found while listing must equal the one found through the path, since device
      // and inode together are what tells whether two names mean the same file.
      ASSERT_TRUE(IdentifyFile(Path(match.name), id));
      EXPECT_TRUE(match.id.valid);
      EXPECT_EQ(match.id.device, id.device);
      EXPECT_EQ(match.id.inode, id.inode);
    }
    // Directories, hidden ones too, but never a link to one.
    EXPECT_EQ(listing.subdirectories, (std::vector<std::string>{".git", "sub.txt"}));
  }
  DirectoryListing listing;
  // The status speaks of files only. The second search finds no file and returns kNone, yet it
  // still delivers the two subdirectories, which a recursive walk needs in order to go on.
  EXPECT_EQ(Search(dir_.path(), "", false, false, listing), SearchStatus::kNone);
  EXPECT_EQ(Search(dir_.path(), "*.none", false, true, listing), SearchStatus::kNone);
  EXPECT_EQ(listing.subdirectories.size(), 2u);
}

TEST_F(HostTest, SearchOfMissingOrUnreadableDirectory) {
  Write("file", "x");
  std::filesystem::create_symlink("loop", Path("loop"));
  // A path that leads to no directory counts as finding nothing, not as an error; kUnreadable is
  // kept for a directory that exists but may not be read.
  for (const std::string& directory : {Path("missing"), Path("file"), Path("loop")}) {
    SCOPED_TRACE(directory);
    DirectoryListing listing;
    EXPECT_EQ(Search(directory, "*", false, false, listing), SearchStatus::kNone);
  }
  // This stands after the loop because the checks above hold for root too; only the permission
  // check below is meaningless for it.
  if (geteuid() == 0) GTEST_SKIP() << "root reads a directory of mode 000";
  std::filesystem::create_directory(Path("locked"));
  chmod(Path("locked").c_str(), 0);
  DirectoryListing listing;
  EXPECT_EQ(Search(Path("locked"), "*", false, false, listing), SearchStatus::kUnreadable);
  EXPECT_EQ(HostErrorText(), "Permission denied");
  // Permissions are given back so that the directory can be opened again when the temporary tree
  // is removed.
  chmod(Path("locked").c_str(), 0755);
}

TEST_F(HostTest, SubdirectoriesOpenOnlyAsDirectories) {
  std::filesystem::create_directories(Path("top/sub"));
  std::filesystem::create_symlink("sub", Path("top/link"));
  Write("top/file", "x");
  Write("top/sub/in.txt", "words");
  SearchDirectory top, child;
  ASSERT_EQ(OpenSearchDirectory(Path("top"), top), SearchStatus::kFound);
  // The link leads to a real directory and is refused all the same, so a walk through
  // subdirectories cannot leave the tree or circle through a link.
  EXPECT_EQ(OpenSubdirectory(top, "link", child), SearchStatus::kNone);
  EXPECT_EQ(OpenSubdirectory(top, "file", child), SearchStatus::kNone);
  EXPECT_EQ(OpenSubdirectory(top, "gone", child), SearchStatus::kNone);
  ASSERT_EQ(OpenSubdirectory(top, "sub", child), SearchStatus::kFound);
  // The parents of a directory are those the system resolves.
  const std::vector<FileId> chain = DirectoryAndParents(child);
  // At least three entries are certain: sub, top and the temporary directory. The chain starts
  // with the directory itself and ends at the root.
  ASSERT_GE(chain.size(), 3u);
  EXPECT_EQ(chain[0].inode, child.id.inode);
  EXPECT_EQ(chain[1].inode, top.id.inode);
  FileId root;
  ASSERT_TRUE(IdentifyFile("/", root));
  EXPECT_EQ(chain.back().inode, root.inode);
  // A file opens in the directory it was found in, whatever became of the path.
  std::filesystem::rename(Path("top"), Path("moved"));
  InputFile file;
  // The name is looked up relative to the descriptor, so child must stay open until this call has
  // returned.
  ASSERT_TRUE(OpenInputFileAt(file, child.descriptor, "in.txt"));
  EXPECT_EQ(file.size, 5);
  CloseInputFile(file);
  CloseSearchDirectory(child);
  CloseSearchDirectory(top);
}

TEST_F(HostTest, InputBlocksStopAtTheSizeTakenAtOpening) {
  Write("in.txt", "0123456789");
  InputFile file;
  ASSERT_TRUE(OpenInputFile(file, Path("in.txt")));
  EXPECT_EQ(file.size, 10);
  // The file now holds 21 bytes, but the size was fixed at 10 when it was opened.
  std::ofstream(Path("in.txt"), std::ios::app) << "grown later";
  uint8_t buffer[4];
  std::vector<size_t> blocks;
  size_t got = 0;
  // A true result with a count of 0 marks the end; a false result is a failure. With a buffer of 4
  // the 10 bytes arrive as 4, 4 and 2, then 0.
  do {
    ASSERT_TRUE(ReadInputBlock(file, buffer, sizeof buffer, got));
    blocks.push_back(got);
  } while (got > 0);
  CloseInputFile(file);
  EXPECT_EQ(blocks, (std::vector<size_t>{4, 4, 2, 0}));
}

// A file that reports size 0 (a /proc file) is read to its end; one that holds what
// its size says is read to that size.
TEST_F(HostTest, PseudoFileIsReadToItsEnd) {
  InputFile file;
  ASSERT_TRUE(OpenInputFile(file, "/proc/self/status"));
  EXPECT_TRUE(file.readToEnd);
  std::string bytes;
  // The buffer is smaller than the file, so reading to the end takes several calls; the last check
  // confirms that more than one block's worth arrived.
  uint8_t buffer[100];
  size_t got = 0;
  do {
    ASSERT_TRUE(ReadInputBlock(file, buffer, sizeof buffer, got));
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  } while (got > 0);
  CloseInputFile(file);
  EXPECT_EQ(bytes.rfind("Name:", 0), 0u);
  EXPECT_GT(bytes.size(), sizeof buffer);
}

TEST_F(HostTest, InputThatIsNoRegularFileIsRefused) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);  // opening must not wait for a writer
  std::filesystem::create_directory(Path("dir"));
  struct Case {
    std::string name, reason;
  };
  const std::vector<Case> cases = {
      {"fifo", "Not a regular file"},
      {"dir", "Is a directory"},
      {"missing", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputFile file;
    EXPECT_FALSE(OpenInputFile(file, Path(c.name)));
    EXPECT_EQ(HostErrorText(), c.reason);
    // A refused file leaves no descriptor behind, so the caller has nothing to close.
    EXPECT_EQ(file.descriptor, -1);
  }
}

TEST(Host, CommandLineAndEnvironment) {
  SetCommandLine({"-q", "*.txt"});
  EXPECT_EQ(CommandLineArgumentCount(), 2);
  // Arguments are numbered from 1 and the program's name is not among them. A number past the end
  // gives an empty string instead of an error.
  EXPECT_EQ(CommandLineArgument(1), "-q");
  EXPECT_EQ(CommandLineArgument(2), "*.txt");
  EXPECT_EQ(CommandLineArgument(3), "");
  ASSERT_EQ(setenv("QLMR_HOST_TEST", "-s -q", 1), 0);
  // The variable is set in capitals and asked for in small letters, so callers need not match the
  // case. One that is not set reads as empty.
  EXPECT_EQ(EnvironmentValue("qlmr_host_test"), "-s -q");
  unsetenv("QLMR_HOST_TEST");
  EXPECT_EQ(EnvironmentValue("qlmr_host_test"), "");
}

TEST(Host, PrintableText) {
  struct Case {
    std::string name, text, expected;
  };
  // Each control byte becomes one question mark, so the length does not change. Bytes above 127
  // pass through unchecked, even a lone 0xFF that is not valid UTF-8. The row with NUL gives its
  // length of 4 explicitly, because the literal would otherwise end at the NUL.
  const std::vector<Case> cases = {
      {"plain", "notes/a b.txt", "notes/a b.txt"},
      {"a terminal escape", "\x1b[2Jx.txt", "?[2Jx.txt"},
      {"line ends and a tab", "a\r\nb\tc", "a??b?c"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a?b?"},
      {"bytes above 127 kept", "caf\xc3\xa9\xff", "caf\xc3\xa9\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintableText(c.text), c.expected);
  }
}

TEST(Host, ZeroPad) {
  struct Case {
    std::string name;
    int64_t value;
    int width;
    std::string expected;
  };
  // The width is a minimum: 12345 at width 2 keeps all its digits.
  const std::vector<Case> cases = {
      {"shorter", 7, 2, "07"},
      {"zero", 0, 2, "00"},
      {"equal", 42, 2, "42"},
      {"longer", 12345, 2, "12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZeroPad(c.value, c.width), c.expected);
  }
}

// A console write that fails silences the console until ResetConsole.
TEST_F(HostTest, ConsoleStaysQuietAfterAFailure) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int savedOut = dup(STDOUT_FILENO);
  // Every write to /dev/full fails with "no space left", which gives a console failure on demand.
  const int full = open("/dev/full", O_WRONLY);
  dup2(full, STDOUT_FILENO);
  ConsoleWrite("lost");
  // Standard output works again from here, so if "silenced" does not arrive, the cause is the
  // remembered failure and not the descriptor.
  dup2(pipeEnds[1], STDOUT_FILENO);
  ConsoleLine("silenced");
  ResetConsole();
  ConsoleLine("back");
  // Standard output is restored before anything is checked, so that the test's own messages go
  // where they belong. This and the closes below also remove the last write ends of the pipe;
  // without that, the read would wait forever if nothing had been written.
  dup2(savedOut, STDOUT_FILENO);
  for (int descriptor : {savedOut, full, pipeEnds[1]}) close(descriptor);
  char buffer[64];
  const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
  close(pipeEnds[0]);
  EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), "back\r\n");
}

// ---- The output file --------------------------------------------------------------

mode_t ModeOf(const std::string& path) {
  // The mask keeps the permission bits and drops the file type. A file that cannot be examined
  // gives 0.
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(HostTest, OutputFileNewAndReplaced) {
  // A fixed mask makes the mode of a new file predictable: 0666 without 022 is 0644.
  const mode_t previousMask = umask(022);
  // More than the write buffer holds, so that it is written in several pieces.
  std::string lines;
  // The lines come to 208,890 bytes: 6 bytes for "word" and CR LF in each of 20,000 lines, plus
  // 88,890 digits.
  for (int line = 0; line < 20000; ++line) lines += "word" + std::to_string(line) + "\r\n";
  ASSERT_TRUE(CreateOutputFile(Path("new.lst")));
  WriteOutput(lines);
  WriteOutputLine("end");
  ASSERT_TRUE(CloseOutputFile());
  EXPECT_EQ(Read("new.lst"), lines + "end\r\n");
  EXPECT_EQ(ModeOf(Path("new.lst")), 0644u);

  Write("old.lst", "old contents");
  // The mode differs from the 0644 a new file would get, so finding 0600 afterwards shows that it
  // was carried over from the replaced list.
  ASSERT_EQ(chmod(Path("old.lst").c_str(), 0600), 0);
  ASSERT_TRUE(CreateOutputFile(Path("old.lst")));
  WriteOutputLine("new");
  ASSERT_TRUE(CloseOutputFile());
  EXPECT_EQ(Read("old.lst"), "new\r\n");
  EXPECT_EQ(ModeOf(Path("old.lst")), 0600u);
  EXPECT_EQ(List(), (std::vector<std::string>{"new.lst", "old.lst"}));
  umask(previousMask);
}

TEST_F(HostTest, OutputThroughSymbolicLinks) {
  std::filesystem::create_directory(Path("lists"));
  Write("lists/real.lst", "old");
  std::filesystem::create_symlink("lists/real.lst", Path("link.lst"));
  std::filesystem::create_symlink("lists/made.lst", Path("dangling.lst"));
  for (const std::string& link : std::vector<std::string>{"link.lst", "dangling.lst"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(CreateOutputFile(Path(link)));
    WriteOutputLine(link);
    ASSERT_TRUE(CloseOutputFile());
    // The link itself must survive: the list goes to the file it names, which is created if the
    // link was dangling. Replacing the link would leave lists/real.lst with its old bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(Path(link)));
    EXPECT_EQ(Read(link), link + "\r\n");
  }
  EXPECT_EQ(Read("lists/real.lst"), "link.lst\r\n");
  EXPECT_EQ(Read("lists/made.lst"), "dangling.lst\r\n");
  std::filesystem::create_symlink("loop.lst", Path("loop.lst"));
  EXPECT_FALSE(CreateOutputFile(Path("loop.lst")));
  EXPECT_EQ(HostErrorText(), "Too many levels of symbolic links");
}

TEST_F(HostTest, OutputDeviceIsWrittenInPlace) {
  ASSERT_TRUE(CreateOutputFile("/dev/null"));
  WriteOutputLine("discarded");
  EXPECT_TRUE(CloseOutputFile());
  // Had the writer put a new file in the device's place, /dev/null would now be a regular file.
  struct stat status;
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(HostTest, OutputThatCannotBeCreated) {
  std::filesystem::create_directory(Path("dir"));
  struct Case {
    std::string name, path, reason;
  };
  const std::vector<Case> cases = {
      {"directory", Path("dir"), "Is a directory"},
      {"missing directory", Path("missing/out.lst"), "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(CreateOutputFile(c.path));
    EXPECT_EQ(HostErrorText(), c.reason);
    // Writing after a failed creation does nothing, and closing reports the first reason again. A
    // caller may therefore write its whole list and look at the result only once, at the close.
    WriteOutputLine("nowhere");
    EXPECT_FALSE(CloseOutputFile());
    EXPECT_EQ(HostErrorText(), c.reason);
  }
}

// A write that fails (here: the file size limit) leaves the earlier list untouched
// and no temporary file behind.
TEST_F(HostTest, FailedOutputLeavesTheTargetAsItWas) {
  Write("out.lst", "earlier list");
  // By default this signal ends the process when a file grows past the limit. Ignored, it lets the
  // write fail with an error that the writer can report.
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limit = previous;
  // Only the soft limit is lowered, because an ordinary user could not raise the hard one again.
  limit.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  ASSERT_TRUE(CreateOutputFile(Path("out.lst")));
  WriteOutput(std::string(200000, 'x'));
  const bool closed = CloseOutputFile();
  // The limit applies to every file the process writes, so it is lifted before the checks, whose
  // messages may themselves go to a file.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(closed);
  EXPECT_EQ(HostErrorText(), "File too large");
  EXPECT_EQ(Read("out.lst"), "earlier list");
  EXPECT_EQ(List(), std::vector<std::string>{"out.lst"});
}

// What the writer would meet at each kind of name, links followed as it follows them.
TEST_F(HostTest, ExamineOutputTarget) {
  Write("list.lst", "12345");
  Write("locked.lst", "");
  ASSERT_EQ(chmod(Path("locked.lst").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
  std::filesystem::create_directory(Path("dir"));
  std::filesystem::create_symlink("list.lst", Path("link"));
  std::filesystem::create_symlink("nowhere.lst", Path("dangling"));
  std::filesystem::create_symlink("loop", Path("loop"));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  struct Case {
    std::string name, path;
    OutputKind kind;
    int64_t size;
  };
  // Only a regular file reports its size; the other kinds give 0. A dangling link counts as
  // missing because the writer would create its target, whereas a link loop or a path below a
  // regular file can never be created.
  const std::vector<Case> cases = {
      {"missing", Path("new.lst"), OutputKind::kMissing, 0},
      {"regular", Path("list.lst"), OutputKind::kRegular, 5},
      {"link to a regular file", Path("link"), OutputKind::kRegular, 5},
      {"dangling link", Path("dangling"), OutputKind::kMissing, 0},
      {"link loop", Path("loop"), OutputKind::kUnreachable, 0},
      {"below a file", Path("list.lst/."), OutputKind::kUnreachable, 0},
      {"directory", Path("dir"), OutputKind::kDirectory, 0},
      {"FIFO", Path("fifo"), OutputKind::kInPlace, 0},
      {"character device", "/dev/null", OutputKind::kInPlace, 0},
      {"descriptor of a pipe", "/dev/fd/" + std::to_string(ends[1]), OutputKind::kInPlace, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputTarget target = ExamineOutputTarget(c.path);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.size, c.size);
    EXPECT_FALSE(target.foreignInSharedDirectory);
  }
  // The pipe has to stay open until the loop is over, since the last case names its write end by
  // number.
  close(ends[0]);
  close(ends[1]);
  // Root may write any file, so the read-only mark shows only for other users.
  EXPECT_EQ(ExamineOutputTarget(Path("locked.lst")).readOnly, geteuid() != 0);
  EXPECT_FALSE(ExamineOutputTarget(Path("list.lst")).readOnly);
}

// /dev/fd/N is written through the descriptor as it is open, here a pipe's write end
// (as a process substitution gives it): no link text such as "pipe:[N]" is taken for
// a file name.
TEST_F(HostTest, DescriptorOutputIsWrittenThroughTheDescriptor) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_TRUE(CreateOutputFile("/dev/fd/" + std::to_string(ends[1])));
  WriteOutputLine("through the pipe");
  EXPECT_TRUE(CloseOutputFile());
  close(ends[1]);
  char buffer[64];
  const ssize_t got = read(ends[0], buffer, sizeof buffer);
  close(ends[0]);
  EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), "through the pipe\r\n");
  // The temporary directory is the current one, so a file made from the link's text would appear
  // in this listing.
  EXPECT_EQ(List(), std::vector<std::string>{});
}

// The list on standard output leaves descriptor 1 open for whoever shares it, and
// SIGPIPE is ignored again once the list is written.
TEST_F(HostTest, StandardOutputStaysOpen) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int savedOut = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  // Descriptor 1 is now the only write end of the pipe.
  close(ends[1]);
  signal(SIGPIPE, SIG_IGN);
  ASSERT_TRUE(CreateStandardOutput());
  WriteOutputLine("listed");
  const bool closed = CloseOutputFile();
  const bool stillOpen = fcntl(STDOUT_FILENO, F_GETFD) != -1;
  // signal returns the disposition it replaces, which is the way to learn what the writer left
  // behind.
  const auto pipeAction = signal(SIGPIPE, SIG_IGN);
  // This closes the pipe's last write end, so the read below returns even if no list was written.
  dup2(savedOut, STDOUT_FILENO);
  close(savedOut);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(pipeAction, SIG_IGN);
  char buffer[64];
  const ssize_t got = read(ends[0], buffer, sizeof buffer);
  close(ends[0]);
  EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), "listed\r\n");
}

// While the list is written, the new file has no name where the file system can make
// it so (a killed run then leaves nothing), else a hidden one; either way only the
// finished list appears, under the target's name.
TEST_F(HostTest, NewListHasNoNameUntilItIsComplete) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "anonymous");
    Write("out.lst", "earlier");
    UseNamedTemporaryFiles(named);
    ASSERT_TRUE(CreateOutputFile(Path("out.lst")));
    WriteOutputLine("new");
    const std::vector<std::string> during = List();
    ASSERT_TRUE(CloseOutputFile());
    UseNamedTemporaryFiles(false);
    // The earlier out.lst is still there, so an anonymous file leaves one name and a named one
    // makes two. The hidden name comes first in the sorted list because a dot sorts before a
    // letter.
    EXPECT_EQ(during.size(), named ? 2u : 1u);
    if (named) {
      EXPECT_EQ(during[0].rfind(".out.lst.", 0), 0u) << during[0];
    }
    EXPECT_EQ(List(), std::vector<std::string>{"out.lst"});
    EXPECT_EQ(Read("out.lst"), "new\r\n");
  }
}

// A signal that ends the run during the write removes the new file first; the run
// still ends by that signal. Under SIGKILL nothing can run, and the anonymous file
// leaves no name. The earlier list stays as it was in every case.
TEST_F(HostTest, SignalDuringTheWriteLeavesNoTemporaryFile) {
  struct Case {
    std::string name;
    int signalNumber;
    bool named;
  };
  const std::vector<Case> cases = {
      {"SIGTERM", SIGTERM, true},
      {"SIGINT", SIGINT, true},
      {"SIGHUP", SIGHUP, true},
      {"SIGKILL", SIGKILL, false},
  };
  Write("out.lst", "earlier");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A child inherits ignored signals, for example SIGHUP when the tests run under nohup, so
      // the default is set first. For SIGKILL the call fails and changes nothing.
      signal(c.signalNumber, SIG_DFL);
      UseNamedTemporaryFiles(c.named);
      if (!CreateOutputFile(Path("out.lst"))) _exit(3);
      WriteOutput(std::string(200000, 'x'));
      raise(c.signalNumber);
      // _exit skips destructors and exit handlers, so the child cannot remove the temporary
      // directory it shares with the parent. The two codes tell the failures apart in the printed
      // status: 768 means the output was not created, 1024 that the signal did not end the child.
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A handler that cleaned up and then called exit would fail here: the parent must see a death
    // by that very signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber) << status;
    EXPECT_EQ(List(), std::vector<std::string>{"out.lst"});
    EXPECT_EQ(Read("out.lst"), "earlier");
  }
}

// A replaced list keeps the extended attributes the user may set.
TEST_F(HostTest, ReplacedListKeepsItsExtendedAttributes) {
  Write("out.lst", "earlier");
  const std::string value = "checked by hand";
  // Names under "user." are those an ordinary user may set. Not every file system stores them,
  // hence the skip.
  if (setxattr(Path("out.lst").c_str(), "user.comment", value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user attributes";
  }
  ASSERT_TRUE(CreateOutputFile(Path("out.lst")));
  WriteOutputLine("new");
  ASSERT_TRUE(CloseOutputFile());
  char buffer[64];
  const ssize_t got = getxattr(Path("out.lst").c_str(), "user.comment", buffer, sizeof buffer);
  // A lost attribute makes getxattr return -1, which becomes an empty string and fails the
  // comparison.
  EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), value);
  EXPECT_EQ(Read("out.lst"), "new\r\n");
}

// A list with a second name (a hard link) is replaced by a new file: the other name
// keeps the earlier list, as the manual says.
TEST_F(HostTest, HardLinkedListIsReplacedNotRewritten) {
  Write("out.lst", "earlier");
  // Both names now share one inode, so a list rewritten in place would change under both of them.
  ASSERT_EQ(link(Path("out.lst").c_str(), Path("other.lst").c_str()), 0);
  ASSERT_TRUE(CreateOutputFile(Path("out.lst")));
  WriteOutputLine("new");
  ASSERT_TRUE(CloseOutputFile());
  EXPECT_EQ(Read("out.lst"), "new\r\n");
  EXPECT_EQ(Read("other.lst"), "earlier");
}

}  // namespace
}  // namespace qlmr
