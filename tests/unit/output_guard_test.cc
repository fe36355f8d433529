// The guard of the output at both ends of a run: checked before anything is written,
// and again right before the finished list replaces its target, so that a file saved
// there while the run was reading is not lost.
#include "output/output_guard.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "common/run_settings.h"
#include "gtest/gtest.h"
#include "output/word_list_writer.h"
#include "run/run_driver.h"
#include "temp_dir.h"

namespace qlmr {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What appears at the output name between the first check and the end of the write:
// a document is kept, with the run's list not written; what may be replaced is.
TEST(OutputGuardTest, TargetIsCheckedAgainBeforeItIsReplaced) {
  const std::string list = "#\r\n#            Wordlist produced by QLMr 1.00\r\n#\r\n";
  struct Case {
    std::string name;
    std::string appears;  // written at the output name during the run
    bool force;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"a document", "my report\n", false, false},
      {"a word list of another run", list, false, true},
      {"an empty file", "", false, true},
      {"a document under --force", "my report\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qlmr_unit::TempDir dir;
    ResetAll();
    settings.outputName = dir.Path("report.doc");
    settings.outputArgument = settings.outputName;
    settings.forceReplace = c.force;
    CheckOutputName();
    ASSERT_FALSE(state.outputRefused);
    std::ofstream(settings.outputName, std::ios::binary) << c.appears;
    const qlmr_unit::Output output = qlmr_unit::Capture([] { WriteWordList(); });
    EXPECT_EQ(state.wordListNotWritten, !c.replaced);
    EXPECT_EQ(output.err, c.replaced ? ""
                                     : "qlmr: " + settings.outputName +
                                           " changed during the run; not replaced\n");
    const std::string now = ReadAll(settings.outputName);
    EXPECT_EQ(now == c.appears, !c.replaced);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.doc"});
  }
}

}  // namespace
}  // namespace qlmr
