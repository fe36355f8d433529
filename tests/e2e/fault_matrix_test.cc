// Faults a user can meet that no other end-to-end test shows: matches that are no
// regular file, files of one kind of byte, a file over 4 GiB, a directory of 100,000
// files, names that hold blanks, quotes, "*", "^", bytes above 127 or a leading "-",
// and every way a word list can fail to be written. tests/fault_matrix.md lists every fault and the
// test that shows it.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

// Leaves a socket file at `path`: bound, then closed, as a server that went away
// leaves it.
void MakeSocketFile(const std::string& path) {
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(server);
}

// Only regular files are read, links followed: a FIFO (whose open would wait for a
// writer), a socket, a directory, a device behind a link (endless zeros), a dangling
// link and a link loop are passed over without a word, however their names match.
TEST(FaultMatrixE2e, MatchesThatAreNoRegularFileAreNotScanned) {
  TempDir dir;
  dir.WriteFile("real.txt", "alpha\n");
  ASSERT_EQ(mkdir(dir.Path("dir.txt").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo(dir.Path("fifo.txt").c_str(), 0666), 0);
  MakeSocketFile(dir.Path("sock.txt"));
  ASSERT_EQ(symlink("/dev/zero", dir.Path("zero.txt").c_str()), 0);
  ASSERT_EQ(symlink("missing.txt", dir.Path("dangling.txt").c_str()), 0);
  ASSERT_EQ(symlink("loop.txt", dir.Path("loop.txt").c_str()), 0);
  ASSERT_EQ(symlink("real.txt", dir.Path("link.txt").c_str()), 0);

  RunOptions options;
  options.args = {"-q", "*.txt"};
  options.timeoutSeconds = 20;
  const RunResult result = RunQlmr(dir, options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, ConsoleStart() + NameLine("link.txt") + NameLine("real.txt") +
                            ConsoleEnd("wordlist.lst", true));
  EXPECT_EQ(result.wordList, WordListText({.options = {""},
                                           .inputMask = RealPath(dir.path()) + "/*.txt",
                                           .words = {"alpha"},
                                           .footer = {12, 2, 5}}));
}

// Files that hold one kind of byte: delimiters only, or one word of any length, which
// is stored as its first 255 bytes and reported as 50 at most.
TEST(FaultMatrixE2e, FilesOfOneKindOfByte) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> words;
    FooterCounts footer;
  };
  const std::vector<Case> cases = {
      {"only NUL bytes", std::string(1000, '\0'), {}, {1000, 1000, 0}},
      {"only byte 255", std::string(1000, '\xff'), {std::string(255, '\xff')}, {1000, 1, 50}},
      {"one word of 100,000 bytes",
       std::string(100000, 'w'),
       {std::string(255, 'w')},
       {100000, 1, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("in.bin", c.bytes);
    RunOptions options;
    options.args = {"-q", "in.bin"};
    const RunResult result = RunQlmr(dir, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, ConsoleStart() + NameLine("in.bin") + ConsoleEnd("wordlist.lst", true));
    EXPECT_EQ(result.wordList, WordListText({.options = {""},
                                             .inputMask = RealPath(dir.path()) + "/in.bin",
                                             .words = c.words,
                                             .footer = c.footer}));
  }
}

// A mask whose directory part is missing, or is a file, finds nothing: the note says
// so, and the run writes a word list without words.
TEST(FaultMatrixE2e, MaskInADirectoryThatIsNotThere) {
  for (const std::string mask : {"missing/*.txt", "a.txt/*"}) {
    SCOPED_TRACE(mask);
    TempDir dir;
    dir.WriteFile("a.txt", "alpha\n");
    RunOptions options;
    options.args = {"-q", mask};
    const RunResult result = RunQlmr(dir, options);
    const std::string fullMask = RealPath(dir.path()) + "/" + mask;
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "qlmr: note: no file matches " + fullMask + "\n");
    EXPECT_EQ(result.out, ConsoleStart() + ConsoleEnd("wordlist.lst", true));
    EXPECT_EQ(result.wordList,
              WordListText({.options = {""}, .inputMask = fullMask, .footer = {0, 0, 0}}));
  }
}

