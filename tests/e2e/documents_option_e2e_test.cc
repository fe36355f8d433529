// --documents where the document reader is not installed beside qlmr: a usage error,
// whatever the build holds.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

TEST(DocumentsOptionE2e, WithoutTheReaderBesideQlmrTheRunEndsAtOnce) {
  TempDir dir;
  dir.WriteFile("notes.txt", "some words\n");
  const std::string copy = dir.Path("qlmr");
  ASSERT_EQ(std::system(("cp " + std::string(QLMR_BINARY) + " " + copy).c_str()), 0);
  const std::string command = "cd " + dir.path() + " && ./qlmr --documents -q '*.txt' out.lst" +
                              " >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(dir.ReadFile("stdout.txt"), "");
  EXPECT_EQ(dir.ReadFile("stderr.txt"),
            "qlmr: --documents needs qlmr-read, which is not installed beside qlmr\n");
  EXPECT_FALSE(dir.ReadFile("out.lst").has_value());
}

}  // namespace
}  // namespace qlmr_e2e
