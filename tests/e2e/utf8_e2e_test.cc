// --utf8 seen from outside: a run over a sample of the generated UTF-8 text in six
// scripts, with -g and -i, gives exactly its list of words and counts.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

std::string ReadSample() {
  std::ifstream file(QLMR_UTF8_SAMPLE, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Utf8E2e, LettersOfEveryScriptInCapitals) {
  const std::string sample = ReadSample();
  ASSERT_EQ(sample.size(), 2751u);
  TempDir dir;
  dir.WriteFile("sample.txt", sample);
  RunOptions options;
  options.args = {"-q", "--utf8", "-g", "-i", "sample.txt"};
  const RunResult result = RunQlmr(dir, options);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  // Letters with their accents, also where the accent is a combining mark (the U and
  // U+0302 of CU\xcc\x82CHOULCENLAIL); the sharp s kept as it is; a final sigma as a
  // capital sigma; each Chinese sentence one word, its punctuation left out, since
  // ideographic spaces end words. No-break spaces end words too, so a number such as
  // "11 000" gives two words too short to keep, not 11000; emoji are left out.
  EXPECT_EQ(
      result.wordList,
      WordListText(
          {.options = {"Ignore case", "Ignore non-alphanumeric", "", "Word limit : none",
                       "UTF-8 words"},
           .inputMask = RealPath(dir.path()) + "/sample.txt",
           .words = {"BOMNASKNEU",
                     "BRASTRONGSALDEU",
                     "CU\xcc\x82"
                     "CHOULCENLAIL",
                     "FILQU\xc3\x8aQU\xc3\x88",
                     "FISCHIENZ\xc3\x9cNSCHIE",
                     "F\xc3\x88RVOLFOUG\xc3\x9bT",
                     "G\xc3\x9bGR\xc3\x8a",
                     "JATGR\xc3\x8aR",
                     "MEUTBUCHREUS",
                     "MUCKN\xc3\x96"
                     "F\xc3\x84\xc3\x9f",
                     "PROT",
                     "SCHICHP\xc3\x84\xc3\x9f",
                     "SEAUSVE\xcc\x80",
                     "STEUSPFUMDURBAUCK",
                     "ZEIR",
                     "\xce\x98\xce\x8c\xce\x9d\xce\xa5\xce\xa1",
                     "\xce\x9b\xce\x95\xce\xa1\xce\x92\xce\x95\xce\xa3\xce\xa0\xce\x8a\xce\x98\xce"
                     "\x97\xce\x9d",
                     "\xce\x9d\xce\x99\xce\x9e\xce\x88\xce\x9d",
                     "\xce\xa1\xce\xa9\xce\x9c\xce\x91\xce\xa3",
                     "\xce\xa7\xce\x99\xce\x92\xce\x8a\xce\x9d",
                     "\xce\xa8\xce\x89\xce\xa3\xce\x97",
                     "\xd0\x91\xd0\x81\xd0\x9c\xd0\x9b\xd0\xa3\xd0\xa0\xd0\xa1\xd0\x90\xd0\x9c",
                     "\xd0\x93\xd0\x98\xd0\x9c\xd0\xa2\xd0\x90",
                     "\xd0\x96\xd0\x81\xd0\xa1\xd0\xa2\xd0\x90\xd0\x9b",
                     "\xd0\xa0\xd0\xad\xd0\x9b\xd0\xa2\xd0\x90\xd0\x9b",
                     "\xd0\xa2\xd0\xae\xd0\x9b\xd0\x92\xd0\xae\xd0\x9c",
                     "\xd0\xa8\xd0\x9e\xd0\xa8\xd0\xab\xd0\x99",
                     "\xe4\xba\x8b\xe5\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c\xe4\xba\x9b\xe7\x9c\x8b\xe5"
                     "\x88\x86\xe4\xba\x8b\xe5\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c\xe4\xba\x9b\xe7\x9c"
                     "\x8b\xe5\x88\x86\xe4\xba\x8b\xe5\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c\xe4\xba\x8b"
                     "\xe5\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c\xe4\xba\x8b\xe5\x8d\x81\xe8\xbf\x9b\xe8"
                     "\xa1\x8c\xe4\xba\x8b\xe5\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c",
                     "\xe4\xba\x8b\xe5\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c\xe7\x82\xb9\xe4\xba\xba\xe5"
                     "\xb0\xb1\xe5\xb9\xb4\xe7\x82\xb9\xe4\xba\xba\xe5\xb0\xb1\xe5\xb9\xb4\xe4\xba"
                     "\x8b\xe5\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c\xe4\xba\x8b\xe5\x8d\x81\xe8\xbf\x9b"
                     "\xe8\xa1\x8c\xe6\x88\x90\xe4\xbb\x8e\xe6\x88\x90\xe4\xbb\x8e\xe4\xba\x8b\xe5"
                     "\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c\xe4\xba\x8b\xe5\x8d\x81\xe8\xbf\x9b\xe8\xa1"
                     "\x8c\xe4\xbc\x9a\xe8\xbf\x99",
                     "\xe4\xbc\x9a\xe8\xbf\x99\xe6\x88\x90\xe4\xbb\x8e\xe4\xba\x8b\xe5\x8d\x81\xe8"
                     "\xbf\x9b\xe8\xa1\x8c\xe7\x82\xb9\xe4\xba\xba\xe5\xb0\xb1\xe5\xb9\xb4\xe4\xba"
                     "\x8b\xe5\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c\xe6\x88\x90\xe4\xbb\x8e\xe4\xba\x9b"
                     "\xe7\x9c\x8b\xe5\x88\x86\xe4\xba\x9b\xe7\x9c\x8b\xe5\x88\x86\xe4\xba\x8b\xe5"
                     "\x8d\x81\xe8\xbf\x9b\xe8\xa1\x8c\xe6\x88\x90\xe4\xbb\x8e\xe4\xba\x8b\xe5\x8d"
                     "\x81\xe8\xbf\x9b\xe8\xa1\x8c"},
           .footer = {2751, 264, 34}}));
}

}  // namespace
}  // namespace qlmr_e2e
