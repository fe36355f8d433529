// The file walker: the order of the walk, the names it passes over (excluded names,
// the run's own word list), where a found file is opened, and its notes.
#include "input/file_walker.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture.h"
#include "gtest/gtest.h"
#include "host/host.h"
#include "run/run_driver.h"
#include "run/run_settings.h"
#include "temp_dir.h"

namespace qlmr {
namespace {

using qlmr_unit::Capture;
using qlmr_unit::Output;

class FileWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    settings.outputName = Path("wordlist.lst");
  }

  std::string Path(const std::string& relative) const { return dir_.Path(relative); }
  void Write(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    std::ofstream(Path(relative)) << "words";
  }
  void SetMask(const std::string& mask) {
    settings.inputMask = settings.headerInputMask = Path(mask);
  }

  // The names the walk leaves in `inputName`, one per call until no file is left.
  std::vector<std::string> Walk() {
    std::vector<std::string> found;
    for (NextInputFile(); state.moreFiles; NextInputFile()) found.push_back(state.inputName);
    return found;
  }

  qlmr_unit::TempDir dir_;
};

TEST_F(FileWalkerTest, FoundFilesAreOpenedInTheMasksDirectory) {
  Write("docs/b.txt");
  Write("docs/a.txt");
  Write("docs/notes.md");
  SetMask("docs/*.txt");
  NextInputFile();
  EXPECT_TRUE(state.moreFiles);
  EXPECT_EQ(state.inputName, "a.txt");
  EXPECT_EQ(state.inputPath, Path("docs/a.txt"));
  NextInputFile();
  EXPECT_EQ(state.inputPath, Path("docs/b.txt"));
  NextInputFile();
  EXPECT_FALSE(state.moreFiles);
}

TEST_F(FileWalkerTest, ExcludedNamesArePassedOverInOrder) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) Write(name);
  // Excluded by bare name: the exclusion mask names another directory.
  Write("old/b.txt");
  Write("old/d.txt");
  SetMask("*.txt");
  settings.excludeMask = Path("old/*");
  std::vector<std::string> found;
  const Output output = Capture([&] { found = Walk(); });
  EXPECT_EQ(found, (std::vector<std::string>{"a.txt", "c.txt", "e.txt"}));
  EXPECT_EQ(output.out, "\r\n\r\nSkipping b.txt ...\r\n\r\n\r\nSkipping d.txt ...\r\n");
  EXPECT_EQ(output.err, "");
}

TEST_F(FileWalkerTest, AtMost49NamesAreExcluded) {
  for (int file = 0; file < 52; ++file) Write(std::string("x") + std::to_string(100 + file));
  SetMask("x*");
  settings.excludeMask = Path("x*");
  std::vector<std::string> found;
  Capture([&] { found = Walk(); });
  EXPECT_EQ(exclusionList.exclusionCount, 49);
  EXPECT_EQ(exclusionList.names[48], "x148");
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

TEST_F(FileWalkerTest, NoteOnlyWhenNoFileMatchesAtAll) {
  Write("a.old");
  struct {
    std::string name, mask, excludeMask, err;
  } cases[] = {
      {"no match", "*.txt", "", "qlmr: note: no file matches " + Path("*.txt") + "\n"},
      {"no such directory", "none/*.txt", "",
       "qlmr: note: no file matches " + Path("none/*.txt") + "\n"},
      {"every match excluded", "*.old", Path("*.old"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    SetMask(c.mask);
    settings.excludeMask = c.excludeMask;
    const Output output = Capture([&] { EXPECT_TRUE(Walk().empty()); });
    EXPECT_EQ(output.err, c.err);
    EXPECT_FALSE(state.inputUnreadable);
  }
}

}  // namespace
}  // namespace qlmr
