// Runs with several threads against the run with one: on random files of every size
// that matters (around the read block, cut into pieces, a word longer than a piece),
// under each option set and from 2 to 16 jobs, every byte the run writes (console,
// standard error, word list, exit status) must equal that of --jobs=1. Also where the
// table fills exactly at the end of a read block and at the end of a file, and where a
// list is long enough to be made in parts.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"
#include "words/file_scan.h"
#include "words/parallel_scan.h"

namespace qlmr_e2e {
namespace {

constexpr size_t kReadBlock = qlmr::kReadBlockSize;               // one thread's read block
constexpr size_t kPiece = static_cast<size_t>(qlmr::kPieceSize);  // files above it are cut

// Random text: words of 1 to 14 bytes from a small vocabulary (so that -d and --count
// meet repeats), a word of 300 bytes now and then, digits, capitals, punctuation, bytes
// from 128 on (some of them UTF-8 sequences, most not), and every kind of delimiter: blanks, tabs,
// CR LF, runs of them, and other control bytes. A third of the words are met only once, so that a
// word lost or cut at the end of a piece shows in the list.
std::string RandomText(std::mt19937_64& random, size_t size) {
  static const std::string kLetters = "abcdeEFG019.,;-'\x80\xe9\xff\xc3\xa4";
  std::vector<std::string> vocabulary;
  for (int k = 0; k < 400; ++k) {
    std::string word;
    for (size_t n = 1 + random() % 14; n > 0; --n) word += kLetters[random() % kLetters.size()];
    vocabulary.push_back(word);
  }
  static const std::string kDelimiters[] = {" ",  " ",  " ",    "\n",  "\r\n",
                                            "\t", "  ", "\x01", "\x1a"};
  std::string text;
  while (text.size() < size) {
    const uint64_t roll = random() % 1000;
    if (roll < 5) {
      text += std::string(300, 'x');
    } else if (roll < 60) {
      for (size_t n = 1 + random() % 10; n > 0; --n) text += kLetters[random() % kLetters.size()];
    } else if (roll < 400) {
      text += "u" + std::to_string(random() % 100000000);
    } else {
      text += vocabulary[random() % vocabulary.size()];
    }
    text += kDelimiters[random() % std::size(kDelimiters)];
  }
  text.resize(size);
  return text;
}

// Random UTF-8 text: letters of one to three bytes, a combining accent, digits,
// Unicode blanks (no-break space, em space) and now and then a byte that begins no
// valid character, between ASCII blanks and line ends.
std::string RandomUtf8Text(std::mt19937_64& random, size_t size) {
  static const char* const kCharacters[] = {"a",
                                            "B",
                                            "7",
                                            "\xc3\xa9",
                                            "\xc3\x9f",
                                            "\xe2\x82\xac",
                                            "\xe6\x97\xa5",
                                            "\xcc\x81",
                                            "\xc2\xa0",
                                            "\xe2\x80\x83",
                                            "\xff",
                                            "\xe2\x82",
                                            "-",
                                            "\xc3\x89"};
  static const char* const kDelimiters[] = {" ", "\n", "\r\n", "\t", "\xc2\xa0"};
  std::string text;
  while (text.size() < size) {
    for (size_t n = 1 + random() % 9; n > 0; --n) {
      text += kCharacters[random() % std::size(kCharacters)];
    }
    if (random() % 3 == 0) text += "u" + std::to_string(random() % 1000000);
    text += kDelimiters[random() % std::size(kDelimiters)];
  }
  text.resize(size);
  return text;
}

struct InputFile {
  std::string name;
  std::string bytes;
};

// Files of the sizes where a cut could go wrong: empty, tiny, one byte either side of
// the read block, many pieces (over several rounds), a word that runs over a whole
// piece and on to the file's end, and a file whose last byte belongs to a word.
std::vector<InputFile> RandomFiles(uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<InputFile> files = {
      {"a-empty.txt", ""},
      {"b-tiny.txt", RandomText(random, 37)},
      {"c-block-1.txt", RandomText(random, kReadBlock - 1)},
      {"d-block.txt", RandomText(random, kReadBlock)},
      {"e-block+1.txt", RandomText(random, kReadBlock + 1)},
      {"f-pieces.txt", RandomText(random, 16 * kPiece + 12345)},
  };
  std::string longWord = RandomText(random, kPiece - 100);
  longWord += std::string(kPiece + 5000, 'q');
  files.push_back({"g-long-word.txt", longWord});
  std::string ending = RandomText(random, kPiece + 777);
  ending.back() = 'z';
  files.push_back({"h-ends-in-a-word.txt", ending});
  return files;
}

// The run of `args` with --jobs=`jobs` added, in a fresh directory holding `files`.
// The limits of `limits` (address space, open files) are set in qlmr's process.
RunResult RunWithJobs(const std::vector<InputFile>& files, std::vector<std::string> args, int jobs,
                      const RunOptions& limits = {}) {
  TempDir dir;
  for (const InputFile& file : files) dir.WriteFile("in/" + file.name, file.bytes);
  args.insert(args.begin(), "--jobs=" + std::to_string(jobs));
  RunOptions options;
  options.addressSpaceLimit = limits.addressSpaceLimit;
  options.openFilesLimit = limits.openFilesLimit;
  options.timeoutSeconds = limits.timeoutSeconds;
  options.args = args;
  options.workDir = "in";
  options.wordList = "../out.lst";
  RunResult result = RunQlmr(dir, options);
  // A list on standard output has its clock times there.
  result.out = MaskTimes(result.out);
  // The directory's name differs from run to run.
  for (std::string* text : {&result.out, &result.err, &result.wordList}) {
    for (size_t at; (at = text->find(dir.path())) != std::string::npos;) {
      text->replace(at, dir.path().size(), "{dir}");
    }
  }
  return result;
}

// Word lists of megabytes: a failure shows where they part, not both whole.
void ExpectSameBytes(const std::string& many, const std::string& one, const char* what) {
  if (many == one) return;
  size_t at = 0;
  while (at < many.size() && at < one.size() && many[at] == one[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  ADD_FAILURE() << what << " differ from byte " << at << " on (sizes " << many.size() << " and "
                << one.size()
                << "):\n  with several jobs: " << testing::PrintToString(many.substr(from, 80))
                << "\n  with one job:      " << testing::PrintToString(one.substr(from, 80));
}

// The run with one job, after each run with `jobCounts` jobs has been checked against it.
RunResult ExpectSameAsOneJob(const std::vector<InputFile>& files,
                             const std::vector<std::string>& args,
                             const std::vector<int>& jobCounts, const RunOptions& limits = {}) {
  const RunResult one = RunWithJobs(files, args, 1, limits);
  for (int jobs : jobCounts) {
    SCOPED_TRACE("--jobs=" + std::to_string(jobs));
    const RunResult many = RunWithJobs(files, args, jobs, limits);
    EXPECT_EQ(many.exitStatus, one.exitStatus);
    ExpectSameBytes(many.out, one.out, "standard output");
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(many.wordListExists, one.wordListExists);
    ExpectSameBytes(many.wordList, one.wordList, "word lists");
  }
  return one;
}

TEST(ParallelE2e, EveryByteAsWithOneJob) {
  const std::vector<InputFile> files = RandomFiles(17);
  const struct {
    const char* name;
    std::vector<std::string> args;
  } kCases[] = {
      {.name = "quiet", .args = {"-q", "*", "../out.lst"}},
      {.name = "unique", .args = {"-q", "-d", "*", "../out.lst"}},
      {.name = "filters", .args = {"-q", "-d", "-i", "-g", "-m2", "*", "../out.lst"}},
      {.name = "cut", .args = {"-q", "-n", "-t7", "-p", "-l5", "*", "../out.lst"}},
      {.name = "lower case, no footer",
       .args = {"-q", "-c", "-r;", "--lower-case", "*", "../out.lst"}},
      {.name = "counts", .args = {"-q", "--count", "-m1", "*", "../out.lst"}},
      {.name = "no limit, plain", .args = {"-q", "--max-words=0", "--plain", "*", "../out.lst"}},
      {.name = "UTF-8 words",
       .args = {"-q", "--utf8", "-i", "-g", "-t9", "-m2", "*", "../out.lst"}},
      {.name = "unsorted", .args = {"-q", "-s", "-d", "*", "../out.lst"}},
      {.name = "repeats", .args = {"-q", "-o", "-d", "*", "../out.lst"}},
      {.name = "progress texts", .args = {"-d", "*", "../out.lst"}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    ExpectSameAsOneJob(files, row.args, {2, 3, 8, 16});
  }
}

TEST(ParallelE2e, Utf8WordsAsWithOneJob) {
  std::mt19937_64 random(67);
  const std::vector<InputFile> files = {
      {"a.txt", RandomUtf8Text(random, kReadBlock + 3)},
      {"b.txt", RandomUtf8Text(random, 2 * kPiece + 4321)},
      {"c.txt", RandomUtf8Text(random, 999)},
  };
  const std::vector<std::vector<std::string>> kArgs = {
      {"-q", "--utf8", "--max-words=0", "*", "../out.lst"},
      {"-q", "--utf8", "-d", "-g", "-i", "-t5", "--max-words=0", "*", "../out.lst"},
      {"-q", "--utf8", "--count", "--lower-case", "-n", "-m2", "*", "../out.lst"},
  };
  for (const std::vector<std::string>& args : kArgs) {
    SCOPED_TRACE(args[2]);
    ExpectSameAsOneJob(files, args, {2, 7});
  }
}

TEST(ParallelE2e, ListOnStandardOutputAsWithOneJob) {
  // No console text at all, so progress texts are no reason for one thread.
  ExpectSameAsOneJob(RandomFiles(29), {"-d", "--count", "*", "-"}, {4, 13});
}

TEST(ParallelE2e, CountsAsWithOneJobWhenTheVocabularyOutgrowsTheThreadsCounts) {
  // While the words found so far are few, each thread counts those it finds again in
  // counts of its own; once they are many (here after the second round, some 5 MiB in),
  // each thread's table counts every word of its round instead. Words met in the
  // rounds before the change and again after it must be counted in both ways.
  std::mt19937_64 random(83);
  std::vector<std::string> common;
  for (int k = 0; k < 300; ++k) common.push_back("c" + std::to_string(random() % 100000));
  const auto commonText = [&](size_t size) {
    std::string text;
    while (text.size() < size) text += common[random() % common.size()] + "\n";
    return text;
  };
  std::string many;  // 60,000 distinct words, each met once here
  for (int n = 0; n < 60000; ++n) many += "v" + std::to_string(100000 + n) + " ";
  const std::string text =
      commonText(1536 << 10) + many + commonText(3 << 20) + many + commonText(8 << 20);
  ExpectSameAsOneJob({{"a.txt", text}}, {"-q", "--count", "--max-words=0", "*", "../out.lst"},
                     {2, 5});
}

TEST(ParallelE2e, ListsOfManyPartsAsWithOneJob) {
  // A list of many words is made in parts by several threads: lines must neither be
  // lost nor repeated where one part ends and the next begins, and under -s a word
  // equal to the last one of the part before must still collapse.
  std::mt19937_64 random(97);
  std::set<std::string> distinct;
  std::string text;
  std::string inOrder;  // the words as met, a word equal to the one before only once
  std::string last;
  for (int n = 0; n < 400000; ++n) {
    const std::string word = "w" + std::to_string(100000 + random() % 150000);
    distinct.insert(word);
    text += word + (random() % 4 == 0 ? " " + word + "\n" : "\n");
    if (word != last) inOrder += word + "\n";
    last = word;
  }
  std::string sorted;
  for (const std::string& word : distinct) sorted += word + "\n";
  const std::vector<InputFile> files = {{"a.txt", text}};
  const struct {
    std::vector<std::string> args;
    const std::string* expected;  // the list, where the test knows it
  } kCases[] = {
      {{"-q", "-d", "--max-words=0", "--plain", "*", "../out.lst"}, &sorted},
      {{"-q", "--count", "--max-words=0", "*", "../out.lst"}, nullptr},
      {{"-q", "-s", "-d", "--max-words=0", "*", "../out.lst"}, nullptr},
      {{"-q", "-s", "--max-words=0", "--plain", "*", "../out.lst"}, &inOrder},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.args[1] + " " + row.args[2]);
    const RunResult one = ExpectSameAsOneJob(files, row.args, {3, 8});
    if (row.expected != nullptr) {
      ExpectSameBytes(one.wordList, *row.expected, "the list against the words");
    }
  }
}

TEST(ParallelE2e, ReadsThatGoWrongInsideAFileAsWithOneJob) {
  // A file cut into pieces that ends early (another program cut it short after it was
  // opened) or cannot be read past a point: the threads find out in a piece of their
  // own, and the run must still be that of one thread. The reads go wrong through a
  // library loaded into qlmr (shim/read_faults.cc).
  std::mt19937_64 random(97);
  // A point before a piece's end shows when a thread looks for where the next piece
  // starts; one inside the last piece, as that piece is read.
  const struct {
    const char* name;
    const char* file;
    const char* setting;
    size_t at;
  } kCases[] = {
      {.name = "shrinks",
       .file = "shrinks.txt",
       .setting = "QLMR_TEST_SHRINK_AT",
       .at = 2 * kPiece + 12345},
      {.name = "shrinks in the last piece",
       .file = "shrinks.txt",
       .setting = "QLMR_TEST_SHRINK_AT",
       .at = 4 * kPiece + 50000},
      {.name = "fails",
       .file = "fails.txt",
       .setting = "QLMR_TEST_FAIL_AT",
       .at = 2 * kPiece + 12345},
      {.name = "fails in the last piece",
       .file = "fails.txt",
       .setting = "QLMR_TEST_FAIL_AT",
       .at = 4 * kPiece + 50000},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // The word past the point where the reads go wrong shows whether they did.
    const std::vector<InputFile> files = {
        {row.file, RandomText(random, 4 * kPiece + 99999) + " zzpastthepoint\n"},
        {"later.txt", RandomText(random, 999)}};
    ASSERT_EQ(setenv("LD_PRELOAD", QLMR_READ_FAULTS_SHIM, 1), 0);
    // GCC's sanitizer runtimes want to come first: the library may come before them.
    ASSERT_EQ(setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1), 0);
    ASSERT_EQ(setenv(row.setting, std::to_string(row.at).c_str(), 1), 0);
    const RunResult one =
        ExpectSameAsOneJob(files, {"-q", "-d", "--max-words=0", "*", "../out.lst"}, {2, 8});
    unsetenv(row.setting);
    unsetenv("ASAN_OPTIONS");
    unsetenv("LD_PRELOAD");
    EXPECT_EQ(one.wordList.find("zzpastthepoint"), std::string::npos);
    EXPECT_NE(one.wordList.find("u"), std::string::npos);
  }
}

TEST(ParallelE2e, ManyFilesInATreeAsWithOneJob) {
  // More files than the walk keeps open at once, in folders, some passed over.
  std::mt19937_64 random(53);
  std::vector<InputFile> files;
  for (int k = 0; k < 700; ++k) {
    const std::string folder = k % 3 == 0 ? "" : "sub" + std::to_string(k % 4) + "/";
    files.push_back({folder + "f" + std::to_string(k) + (k % 7 == 0 ? ".old" : ".txt"),
                     RandomText(random, random() % 3000)});
  }
  const RunResult one = ExpectSameAsOneJob(
      files, {"-q", "-d", "--max-words=0", "--recursive", "--exclude=*.old", "*", "../out.lst"},
      {3, 8});
  EXPECT_EQ(one.exitStatus, 0);
  EXPECT_EQ(one.out, "");
}

TEST(ParallelE2e, ThreadsThatCannotStartLeaveOneThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers cannot start under an address-space limit";
#endif
  std::mt19937_64 random(71);
  const std::vector<InputFile> files = {{"a.txt", RandomText(random, kPiece + 999)},
                                        {"b.txt", RandomText(random, 5000)}};
  TempDir dir;
  for (const InputFile& file : files) dir.WriteFile(file.name, file.bytes);
  RunOptions options;
  options.args = {"--jobs=1", "-q", "-d", "--max-words=0", "*.txt"};
  // The least address space, in steps of 1 MiB, in which one thread does the run: a
  // thread's stack (8 MiB) cannot be had then.
  RunResult one;
  for (long long mib = 4; mib <= 256 && one.exitStatus != 0; ++mib) {
    options.addressSpaceLimit = mib << 20;
    one = RunQlmr(dir, options);
  }
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  options.args[0] = "--jobs=8";
  const RunResult many = RunQlmr(dir, options);
  EXPECT_EQ(many.exitStatus, 0);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(many.err, "");
  ExpectSameBytes(many.wordList, one.wordList, "word lists");
}

TEST(ParallelE2e, UnreadableFileAsWithOneJob) {
  std::vector<InputFile> files = RandomFiles(41);
  files.resize(5);
  TempDir dir;
  for (const InputFile& file : files) dir.WriteFile("in/" + file.name, file.bytes);
  // Its message stands between its name line and the next one.
  ASSERT_EQ(chmod(dir.Path("in/c-block-1.txt").c_str(), 0), 0);
  RunOptions options;
  options.workDir = "in";
  options.wordList = "../out.lst";
  options.dropReadCapabilities = true;
  options.args = {"--jobs=1", "-q", "-d", "*^b*", "../out.lst"};
  const RunResult one = RunQlmr(dir, options);
  EXPECT_NE(one.err.find("cannot read"), std::string::npos);
  options.args[0] = "--jobs=6";
  const RunResult many = RunQlmr(dir, options);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(many.err, one.err);
  EXPECT_EQ(many.wordList, one.wordList);
  EXPECT_EQ(many.exitStatus, one.exitStatus);
}

// "w00001 w00002 ..." words, each with the blank after it, up to `count`.
std::string DistinctWords(int first, int count) {
  std::string text;
  for (int n = first; n < first + count; ++n) {
    std::string word = std::to_string(n);
    text += "w" + std::string(5 - word.size(), '0') + word + " ";
  }
  return text;
}

TEST(ParallelE2e, ThreadsThatGiveUpLeaveAFreshRunToOneThread) {
  // 24,000 words for a table of 14,999: the threads see the table fill and give up,
  // and one thread then walks the tree and scans it from its start, as if no thread
  // had tried. A walk carried on from where the threads left it would find no file.
  const std::vector<InputFile> files = {{"tree/a.txt", DistinctWords(0, 12000)},
                                        {"tree/sub/b.txt", DistinctWords(12000, 12000)}};
  const RunResult one = ExpectSameAsOneJob(
      files, {"-q", "--recursive", "--max-words=14999", "tree/*.txt", "../out.lst"}, {4});
  EXPECT_EQ(one.exitStatus, 1);
  EXPECT_NE(one.wordList.find("w14998"), std::string::npos);
  EXPECT_NE(one.err.find("word table full (14999 words); sub/b.txt"), std::string::npos) << one.err;
}

TEST(ParallelE2e, TableFillingAtBlockAndFileEdgesAsWithOneJob) {
  // 100 distinct words of 7 bytes with their blank: the 100th word's blank is the
  // last byte of a.txt's first read block, after filler words that -d does not store.
  const std::string words = DistinctWords(0, 99);
  const std::string filler(kReadBlock - words.size() - 7, ' ');
  const std::string blockEdge = words + filler + "w00099 " + DistinctWords(100, 50);
  // a.txt's last word, without a blank after it, is the 100th.
  const std::string fileEdge = DistinctWords(0, 99) + "w00099";
  const std::vector<InputFile> more = {{"b.txt", DistinctWords(200, 10)}};
  const struct {
    const char* name;
    std::string first;
    std::vector<std::string> args;
    const char* fullAt;  // the file whose scan the full table stopped
  } kCases[] = {
      {.name = "block edge, full",
       .first = blockEdge,
       .args = {"-q", "-d", "--max-words=100"},
       .fullAt = "a.txt"},
      {.name = "block edge, room",
       .first = blockEdge,
       .args = {"-q", "-d", "--max-words=151"},
       .fullAt = "b.txt"},
      {.name = "block edge, -d off",
       .first = blockEdge,
       .args = {"-q", "--max-words=100"},
       .fullAt = "a.txt"},
      {.name = "file edge, full",
       .first = fileEdge,
       .args = {"-q", "-d", "--max-words=100"},
       .fullAt = "a.txt"},
      {.name = "file edge, room",
       .first = fileEdge,
       .args = {"-q", "-d", "--max-words=101"},
       .fullAt = "b.txt"},
      {.name = "file edge, -d off",
       .first = fileEdge,
       .args = {"-q", "--max-words=100"},
       .fullAt = "a.txt"},
      {.name = "not full",
       .first = fileEdge,
       .args = {"-q", "-d", "--max-words=111"},
       .fullAt = nullptr},
      {.name = "a table of the classic size",
       .first = DistinctWords(0, 15000),
       .args = {"-q", "--max-words=14999"},
       .fullAt = "a.txt"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    std::vector<InputFile> files = {{"a.txt", row.first}};
    files.insert(files.end(), more.begin(), more.end());
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"*", "../out.lst"});
    const RunResult one = ExpectSameAsOneJob(files, args, {2, 8});
    // The case is what it says it is.
    const std::string full = "table full";
    if (row.fullAt == nullptr) {
      EXPECT_EQ(one.err.find(full), std::string::npos);
    } else {
      EXPECT_NE(one.err.find(std::string("; ") + row.fullAt + " and later"), std::string::npos)
          << one.err;
    }
  }
}

TEST(ParallelE2e, EveryByteAsWithOneJobUnderLimits) {
  // Threads hold many files open at once and need memory of their own: where that
  // meets the process's limits, the attempt must give up and leave the run to one
  // thread, which starts afresh, never report files as unreadable or run out of memory
  // where one thread does not. Every limit here lets one thread do the whole run.
  std::vector<InputFile> smallFiles;
  for (int k = 0; k < 600; ++k) {
    smallFiles.push_back({"f" + std::to_string(1000 + k) + ".txt",
                          "word" + std::to_string(10000 + k) + " common text\n"});
  }
  // 300,000 distinct words: more than memory holds under the tighter limits, so that
  // the table goes to disk in runs there.
  const std::vector<InputFile> manyWords = {
      {"words.txt", DistinctWords(0, 99999) + DistinctWords(0, 99999) + "\n"}};
  std::string distinct;
  for (int n = 0; n < 300000; ++n) distinct += "v" + std::to_string(1000000 + n) + " ";
  const std::vector<InputFile> vocabulary = {{"words.txt", distinct + "\n"}};
  const bool sanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
      true;
#else
      false;
#endif
  const struct {
    const char* name;
    const std::vector<InputFile>* files;
    std::vector<std::string> args;
    int openFiles;           // RLIMIT_NOFILE, or -1
    long long addressSpace;  // RLIMIT_AS in MiB, or -1
  } kCases[] = {
      {"600 files, 32 descriptors", &smallFiles, {"-q", "*.txt", "../out.lst"}, 32, -1},
      {"600 files, 64 descriptors, -d", &smallFiles, {"-q", "-d", "*.txt", "../out.lst"}, 64, -1},
      {"600 files, 300 descriptors", &smallFiles, {"-q", "--count", "*", "../out.lst"}, 300, -1},
      {"300,000 words, 24 MiB", &vocabulary, {"-q", "--max-words=0", "*", "../out.lst"}, -1, 24},
      {"300,000 words, 32 MiB, -d", &vocabulary, {"-q", "-d", "--max-words=0", "*", "-"}, -1, 32},
      {"300,000 words, 48 MiB, --count",
       &vocabulary,
       {"-q", "--count", "--max-words=0", "*", "../out.lst"},
       -1,
       48},
      {"repeated words, 24 MiB, 64 descriptors",
       &manyWords,
       {"-q", "--max-words=0", "*", "../out.lst"},
       64,
       24},
      {"600 files, 24 MiB", &smallFiles, {"-q", "-d", "*.txt", "../out.lst"}, -1, 24},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // The sanitizers cannot start under an address-space limit.
    if (sanitized && row.addressSpace >= 0) continue;
    RunOptions limits;
    limits.openFilesLimit = row.openFiles;
    limits.addressSpaceLimit = row.addressSpace < 0 ? -1 : row.addressSpace << 20;
    const RunResult one = ExpectSameAsOneJob(*row.files, row.args, {2, 3, 8, 64}, limits);
    EXPECT_NE(one.exitStatus, 2) << one.err;
    EXPECT_EQ(one.err, "");
  }
}

TEST(ParallelE2e, WalkOutOfDescriptorsGivesTheAttemptUp) {
  // A tree deeper than the descriptors allow: the walk cannot open its deepest
  // directories, says so and goes on to c/. Threads that met the same failure must
  // leave the whole walk to one thread, which reads c/last.txt too.
  std::string deep = "tree/a";
  for (int level = 0; level < 40; ++level) deep += "/d";
  const std::vector<InputFile> files = {{deep + "/deep.txt", "deepest\n"},
                                        {"tree/b/b.txt", "middle\n"},
                                        {"tree/c/last.txt", "lastfile\n"}};
  RunOptions limits;
  limits.openFilesLimit = 32;
  const RunResult one = ExpectSameAsOneJob(
      files, {"-q", "--plain", "--recursive", "tree/*.txt", "-"}, {2, 4}, limits);
  EXPECT_EQ(one.out, "lastfile\nmiddle\n");
  EXPECT_NE(one.err.find(": Too many open files\n"), std::string::npos) << one.err;
}

// A fault of the threads, made by a library loaded into qlmr (shim/thread_faults.cc).
struct ThreadFault {
  const char* name;
  const char* setting;  // QLMR_TEST_THREADS_START or QLMR_TEST_THREAD_NEWS
  int value;
  std::vector<std::string> args;
};

// Each fault's run with 8 jobs against the run with one under the same fault.
void ExpectSameAsOneJobUnder(const std::vector<InputFile>& files,
                             const std::vector<ThreadFault>& faults) {
  // A run that waits for a thread that never came is cut short.
  RunOptions limits;
  limits.timeoutSeconds = 30;
  for (const ThreadFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    ASSERT_EQ(setenv("LD_PRELOAD", QLMR_THREAD_FAULTS_SHIM, 1), 0);
    // GCC's sanitizer runtimes want to come first: the library may come before them.
    ASSERT_EQ(setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1), 0);
    ASSERT_EQ(setenv(fault.setting, std::to_string(fault.value).c_str(), 1), 0);
    const RunResult one = ExpectSameAsOneJob(files, fault.args, {8}, limits);
    unsetenv(fault.setting);
    unsetenv("ASAN_OPTIONS");
    unsetenv("LD_PRELOAD");
    EXPECT_EQ(one.exitStatus, 0) << one.err;
    // Enough words for a list in three parts, which the writer's helpers make.
    EXPECT_GT(std::count(one.wordList.begin(), one.wordList.end(), '\n'), 70000);
  }
}

// Files with some 90,000 different words, cut into pieces.
std::vector<InputFile> ManyWordFiles() {
  std::mt19937_64 random(101);
  return {{"a.txt", RandomText(random, 8 * kPiece + 999)}, {"b.txt", RandomText(random, 999)}};
}

TEST(ParallelE2e, ThreadsThatCannotStartAsWithOneJob) {
  // Once some threads have started, no more can. The scan's threads that started stop,
  // and one thread does the scan from its start; a list in parts that no helper thread
  // can make is made by the writing thread, and one that a few helpers could start for
  // is made by those. -o scans in one thread and writes with the helpers.
  const std::vector<std::string> scan = {"-q", "-d", "--max-words=0", "*", "../out.lst"};
  const std::vector<std::string> oneThreadScan = {"-q", "-o",        "--count", "--max-words=0",
                                                  "*",  "../out.lst"};
  ExpectSameAsOneJobUnder(
      ManyWordFiles(),
      {
          {"no thread", "QLMR_TEST_THREADS_START", 0, scan},
          {"three of the scan's eight", "QLMR_TEST_THREADS_START", 3, scan},
          {"the scan's, no helper", "QLMR_TEST_THREADS_START", 8, scan},
          {"two helpers of three", "QLMR_TEST_THREADS_START", 10, scan},
          {"one-thread scan, no helper", "QLMR_TEST_THREADS_START", 0, oneThreadScan},
          {"one-thread scan, one helper", "QLMR_TEST_THREADS_START", 1, oneThreadScan},
      });
}

TEST(ParallelE2e, MemoryThatRunsOutInTheThreadsAsWithOneJob) {
  // Memory runs out in every thread but the first, at once or after a while. The
  // scan's threads give the attempt up, and one thread does the scan from its start;
  // a part of the list that a helper had no memory for is made by the writing thread.
  const std::vector<std::string> scan = {"-q", "--count", "--max-words=0", "*", "../out.lst"};
  const std::vector<std::string> oneThreadScan = {"-q", "-o",        "-d", "--max-words=0",
                                                  "*",  "../out.lst"};
  ExpectSameAsOneJobUnder(
      ManyWordFiles(),
      {
          {"at once", "QLMR_TEST_THREAD_NEWS", 0, scan},
          {"after a while", "QLMR_TEST_THREAD_NEWS", 40, scan},
          {"one-thread scan, in the helpers", "QLMR_TEST_THREAD_NEWS", 0, oneThreadScan},
          {"one-thread scan, a part made", "QLMR_TEST_THREAD_NEWS", 1, oneThreadScan},
      });
}

}  // namespace
}  // namespace qlmr_e2e