// A word list that cannot be written, whether its name cannot be made into a file or a
// write fails on the way: the run says why, ends with status 2 right after the
// "Now writing" line, and every earlier list stays as it was, with no temporary file
// beside it. The input gives a list larger than one write buffer, so that a write
// fails in the middle of the words as well as in the header.
TEST(FaultMatrixE2e, WordListNotWritten) {
  const std::string earlier =
      "#\r\n#            Wordlist produced by QLMr 1.00\r\n#\r\n\r\nold\r\n";
  std::string words;
  for (int n = 0; n < 10000; ++n) {
    char word[16];
    std::snprintf(word, sizeof word, "w%05d\n", n);
    words += word;
  }
  struct Case {
    std::string name;
    std::string output = "";  // the output argument; "" for the default
    std::string shown;        // the name in the messages; "{dir}" for the run's directory
    long long fileSizeLimit = -1;
    std::string reason;
    std::string named = {};  // what the message names, when not the output itself
  };
  const std::vector<Case> cases = {
      {.name = "a directory",
       .output = "lists",
       .shown = "{dir}/lists",
       .reason = "Is a directory"},
      {.name = "in a directory that cannot be written: the directory is named",
       .output = "locked/out.lst",
       .shown = "{dir}/locked/out.lst",
       .reason = "Permission denied",
       .named = "{dir}/locked"},
      {.name = "through a link into a directory that cannot be written: that directory is named",
       .output = "to-locked.lst",
       .shown = "{dir}/to-locked.lst",
       .reason = "Permission denied",
       .named = "{dir}/locked"},
      {.name = "a link loop",
       .output = "loop.lst",
       .shown = "{dir}/loop.lst",
       .reason = "Too many levels of symbolic links"},
      {.name = "missing directory",
       .output = "missing/out.lst",
       .shown = "{dir}/missing/out.lst",
       .reason = "No such file or directory"},
      {.name = "full device",
       .output = "/dev/full",
       .shown = "/dev/full",
       .reason = "No space left on device"},
      {.name = "file size limit within the header",
       .shown = "wordlist.lst",
       .fileSizeLimit = 10,
       .reason = "File too large"},
      {.name = "file size limit within the words",
       .shown = "wordlist.lst",
       .fileSizeLimit = 4096,
       .reason = "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("a.txt", words);
    dir.WriteFile("wordlist.lst", earlier);
    dir.WriteFile("lists/keep", "");
    dir.WriteFile("locked/out.lst", earlier);
    ASSERT_EQ(symlink("loop.lst", dir.Path("loop.lst").c_str()), 0);
    ASSERT_EQ(symlink("locked/out.lst", dir.Path("to-locked.lst").c_str()), 0);
    ASSERT_EQ(chmod(dir.Path("locked").c_str(), 0555), 0);
    RunOptions options;
    options.args = {"-q", "*.txt"};
    if (!c.output.empty()) options.args.push_back(c.output);
    options.fileSizeLimit = c.fileSizeLimit;
    options.dropReadCapabilities = true;  // root writes into a mode-555 directory otherwise
    const RunResult result = RunQlmr(dir, options);
    const std::string shown = InDir(c.shown, RealPath(dir.path()));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 2);
    const std::string named = c.named.empty() ? shown : InDir(c.named, RealPath(dir.path()));
    EXPECT_EQ(result.err, "qlmr: cannot write " + named + ": " + c.reason + "\n");
    const std::string console = ConsoleStart() + NameLine("a.txt") + ConsoleEnd(shown, true);
    EXPECT_EQ(result.out,
              console.substr(0, console.size() - std::string("Process complete.\r\n").size()));
    EXPECT_EQ(dir.ReadFile("wordlist.lst"), earlier);
    EXPECT_EQ(dir.ReadFile("locked/out.lst"), earlier);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.txt", "lists", "locked", "loop.lst",
                                                    "to-locked.lst", "wordlist.lst"}));
    EXPECT_EQ(dir.List("lists"), std::vector<std::string>{"keep"});
    EXPECT_EQ(dir.List("locked"), std::vector<std::string>{"out.lst"});
  }
}

// 100,000 small files in one directory are all read, in byte order of their names.
TEST(FaultMatrixE2e, HundredThousandFilesInOneDirectory) {
  constexpr int kFiles = 100000;
  TempDir dir;
  std::string scans;
  std::string source;
  for (int file = 0; file < kFiles; ++file) {
    char name[32];
    std::snprintf(name, sizeof name, "f%06d.txt", file);
    scans += NameLine(name);
    const std::string path = dir.Path(name);
    // Most names are hard links to an earlier file, which costs the file system far
    // less than a new file each; where links run out, a new file starts.
    if (file % 1000 != 0 && link(source.c_str(), path.c_str()) == 0) continue;
    // Three bytes that are no word: the table never fills, so every file counts.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(descriptor, 0) << name;
    ASSERT_EQ(write(descriptor, "ab\n", 3), 3);
    close(descriptor);
    source = path;
  }
  dir.WriteFile("g.txt", "alpha\n");
  scans += NameLine("g.txt");

  RunOptions options;
  options.args = {"-q", "*.txt"};
  const RunResult result = RunQlmr(dir, options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out ==
              ConsoleStart() + scans + ConsoleEnd("wordlist.lst", true));  // 4 MB: no dump
  EXPECT_EQ(result.wordList, WordListText({.options = {""},
                                           .inputMask = RealPath(dir.path()) + "/*.txt",
                                           .words = {"alpha"},
                                           .footer = {3 * kFiles + 6, kFiles + 1, 5}}));
}

