// The texts of the progress line and its summary.
#include "run/progress_line.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace qlmr {
namespace {

// Both functions are compared on their whole text, so the separator, the space before a unit and
// the rounding are all held fixed.
TEST(ProgressLine, NumbersAndSizesAsPeopleReadThem) {
  // 999 and 1000 stand on either side of the first comma, and the minus sign takes no part in the
  // grouping.
  const std::vector<std::pair<int64_t, std::string>> grouped = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1180129, "1,180,129"}, {-12345, "-12,345"}};
  for (const auto& [number, text] : grouped) EXPECT_EQ(GroupedNumber(number), text);
  // Units step by 1000. 999600000 bytes are 999.6 MB, which would round to 1000 MB, so the size
  // moves up to 1.0 GB.
  const std::vector<std::pair<int64_t, std::string>> sizes = {{0, "0 B"},
                                                              {999, "999 B"},
                                                              {1000, "1.0 kB"},
                                                              {56123456, "56.1 MB"},
                                                              {216000000, "216 MB"},
                                                              {999600000, "1.0 GB"}};
  for (const auto& [bytes, text] : sizes) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(ByteSize(bytes), text);
  }
}

TEST(ProgressLine, FiguresOfTheScan) {
  struct Case {
    std::string name;
    // A `found` of 0 leaves out the percentage, and a `nanoseconds` of 0 the rate.
    int64_t files, read, found, words, nanoseconds;
    std::string text;
  };
  // 108 MB in half a second gives 216 MB/s. 300 bytes of 200 would be 150% and is held at 100%.
  const std::vector<Case> cases = {
      {"a walk's share", 8012, 108000000, 216000000, 1180129, 500000000,
       "qlmr: 8,012 files, 108 MB (50%), 1,180,129 words, 216 MB/s"},
      {"standard input has no whole", 1, 11, 0, 1, 1000000000,
       "qlmr: 1 file, 11 B, 1 word, 11 B/s"},
      {"more read than found: a file grew", 2, 300, 200, 0, 0,
       "qlmr: 2 files, 300 B (100%), 0 words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgressText(c.files, c.read, c.found, c.words, c.nanoseconds), c.text);
  }
}

}  // namespace
}  // namespace qlmr