// Names are taken as given: blanks, quotes, "*" and bytes above 127 are ordinary
// characters of a mask or an output name; a name that begins with "-" is reached as
// ./-x (bare, it is an option); "^" always starts the exclusion mask, so a name that
// holds one is reached with "?".
TEST(FaultMatrixE2e, NamesWithUnusualCharacters) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;  // after -q
    std::string wordList;           // the file the run writes
    std::string scans;
    std::string inputMask;  // as the header shows it; "{dir}" for the run's directory
    std::string excludeMask = "";
    std::string outputName;
    std::vector<std::string> words;
    FooterCounts footer;
  };
  const std::vector<Case> cases = {
      {.name = "blanks",
       .files = {{"my file.txt", "alpha\n"}},
       .args = {"my file.txt", "out list.lst"},
       .wordList = "out list.lst",
       .scans = NameLine("my file.txt"),
       .inputMask = "{dir}/my file.txt",
       .outputName = "{dir}/out list.lst",
       .words = {"alpha"},
       .footer = {6, 1, 5}},
      {.name = "quotes",
       .files = {{"it's \"q\".txt", "bravo\n"}},
       .args = {"it's*", "\"out\".lst"},
       .wordList = "\"out\".lst",
       .scans = NameLine("it's \"q\".txt"),
       .inputMask = "{dir}/it's*",
       .outputName = "{dir}/\"out\".lst",
       .words = {"bravo"},
       .footer = {6, 1, 5}},
      {.name = "a star in the output name is kept",
       .files = {{"a.txt", "charlie\n"}},
       .args = {"a.txt", "out*.lst"},
       .wordList = "out*.lst",
       .scans = NameLine("a.txt"),
       .inputMask = "{dir}/a.txt",
       .outputName = "{dir}/out*.lst",
       .words = {"charlie"},
       .footer = {8, 1, 7}},
      {.name = "bytes above 127",
       .files = {{"caf\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9 caf\xc3\xa9\n"}},
       .args = {"caf\xc3\xa9*", "\xe9t\xe9.lst"},
       .wordList = "\xe9t\xe9.lst",
       .scans = NameLine("caf\xc3\xa9.txt"),
       .inputMask = "{dir}/caf\xc3\xa9*",
       .outputName = "{dir}/\xe9t\xe9.lst",
       .words = {"caf\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
       .footer = {12, 2, 5}},
      {.name = "a leading - given as ./-x",
       .files = {{"-x", "delta\n"}},
       .args = {"./-x", "./-out.lst"},
       .wordList = "-out.lst",
       .scans = NameLine("-x"),
       .inputMask = "{dir}/-x",
       .outputName = "{dir}/-out.lst",
       .words = {"delta"},
       .footer = {6, 1, 5}},
      {.name = "^ starts the exclusion mask",
       .files = {{"a^b.txt", "echo\n"}, {"a.txt", "foxtrot\n"}},
       .args = {"a^b.txt"},
       .wordList = "wordlist.lst",
       .scans = NameLine("a.txt"),
       .inputMask = "{dir}/a.*",
       .excludeMask = "{dir}/b.txt",
       .outputName = "wordlist.lst",
       .words = {"foxtrot"},
       .footer = {8, 1, 7}},
      {.name = "? reaches a name that holds ^",
       .files = {{"a^b.txt", "echo\n"}, {"a.txt", "foxtrot\n"}},
       .args = {"a?b.txt"},
       .wordList = "wordlist.lst",
       .scans = NameLine("a^b.txt"),
       .inputMask = "{dir}/a?b.txt",
       .outputName = "wordlist.lst",
       .words = {"echo"},
       .footer = {5, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string real = RealPath(dir.path());
    for (const auto& [name, bytes] : c.files) dir.WriteFile(name, bytes);
    RunOptions options;
    options.args = {"-q"};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    options.wordList = c.wordList;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    const std::string outputName = InDir(c.outputName, real);
    EXPECT_EQ(result.out, ConsoleStart() + c.scans + ConsoleEnd(outputName, true));
    EXPECT_EQ(result.wordList, WordListText({.options = {""},
                                             .inputMask = InDir(c.inputMask, real),
                                             .excludeMask = InDir(c.excludeMask, real),
                                             .outputName = outputName,
                                             .words = c.words,
                                             .footer = c.footer}));
    // The list is where the name says, and nothing else was made.
    std::vector<std::string> names = {c.wordList};
    for (const auto& file : c.files) names.push_back(file.first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.List(), names);
  }
}

// ---- Where the word list goes: links, special files, descriptors ------------------

const std::string kEarlierList =
    "#\r\n#            Wordlist produced by QLMr 1.00\r\n#\r\n\r\nold\r\n";

// The console of a run of "-q a.txt" that stops right after its "Now writing" line.
std::string ConsoleUpToWriting(const std::string& shown) {
  const std::string console = ConsoleStart() + NameLine("a.txt") + ConsoleEnd(shown, true);
  return console.substr(0, console.size() - std::string("Process complete.\r\n").size());
}

// In a sticky directory that everyone may write (as /tmp is), another user can plant
// a link, a FIFO or a file at the name of the list. None of them is followed or
// written, whatever the system's own protection says; what the user or the
// directory's owner made there is. The other user is a real one (nobody, through
// setpriv).
TEST(FaultMatrixE2e, OutputPlantedByAnotherUserInASharedDirectory) {
  if (!CanRunAsSecondUser()) GTEST_SKIP() << "planting files as a second user needs root";
  struct Case {
    std::string name;
    std::vector<std::string> plant;  // run as nobody in the shared directory
    bool directoryOfNobody = false;  // the shared directory belongs to nobody
    bool refused = true;
  };
  const std::vector<Case> cases = {
      {.name = "a link to the user's file", .plant = {"ln", "-s", "../victim.txt", "out.lst"}},
      {.name = "a dangling link", .plant = {"ln", "-s", "../created.lst", "out.lst"}},
      {.name = "a FIFO", .plant = {"mkfifo", "out.lst"}},
      {.name = "a word list", .plant = {"cp", "../earlier.lst", "out.lst"}},
      {.name = "a link the directory's owner made",
       .plant = {"ln", "-s", "../empty.lst", "out.lst"},
       .directoryOfNobody = true,
       .refused = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    dir.WriteFile("victim.txt", "my notes\n");
    dir.WriteFile("earlier.lst", kEarlierList);
    dir.WriteFile("empty.lst", "");
    dir.WriteFile("shared/a.txt", "alpha\n");
    ASSERT_EQ(chmod(dir.Path("shared").c_str(), 01777), 0);
    if (c.directoryOfNobody) {
      ASSERT_EQ(chown(dir.Path("shared").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(RunAsSecondUser(c.plant, dir.Path("shared")), 0);
    const std::vector<std::string> before = dir.List();
    RunOptions options;
    options.workDir = "shared";
    options.args = {"-q", "a.txt", "out.lst"};
    options.wordList = "../empty.lst";  // never the planted FIFO, whose open would wait
    options.timeoutSeconds = 20;
    const RunResult result = RunQlmr(dir, options);
    const std::string shown = RealPath(dir.path()) + "/shared/out.lst";
    EXPECT_FALSE(result.timedOut);
    if (c.refused) {
      EXPECT_EQ(result.exitStatus, 2);
      EXPECT_EQ(result.err, "qlmr: " + shown +
                                " is owned by another user in a shared directory; not written\n");
      EXPECT_EQ(result.out, ConsoleStart());
      EXPECT_EQ(dir.List(), before);
      EXPECT_EQ(dir.ReadFile("victim.txt"), "my notes\n");
      EXPECT_EQ(dir.List("shared"), (std::vector<std::string>{"a.txt", "out.lst"}));
    } else {
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_NE(result.wordList.find("\r\nalpha\r\n"), std::string::npos);
    }
  }
}

// The shared-directory rule holds at every link that the output name goes through,
// in its directory parts too: a link that another user planted in a sticky,
// world-writable directory is not followed to write the list where that user chose.
TEST(FaultMatrixE2e, OutputThroughALinkPlantedInADirectoryPart) {
  if (!CanRunAsSecondUser()) GTEST_SKIP() << "planting links as a second user needs root";
  struct Case {
    std::string name;
    std::string output;
    std::string shown = "";          // the output as messages show it, when not `output`
    bool directoryOfNobody = false;  // the shared directory belongs to nobody
    bool refused = true;
  };
  const std::vector<Case> cases = {
      {.name = "the planted link as a directory part", .output = "w/sticky/evil/out.lst"},
      {.name = "reached through a link of the user's own", .output = "mine/out.lst"},
      // Messages show the name made a full path as text; the kernel would go through
      // the link first.
      {.name = "followed by '..'",
       .output = "w/sticky/evil/../priv/out.lst",
       .shown = "w/sticky/priv/out.lst"},
      {.name = "the directory owner's link is followed",
       .output = "w/sticky/evil/out.lst",
       .directoryOfNobody = true,
       .refused = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    dir.WriteFile("a.txt", "alpha\n");
    dir.WriteFile("priv/keep", "");
    ASSERT_EQ(chmod(dir.Path("priv").c_str(), 0700), 0);
    dir.WriteFile("w/sticky/keep", "");
    ASSERT_EQ(chmod(dir.Path("w/sticky").c_str(), 01777), 0);
    if (c.directoryOfNobody) {
      ASSERT_EQ(chown(dir.Path("w/sticky").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(RunAsSecondUser({"ln", "-s", dir.Path("priv"), "evil"}, dir.Path("w/sticky")), 0);
    ASSERT_EQ(symlink("w/sticky/evil", dir.Path("mine").c_str()), 0);
    RunOptions options;
    options.args = {"-q", "a.txt", c.output};
    options.wordList = "priv/out.lst";
    const RunResult result = RunQlmr(dir, options);
    if (c.refused) {
      EXPECT_EQ(result.exitStatus, 2);
      EXPECT_EQ(result.err, "qlmr: " + RealPath(dir.path()) + "/" +
                                (c.shown.empty() ? c.output : c.shown) +
                                " is owned by another user in a shared directory; not written\n");
      EXPECT_EQ(dir.List("priv"), std::vector<std::string>{"keep"});
    } else {
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_NE(result.wordList.find("\r\nalpha\r\n"), std::string::npos);
    }
  }
}

// The same rule on the input side: a run of root does not read, through a link that
// another user planted in a shared directory, a file that user may not read; the file
// and the directory part are named with the reason, and the rest is read.
TEST(FaultMatrixE2e, InputThroughALinkPlantedByAnotherUserIsNotRead) {
  if (!CanRunAsSecondUser()) GTEST_SKIP() << "planting links as a second user needs root";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool directoryOfNobody = false;
    std::string out = "";
    std::string err = "";  // "{dir}" for the run's directory
    int exitStatus = 1;
  };
  const std::string kReason = ": a link of another user in a shared directory\n";
  const std::vector<Case> cases = {
      {.name = "a planted link to a file",
       .args = {"-q", "--plain", "t2/*.txt", "-"},
       .out = "alpha\n",
       .err = "qlmr: cannot read {dir}/t2/planted.txt" + kReason},
      {.name = "a planted link to a file, --recursive",
       .args = {"-q", "--plain", "--recursive", "t2/*.txt", "-"},
       .out = "alpha\n",
       .err = "qlmr: cannot read {dir}/t2/planted.txt" + kReason},
      {.name = "a planted link to a directory, --recursive --follow",
       .args = {"-q", "--plain", "--recursive", "--follow", "t2/*.txt", "-"},
       .out = "alpha\n",
       .err = "qlmr: cannot read {dir}/t2/planted.txt" + kReason +
              "qlmr: cannot read {dir}/t2/pdir" + kReason},
      // No input file at all: the Linux command line writes no list.
      {.name = "the mask's directory through a planted link",
       .args = {"-q", "--plain", "t2/pdir/*.txt", "-"},
       .err = "qlmr: cannot read {dir}/t2/pdir" + kReason,
       .exitStatus = 2},
      {.name = "the directory owner's links are read",
       .args = {"-q", "--plain", "t2/*.txt", "-"},
       .directoryOfNobody = true,
       .out = "alpha\nsecret\n",
       .exitStatus = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    dir.WriteFile("secret.txt", "secret\n");
    ASSERT_EQ(chmod(dir.Path("secret.txt").c_str(), 0600), 0);
    dir.WriteFile("private/z.txt", "hidden\n");
    ASSERT_EQ(chmod(dir.Path("private").c_str(), 0700), 0);
    dir.WriteFile("t2/own.txt", "alpha\n");
    ASSERT_EQ(chmod(dir.Path("t2").c_str(), 01777), 0);
    if (c.directoryOfNobody) {
      ASSERT_EQ(chown(dir.Path("t2").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(RunAsSecondUser({"ln", "-s", "../secret.txt", "planted.txt"}, dir.Path("t2")), 0);
    ASSERT_EQ(RunAsSecondUser({"ln", "-s", "../private", "pdir"}, dir.Path("t2")), 0);
    RunOptions options;
    options.args = c.args;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, InDir(c.err, RealPath(dir.path())));
  }
}

// Every existing target is looked at before anything is written: a block device (also
// behind the shell's second match) is refused; a directory, a socket and a name that
// goes on past a file fail as open(2) fails on them, and nothing is touched.
TEST(FaultMatrixE2e, OutputThatIsNoFileToReplace) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;     // "{dir}" for the run's directory
    bool refusedAtOnce;  // before any file is read
  };
  const std::vector<Case> cases = {
      {"a block device",
       {"-q", "a.txt", "disk"},
       "{dir}/disk is a block device; not written",
       true},
      {"a link to a block device as the shell's second match",
       {"-q", "a.txt", "b.txt"},
       "{dir}/b.txt is a block device; not written",
       true},
      {"a directory", {"-q", "a.txt", "lists"}, "cannot write {dir}/lists: Is a directory", false},
      {"a socket",
       {"-q", "a.txt", "sock"},
       "cannot write {dir}/sock: No such device or address",
       false},
      {"a file named as a directory",
       {"-q", "a.txt", "old.lst/."},
       "cannot write {dir}/old.lst: Not a directory",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string real = RealPath(dir.path());
    dir.WriteFile("a.txt", "alpha\n");
    dir.WriteFile("old.lst", kEarlierList);
    dir.WriteFile("lists/keep", "");
    // A device number that no driver has: nothing could be harmed if it were opened.
    // Only root may make a device node; without one the device rows cannot run.
    if (mknod(dir.Path("disk").c_str(), S_IFBLK | 0600, makedev(240, 77)) != 0) {
      if (c.refusedAtOnce) {
        std::printf("skipped: making a block device node needs root\n");
        continue;
      }
      dir.WriteFile("disk", "");
    }
    ASSERT_EQ(symlink("disk", dir.Path("b.txt").c_str()), 0);
    MakeSocketFile(dir.Path("sock"));
    const std::vector<std::string> before = dir.List();
    RunOptions options;
    options.args = c.args;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "qlmr: " + InDir(c.err, real) + "\n");
    const std::string shown = real + "/" + (c.args[2] == "old.lst/." ? "old.lst" : c.args[2]);
    EXPECT_EQ(result.out, c.refusedAtOnce ? ConsoleStart() : ConsoleUpToWriting(shown));
    EXPECT_EQ(dir.List(), before);
    EXPECT_EQ(dir.ReadFile("old.lst"), kEarlierList);
  }
}

// A FIFO is written in place, as a shell redirection writes it: the run waits for
// its reader and the reader gets the whole list.
TEST(FaultMatrixE2e, FifoOutputIsWrittenForItsReader) {
  TempDir dir;
  dir.WriteFile("a.txt", "alpha\n");
  ASSERT_EQ(mkfifo(dir.Path("out.lst").c_str(), 0666), 0);
  std::string received;
  std::thread reader([&] {
    const int fifo = open(dir.Path("out.lst").c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t got;
    while (fifo >= 0 && (got = read(fifo, buffer, sizeof buffer)) > 0) received.append(buffer, got);
    if (fifo >= 0) close(fifo);
  });
  RunOptions options;
  options.args = {"-q", "a.txt", "out.lst"};
  options.timeoutSeconds = 20;
  const RunResult result = RunQlmr(dir, options);
  reader.join();
  const std::string shown = RealPath(dir.path()) + "/out.lst";
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, ConsoleStart() + NameLine("a.txt") + ConsoleEnd(shown, true));
  EXPECT_EQ(MaskTimes(received), WordListText({.options = {""},
                                               .inputMask = RealPath(dir.path()) + "/a.txt",
                                               .outputName = shown,
                                               .words = {"alpha"},
                                               .footer = {6, 1, 5}}));
}

// /dev/fd/N is what open(2) makes of it: the file the descriptor has open, however
// long its name, and also when that file has been removed.
TEST(FaultMatrixE2e, DescriptorOutputIsTheFileItHasOpen) {
  const std::string longName =
      "list-with-a-name-longer-than-sixty-four-bytes-" + std::string(40, 'x');
  struct Case {
    std::string name;
    ExtraDescriptor descriptor;
  };
  const std::vector<Case> cases = {
      {"a file with a long name", {5, longName + ".lst"}},
      {"a removed file", {7, "gone.lst", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("a.txt", "alpha\n");
    const std::string output = "/dev/fd/" + std::to_string(c.descriptor.number);
    RunOptions options;
    options.args = {"-q", "a.txt", output};
    options.descriptors = {c.descriptor};
    options.wordList = c.descriptor.file;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, ConsoleStart() + NameLine("a.txt") + ConsoleEnd(output, true));
    if (!c.descriptor.removeAfterOpen) {
      EXPECT_EQ(result.wordList, WordListText({.options = {""},
                                               .inputMask = RealPath(dir.path()) + "/a.txt",
                                               .outputName = output,
                                               .words = {"alpha"},
                                               .footer = {6, 1, 5}}));
    }
    const std::vector<std::string> expected =
        c.descriptor.removeAfterOpen ? std::vector<std::string>{"a.txt"}
                                     : std::vector<std::string>{"a.txt", c.descriptor.file};
    EXPECT_EQ(dir.List(), expected);
  }
}

// What is opened is the name as given: ".." after a link is the link target's parent,
// as the kernel reads it, and a directory deeper than PATH_MAX still takes its list,
// named from within or from above.
TEST(FaultMatrixE2e, OutputNameMeansWhatItMeansToTheKernel) {
  TempDir dir;
  dir.WriteFile("a.txt", "alpha\n");
  dir.WriteFile("d/e/keep", "");
  ASSERT_EQ(symlink("d/e", dir.Path("lnk").c_str()), 0);
  RunOptions options;
  options.args = {"-q", "a.txt", "lnk/../out.lst"};
  options.wordList = "d/out.lst";
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.wordListExists);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.txt", "d", "lnk"}));

  // A link that leads to itself ends the walk of the name as it ends the kernel's.
  ASSERT_EQ(symlink("loop", dir.Path("loop").c_str()), 0);
  RunOptions loopOptions;
  loopOptions.args = {"-q", "a.txt", "loop/out.lst"};
  loopOptions.timeoutSeconds = 20;
  const RunResult loopResult = RunQlmr(dir, loopOptions);
  EXPECT_FALSE(loopResult.timedOut);
  EXPECT_EQ(loopResult.exitStatus, 2);
  EXPECT_EQ(loopResult.err, "qlmr: cannot write " + RealPath(dir.path()) +
                                "/loop/out.lst: Too many levels of symbolic links\n");

  // 20 levels of 250 bytes: some 5,000 bytes below the temporary directory.
  std::string deep;
  for (int level = 0; level < 20; ++level) {
    deep += (level == 0 ? "" : "/") + std::string(250, static_cast<char>('a' + level));
    const int parent = open(dir.path().c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(parent, 0);
    int at = parent;
    size_t start = 0;
    for (size_t slash = deep.find('/'); slash != std::string::npos; slash = deep.find('/', start)) {
      const int next = openat(at, deep.substr(start, slash - start).c_str(), O_PATH | O_DIRECTORY);
      close(at);
      ASSERT_GE(next, 0);
      at = next;
      start = slash + 1;
    }
    ASSERT_EQ(mkdirat(at, deep.substr(start).c_str(), 0755), 0);
    close(at);
  }
  RunOptions deepOptions;
  deepOptions.workDir = deep;
  deepOptions.args = {"-q", dir.Path("a.txt")};
  const RunResult deepResult = RunQlmr(dir, deepOptions);
  EXPECT_EQ(deepResult.exitStatus, 0);
  EXPECT_EQ(deepResult.err, "");
  EXPECT_NE(deepResult.wordList.find("\r\n\r\nalpha\r\n"), std::string::npos);

  // A name longer than PATH_MAX is opened a directory at a time.
  RunOptions longOptions;
  longOptions.args = {"-q", "a.txt", deep + "/out.lst"};
  longOptions.wordList = deep + "/out.lst";
  const RunResult longResult = RunQlmr(dir, longOptions);
  EXPECT_EQ(longResult.exitStatus, 0);
  EXPECT_EQ(longResult.err, "");
  EXPECT_NE(longResult.wordList.find("\r\n\r\nalpha\r\n"), std::string::npos);
}

// A word list the user may not write (mode 0444) is not replaced, as a shell
// redirection would not replace it; --force replaces it.
TEST(FaultMatrixE2e, ReadOnlyListIsNotReplaced) {
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "no option");
    TempDir dir;
    dir.WriteFile("a.txt", "alpha\n");
    dir.WriteFile("out.lst", kEarlierList);
    ASSERT_EQ(chmod(dir.Path("out.lst").c_str(), 0444), 0);
    RunOptions options;
    options.args = {"-q", "a.txt", "out.lst"};
    if (force) options.args.insert(options.args.begin(), "--force");
    options.wordList = "out.lst";
    options.dropReadCapabilities = true;  // root writes a mode-444 file otherwise
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, force ? 0 : 2);
    EXPECT_EQ(
        result.err,
        force ? "" : "qlmr: " + RealPath(dir.path()) + "/out.lst is read-only; not replaced\n");
    if (force) {
      EXPECT_NE(result.wordList.find("\r\n\r\nalpha\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(result.out, ConsoleStart());
      EXPECT_EQ(result.wordList, kEarlierList);
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.txt", "out.lst"}));
  }
}

// A file that reports size 0 but holds bytes, as /proc files do, is read to its end.
TEST(FaultMatrixE2e, PseudoFileIsReadToItsEnd) {
  std::ifstream file("/proc/version", std::ios::binary);
  const std::string version((std::istreambuf_iterator<char>(file)), {});
  if (version.empty()) GTEST_SKIP() << "no /proc/version to read";
  TempDir dir;
  RunOptions options;
  options.args = {"-q", "/proc/version", "x.lst"};
  options.wordList = "x.lst";
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.wordList.find("Bytes processed : " + std::to_string(version.size()) + " <"),
            std::string::npos)
      << result.wordList;
}

// A directory of more names than memory holds under `ulimit -v` is reported as one
// that cannot be read, and the run goes on to write its list: no abort.
TEST(FaultMatrixLargeE2e, DirectoryLargerThanMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  constexpr int kFiles = 200000;
  TempDir dir;
  for (int file = 0; file < kFiles; ++file) {
    char name[32];
    std::snprintf(name, sizeof name, "many/f%06d.txt", file);
    // Hard links cost the file system far less than files; a file takes 50,000 of them.
    char source[32];
    std::snprintf(source, sizeof source, "many/f%06d.txt", file - file % 50000);
    if (file % 50000 == 0) {
      dir.WriteFile(name, "");
    } else {
      ASSERT_EQ(link(dir.Path(source).c_str(), dir.Path(name).c_str()), 0) << name;
    }
  }
  RunOptions options;
  options.args = {"-q", "many/*.txt"};
  options.addressSpaceLimit = 24LL << 20;
  const RunResult result = RunQlmr(dir, options);
  const std::string real = RealPath(dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "qlmr: cannot read " + real + "/many: Cannot allocate memory\n");
  EXPECT_TRUE(result.wordListExists);
}

// Leaves in `dir` the word list good.lst of a run over "alpha", and gives its bytes.
std::string EarlierWordList(const TempDir& dir) {
  dir.WriteFile("earlier.txt", "alpha\n");
  RunOptions options;
  options.args = {"-q", "earlier.txt", "good.lst"};
  EXPECT_EQ(RunQlmr(dir, options).exitStatus, 0);
  std::remove(dir.Path("earlier.txt").c_str());
  return dir.ReadFile("good.lst").value_or("");
}

// A standard descriptor closed when qlmr starts fails where the run needs it: the
// list for standard output, or --stdin, is not written and nothing passes for
// success. The classic line with a closed standard output keeps writing its list.
TEST(FaultMatrixE2e, ClosedStandardDescriptorIsAFailureWhereItIsUsed) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool stdoutClosed;
    bool stdinClosed;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"the list to a closed standard output",
       {"-q", "--plain", "*.txt", "-"},
       true,
       false,
       "qlmr: cannot write standard output: Bad file descriptor\n"},
      {"--stdin from a closed standard input",
       {"-q", "--stdin", "good.lst"},
       false,
       true,
       "qlmr: cannot read standard input: Bad file descriptor\n"},
      {"--stdin from a closed standard input, the list to standard output",
       {"-q", "--stdin", "-"},
       false,
       true,
       "qlmr: cannot read standard input: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string earlier = EarlierWordList(dir);
    dir.WriteFile("a.txt", "alpha\n");
    RunOptions options;
    options.args = c.args;
    options.stdoutMode = c.stdoutClosed ? StdoutMode::kClosed : StdoutMode::kPipe;
    options.stdinClosed = c.stdinClosed;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, c.err);
    // Long options: the Linux command line writes no console text.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(dir.ReadFile("good.lst"), earlier);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.txt", "good.lst"}));
  }
}

// `count` distinct words of six letters, one line each: a table that needs a few
// megabytes.
std::string DistinctWords(int count) {
  std::string text;
  text.reserve(static_cast<size_t>(count) * 7);
  constexpr uint64_t kWords = 26ULL * 26 * 26 * 26 * 26 * 26;
  for (uint64_t k = 0; k < static_cast<uint64_t>(count); ++k) {
    // An odd multiplier prime to 13 visits every six-letter word once, in no order.
    uint64_t code = k * 2654435761ULL % kWords;
    for (int letter = 0; letter < 6; ++letter, code /= 26)
      text += static_cast<char>('a' + code % 26);
    text += '\n';
  }
  return text;
}

// Memory that runs out writes no list: one line says so, the existing list keeps its
// bytes, no temporary file is left and the console says nothing of a full table.
TEST(FaultMatrixLargeE2e, MemoryThatRunsOutWritesNoList) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  TempDir dir;
  const std::string earlier = EarlierWordList(dir);
  dir.WriteFile("big.txt", DistinctWords(600000));
  // A budget past the limit: the table is kept in memory until memory runs out.
  const std::vector<std::vector<std::string>> cases = {
      {"-q", "--max-words=0", "--jobs=1", "--memory=1G", "big.txt", "good.lst"},
      {"-q", "--max-words=0", "--memory=1G", "big.txt", "good.lst"},
      {"-q", "--max-words=0", "--plain", "--memory=1G", "big.txt", "-"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[2] + " " + args.back());
    RunOptions options;
    options.args = args;
    options.addressSpaceLimit = 16LL << 20;
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "qlmr: Cannot allocate memory; the word list was not written\n");
    EXPECT_EQ(result.out.find("Array Full"), std::string::npos) << result.out;
    if (args.back() == "-") {
      EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(dir.ReadFile("good.lst"), earlier);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"big.txt", "good.lst"}));
  }
}

// Under an address-space limit just above what the program needs to be loaded,
// nothing made before main and nothing at its start ends the process by an abort:
// each run ends by exit, with the version or with the one line for memory.
TEST(FaultMatrixE2e, LittleMemoryAtTheStartIsNoAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  TempDir dir;
  RunOptions options;
  options.args = {"--version"};
  // Well below what the program needs, the system cannot even start it; the dynamic
  // loader gives 127 while the libraries do not fit. Find the first limit at which
  // the run completes, then try every 4 KiB around it.
  long long completes = -1;
  for (long long limit = 4LL << 20; limit < (256LL << 20) && completes < 0; limit += 64 << 10) {
    options.addressSpaceLimit = limit;
    if (RunQlmr(dir, options).exitStatus == 0) completes = limit;
  }
  ASSERT_GE(completes, 0);
  for (long long limit = completes - (512 << 10); limit < completes + (512 << 10);
       limit += 4 << 10) {
    options.addressSpaceLimit = limit;
    const RunResult result = RunQlmr(dir, options);
    SCOPED_TRACE(std::to_string(limit / 1024) + " KiB");
    ASSERT_NE(result.exitStatus, -1) << result.err;
    if (result.exitStatus == 0) {
      EXPECT_EQ(result.err, "");
    } else if (result.exitStatus == 2) {
      EXPECT_EQ(result.err, "qlmr: Cannot allocate memory; the word list was not written\n");
    } else {
      EXPECT_EQ(result.exitStatus, 127) << result.err;
    }
  }
}

// A file saved at the output name in the very moment between qlmr's last check and its
// rename (made to happen every time by a shim around rename) is never replaced
// unchecked: a document is kept, the new list removed, exit 2; a word list saved
// there is replaced. Also where the file system cannot exchange two names.
TEST(FaultMatrixE2e, FileSavedRightBeforeTheRenameIsCheckedToo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the shim comes before the sanitizer's own library";
#endif
  struct Case {
    std::string name;
    bool earlierList;  // out.lst holds a word list when the run starts
    bool saveList;     // what is saved is a word list, not a document
    bool noExchange;   // renameat2 fails as on file systems that lack it
  };
  const std::vector<Case> cases = {
      {"a document saved over the list checked", true, false, false},
      {"a document saved where there was nothing", false, false, false},
      {"a word list saved over the list checked", true, true, false},
      {"a document saved over the list checked, no exchange", true, false, true},
      {"a document saved where there was nothing, no exchange", false, false, true},
  };
  const std::string document = "my report\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string earlier = EarlierWordList(dir);
    const std::string saved = c.saveList ? earlier : document;
    if (!c.earlierList) std::remove(dir.Path("good.lst").c_str());
    dir.WriteFile("a.txt", "bravo\n");
    dir.WriteFile("doc.tmp", saved);
    ASSERT_EQ(setenv("LD_PRELOAD", QLMR_RENAME_RACE_SHIM, 1), 0);
    ASSERT_EQ(setenv("QLMR_TEST_SAVE_FROM", dir.Path("doc.tmp").c_str(), 1), 0);
    ASSERT_EQ(setenv("QLMR_TEST_SAVE_TO", dir.Path("good.lst").c_str(), 1), 0);
    if (c.noExchange) {
      ASSERT_EQ(setenv("QLMR_TEST_NO_EXCHANGE", "1", 1), 0);
    }
    RunOptions options;
    options.args = {"-q", "a.txt", "good.lst"};
    options.wordList = "good.lst";
    const RunResult result = RunQlmr(dir, options);
    for (const char* name :
         {"LD_PRELOAD", "QLMR_TEST_SAVE_FROM", "QLMR_TEST_SAVE_TO", "QLMR_TEST_NO_EXCHANGE"}) {
      unsetenv(name);
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.txt", "good.lst"}));
    if (c.saveList) {
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_NE(result.wordList.find("\r\n\r\nbravo\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(result.exitStatus, 2);
      EXPECT_EQ(result.err, "qlmr: " + RealPath(dir.path()) +
                                "/good.lst changed during the run; not replaced\n");
      EXPECT_EQ(dir.ReadFile("good.lst"), document);
    }
  }
}

// Two saves in a row, one before the exchange and one before it is undone: the new
// list is lost to the second one, the first document gets its name back, and the
// second, left under the hidden name, is not removed with it.
TEST(FaultMatrixE2e, SecondSaveDuringTheUndoIsNotRemoved) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the shim comes before the sanitizer's own library";
#endif
  TempDir dir;
  EarlierWordList(dir);
  dir.WriteFile("a.txt", "bravo\n");
  dir.WriteFile("doc.tmp", "my report\n");
  dir.WriteFile("doc2.tmp", "my second report\n");
  ASSERT_EQ(setenv("LD_PRELOAD", QLMR_RENAME_RACE_SHIM, 1), 0);
  ASSERT_EQ(setenv("QLMR_TEST_SAVE_FROM", dir.Path("doc.tmp").c_str(), 1), 0);
  ASSERT_EQ(setenv("QLMR_TEST_SAVE_AGAIN_FROM", dir.Path("doc2.tmp").c_str(), 1), 0);
  ASSERT_EQ(setenv("QLMR_TEST_SAVE_TO", dir.Path("good.lst").c_str(), 1), 0);
  RunOptions options;
  options.args = {"-q", "a.txt", "good.lst"};
  const RunResult result = RunQlmr(dir, options);
  for (const char* name :
       {"LD_PRELOAD", "QLMR_TEST_SAVE_FROM", "QLMR_TEST_SAVE_AGAIN_FROM", "QLMR_TEST_SAVE_TO"}) {
    unsetenv(name);
  }
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(dir.ReadFile("good.lst"), "my report\n");
  const std::vector<std::string> names = dir.List();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].rfind(".good.lst.", 0), 0u);
  EXPECT_EQ(dir.ReadFile(names[0]), "my second report\n");
}

// A directory of the walk that cannot be read gets its failure line and no note that
// nothing matched: it may have held matches.
TEST(FaultMatrixE2e, UnreadableDirectoryGetsNoNoteThatNothingMatched) {
  struct Case {
    std::string name;
    std::string locked;  // made mode 000
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"the mask's directory", "t", {"-q", "--plain", "t/*.txt", "-"}, "{dir}/t"},
      {"the one subdirectory of a recursive walk",
       "t/sub",
       {"-q", "--plain", "--recursive", "t/*.txt", "-"},
       "{dir}/t/sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("t/sub/a.txt", "alpha\n");
    ASSERT_EQ(chmod(dir.Path(c.locked).c_str(), 0), 0);
    RunOptions options;
    options.args = c.args;
    options.dropReadCapabilities = true;
    const RunResult result = RunQlmr(dir, options);
    chmod(dir.Path(c.locked).c_str(), 0755);
    // No input file at all: on the Linux command line no list, exit status 2.
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err,
              "qlmr: cannot read " + InDir(c.err, RealPath(dir.path())) + ": Permission denied\n");
    EXPECT_EQ(result.out, "");
  }
}

// With no descriptor left beyond the standard three and one more, each open that
// fails is reported with its reason; nothing aborts and no file is left half made.
TEST(FaultMatrixE2e, NoFileDescriptorLeft) {
  TempDir dir;
  dir.WriteFile("a.txt", "alpha\n");
  RunOptions options;
  options.args = {"-q", "a.txt", "x.lst"};
  options.openFilesLimit = 4;
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("qlmr: cannot write " + RealPath(dir.path()) +
                            "/x.lst: Too many open files\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(dir.List(), std::vector<std::string>{"a.txt"});
}

// Control bytes in names (a terminal escape, a tab, DEL, a line end) are written as
// "?" wherever a name enters a text: the console's name and Skipping lines, the
// "Now writing" line, the header and standard error. The files themselves keep their
// names.
TEST(FaultMatrixE2e, ControlBytesInNamesAreShownAsQuestionMarks) {
  TempDir dir;
  const std::string real = RealPath(dir.path());
  dir.WriteFile("x\x1b[2Jq.txt", "alpha\n");
  dir.WriteFile("u\tv.txt", "beta\n");
  dir.WriteFile("s\x7f.txt", "gamma\n");
  ASSERT_EQ(chmod(dir.Path("u\tv.txt").c_str(), 0), 0);
  RunOptions options;
  options.args = {"-q", "*.txt^s*", "o\nut.lst"};
  options.wordList = "o\nut.lst";
  options.dropReadCapabilities = true;  // root reads a mode-000 file otherwise
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "qlmr: cannot read " + real + "/u?v.txt: Permission denied\n");
  EXPECT_EQ(result.out, ConsoleStart() + SkipLine("s?.txt") + NameLine("u?v.txt") +
                            NameLine("x?[2Jq.txt") + ConsoleEnd(real + "/o?ut.lst", true));
  EXPECT_EQ(result.wordList, WordListText({.options = {""},
                                           .inputMask = real + "/*.txt",
                                           .excludeMask = real + "/s*",
                                           .outputName = real + "/o?ut.lst",
                                           .words = {"alpha"},
                                           .footer = {6, 1, 5}}));
  chmod(dir.Path("u\tv.txt").c_str(), 0644);
}

// A sparse file of 4 GiB of zeros and two words after them: every count is exact past
// 32 bits. It reads 4 GiB, so it is the one slow case (kept in a suite of its own).
TEST(FaultMatrixLargeE2e, SparseFileOverFourGiB) {
  constexpr int64_t kZeros = int64_t{1} << 32;
  const std::string words = "alpha beta\r\n";
  TempDir dir;
  const int descriptor = open(dir.Path("big.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(ftruncate(descriptor, kZeros), 0);
  ASSERT_EQ(pwrite(descriptor, words.data(), words.size(), kZeros),
            static_cast<ssize_t>(words.size()));
  ASSERT_EQ(close(descriptor), 0);

  RunOptions options;
  options.args = {"-q", "big.bin"};
  const RunResult result = RunQlmr(dir, options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, ConsoleStart() + NameLine("big.bin") + ConsoleEnd("wordlist.lst", true));
  EXPECT_EQ(result.wordList, WordListText({.options = {""},
                                           .inputMask = RealPath(dir.path()) + "/big.bin",
                                           .words = {"alpha", "beta"},
                                           .footer = {kZeros + 12, kZeros + 3, 5}}));
}

}  // namespace
}  // namespace qlmr_e2e
