// The long options seen from outside: --help and --version, usage errors that write
// nothing else, long forms that give the bytes of their letters, the header lines of
// the options without a letter, and the refusal's hint to --force.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

// The word list name travels beside the arguments and is not added to them. Tests that compare
// RunResult::wordList and send the list elsewhere than wordlist.lst therefore name the file twice,
// once in the arguments and once here; if the two differ, the comparison looks at the wrong file.
RunOptions Args(const std::vector<std::string>& args,
                const std::string& wordList = "wordlist.lst") {
  RunOptions options;
  options.args = args;
  options.wordList = wordList;
  return options;
}

// HelpAndVersionWriteOnlyTheirText compares this with standard output byte for byte, so a change
// to the help's wording, column spacing or closing line feed has to be made here as well. The
// pieces join into one string, and each brings its own \n.
constexpr char kUsage[] =
    "Usage: qlmr [OPTION]... [MASK[^EXCLUDE] [OUTPUT]]\n"
    "Write the distinct words of the files that MASK matches (default *.*) and\n"
    "EXCLUDE does not, sorted, to the word list OUTPUT (default wordlist.lst).\n"
    "\n"
    "Options with a letter:\n"
    "  -s, --no-sort               do not sort the word list\n"
    "  -m, --min-length=N          keep words of N or more characters (default 4)\n"
    "  -l, --max-length=N          keep words of at most N characters\n"
    "  -t, --truncate=N            cut words into pieces of N characters\n"
    "  -r, --remark=C              begin comment lines with C (default #)\n"
    "  -o, --max-repeats[=N]       let N+1 repeats into a word (N: 1 if not given)\n"
    "  -p, --punctuation[=CHARS]   end words at CHARS (else at comma and full stop)\n"
    "  -g, --alphanumeric          leave out bytes that are not letters or digits\n"
    "  -i, --upper-case            store a-z as A-Z\n"
    "  -n, --no-numbers            leave out the digits 0 to 9\n"
    "  -c, --no-comments           no start time, option list or statistics\n"
    "  -q, --quiet                 no progress line (no progress texts and no bell)\n"
    "  -d, --unique                keep each word only once while reading\n"
    "  -h, -H, -?                  show the fixed help screen\n"
    "\n"
    "Options without a letter:\n"
    "      --output=FILE           write the list to FILE (\"-\": standard output)\n"
    "      --lower-case            store A-Z as a-z (the later of it and -i wins)\n"
    "      --plain                 write the words only, each line ending in LF\n"
    "      --force                 replace OUTPUT even if it is no word list\n"
    "      --max-words=N           keep at most N words (0: no limit, the default)\n"
    "      --recursive             also search the directories below MASK's\n"
    "      --follow                under --recursive, follow links below the top\n"
    "      --exclude=PATTERN       leave out files that PATTERN matches (repeatable)\n"
    "      --exclude-dir=PATTERN   leave out the directories PATTERN matches\n"
    "      --files-from=FILE       read the files named in FILE (\"-\": stdin)\n"
    "      --null                  the names of --files-from end in NUL bytes\n"
    "      --stdin                 read standard input instead of files\n"
    "      --utf8                  read the words as UTF-8 characters\n"
    "      --count                 add a tab and how often the word was met\n"
    "      --documents             read documents: archives, HTML, PDF, office, mail\n"
    "      --jobs=N                scan with N threads (default: CPUs, at most 8)\n"
    "      --verbose               name each file on standard error as it is read\n"
    "      --memory=SIZE           keep the table within SIZE (K, M, G), then use disk\n"
    "      --temporary-directory=DIR write runs to DIR (default: TMPDIR, else /tmp)\n"
    "      --merge                 merge sorted word lists, counts added\n"
    "      --help                  show this help and exit\n"
    "      --version               show the version and exit\n"
    "\n"
    "A letter takes its value directly (-m6); letters may share one argument (-sq).\n"
    "A long option takes a required value after \"=\" or as the next argument, an\n"
    "optional one only after \"=\"; its name may be shortened while it stays unique.\n"
    "Long options act after all letters. \"--\" ends the options. Options in the\n"
    "environment variable QLMR come before those of the command line.\n"
    "\n"
    "Without a long option and with an OUTPUT other than \"-\": 14999 words at most and\n"
    "console texts. Otherwise: no word limit, a progress line on a terminal's stderr.\n"
    "\n"
    "Exit status: 0 when the word list is complete, 1 when it was written but some\n"
    "input was not read, 2 when it was not written or the command line was wrong.\n"
    "\n"
    "See qlmr(1) for the details.\n";

// Each case gives a command line and the whole of the standard output it must produce. Two of them
// also name a.txt, one with an output file, to show that --help and --version win over a run that
// could otherwise have gone ahead.
TEST(LongOptionsE2e, HelpAndVersionWriteOnlyTheirText) {
  // Shortened names must stay unique among the long options: --he fits only --help, while --vers
  // needs its fourth letter because --ver would fit --verbose too.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, kUsage},
      {{"-s", "--he", "a.txt", "out.lst"}, kUsage},
      {{"--version"}, "qlmr 1.00\n"},
      {{"a.txt", "--vers"}, "qlmr 1.00\n"},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(args[0]);
    TempDir dir;
    dir.WriteFile("a.txt", "alpha beta\n");
    const std::vector<std::string> before = dir.List();
    RunOptions options = Args(args);
    // Options from the environment are in force as well, so this shows that a quiet setting does
    // not silence the requested text.
    options.qlmrEnv = "-q";
    const RunResult result = RunQlmr(dir, options);
    EXPECT_EQ(result.out, text);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    // The listing was taken after a.txt was written, so a list created under out.lst or under the
    // default name would show up as a difference.
    EXPECT_EQ(dir.List(), before);
  }
}

TEST(LongOptionsE2e, UsageErrorWritesOnlyTheMessage) {
  // The cases cover an unknown name, an empty name before "=", a bad number given after both file
  // arguments, and one argument too many. In the last, --output takes o.lst as its value and a.txt
  // becomes the mask, which leaves no role for b.txt.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--foo", "a.txt"}, "unrecognized option '--foo'"},
      {{"--=foo", "a.txt"}, "unrecognized option '--=foo'"},
      {{"-s", "a.txt", "out.lst", "--min-length=x"},
       "option '--min-length' needs a number from 0 to 9999"},
      {{"--output", "o.lst", "a.txt", "b.txt"},
       "the output is named by '--output'; unexpected argument 'b.txt'"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    TempDir dir;
    dir.WriteFile("a.txt", "alpha beta\n");
    dir.WriteFile("b.txt", "not a list\n");
    const std::vector<std::string> before = dir.List();
    const RunResult result = RunQlmr(dir, Args(args));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qlmr: " + message + "\nTry 'qlmr --help' for more information.\n");
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(dir.List(), before);
    // The listing shows whether files came or went; this looks at the content. b.txt stands where
    // an output name would normally be, so it is the file a misread command line would overwrite.
    EXPECT_EQ(dir.ReadFile("b.txt"), "not a list\n");
  }
}

// The long forms run exactly as the letters they stand for: the same list, header
// included, and no console text. --force puts the letters on the Linux command line too.
TEST(LongOptionsE2e, LongFormGivesTheLetterFormBytes) {
  // Both command lines of a case must mean the same run, down to the input and output names,
  // because the header records those and the lists are compared whole.
  struct FormCase {
    std::string name;
    std::vector<std::string> letters;
    std::vector<std::string> longForm;
  };
  // The long forms also vary how they are written: a value after "=" or as the next argument, a
  // shortened name (--no-num), options after the file arguments, and the output given by --output
  // instead of by position.
  const std::vector<FormCase> cases = {
      {"lengths and sorting",
       {"-s", "-m3", "-l8", "a.txt", "out.lst"},
       {"--no-sort", "--min-length=3", "--max-length", "8", "a.txt", "out.lst"}},
      {"filters, after the file arguments",
       {"-g", "-n", "-i", "-d", "-q", "-r;", "-p;,", "a.txt", "out.lst"},
       {"a.txt", "out.lst", "--alphanumeric", "--no-num", "--upper-case", "--unique", "--quiet",
        "--remark=;", "--punctuation=;,"}},
      {"repeats and cut",
       {"-o", "-t5", "-c", "a.txt", "out.lst"},
       {"--max-repeats", "--truncate=5", "--no-comments", "--output=out.lst", "a.txt"}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The text has something for each filter to act on: doubled letters for the repeat limit,
    // punctuation and a hyphen, digits, capitals, and words longer than the 5 and 8 characters
    // that the cases cut or limit to.
    dir.WriteFile("a.txt", "Bookkeeper, aardvark;zebra 2024 e-mail balloon.\nfoo bar\n");
    std::vector<std::string> letterArgs = c.letters;
    letterArgs.push_back("--force");
    const RunResult letters = RunQlmr(dir, Args(letterArgs, "out.lst"));
    // Without a first list there is nothing to compare with, so this is an assertion; it leaves
    // the whole test, and the cases after it do not run.
    ASSERT_EQ(letters.exitStatus, 0);
    // The second run writes to the same out.lst, which keeps the output line of the two headers
    // equal. It has no --force of its own, so it must accept the list left by the first run as one
    // it may replace.
    const RunResult longForm = RunQlmr(dir, Args(c.longForm, "out.lst"));
    EXPECT_EQ(longForm.out, "");
    EXPECT_EQ(letters.out, "");
    EXPECT_EQ(longForm.err, "");
    EXPECT_EQ(longForm.exitStatus, 0);
    // letters.wordList was captured before the second run replaced the file, so the two lists are
    // compared although only one is left on disk.
    EXPECT_EQ(longForm.wordList, letters.wordList);
  }
}

// The header lines from the option list to the output name.
std::string OptionsToOutput(const std::string& list) {
  const std::string from = "ACTIVE OPTIONS:\r\n";
  const size_t start = list.find(from);
  // The search for the line end starts at the output line. If that line is missing, the inner find
  // gives npos, the outer one starting there gives npos too, and the check below catches both
  // cases.
  const size_t end = list.find("\r\n", list.find("Output file    : "));
  // Returning the whole list makes the caller's comparison fail with the full text in its message,
  // where an empty result would tell nothing.
  if (start == std::string::npos || end == std::string::npos) return list;
  // The length leaves out the 17 bytes of the heading and keeps the CR LF that ends the output
  // line. With start 100 and end 300 it takes 300 + 2 - 100 - 17 = 185 bytes from 117, up to and
  // including byte 301.
  return list.substr(start + from.size(), end + 2 - start - from.size());
}

TEST(LongOptionsE2e, HeaderRecordsTheOptionsWithoutALetter) {
  // The cases share one directory, so each later run also has to replace the wordlist.lst of the
  // run before it.
  TempDir dir;
  dir.WriteFile("a.txt", "alpha beta\n");
  const std::string real = RealPath(dir.path());
  const std::string lead = "#            ";
  struct HeaderCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each after the remark character and 12 blanks
    std::string err = "";
  };
  // Names are recorded in two ways. A mask or output given by the user appears with its full path,
  // while the defaults *.* and wordlist.lst appear bare. An --exclude pattern without a slash
  // stays as typed (b*), and one with a slash gets the directory in front (sub/d*). --jobs leaves
  // no line, and --max-words=0 reads as "none". Only the --exclude patterns get a note when they
  // match nothing; c* after ^ does not.
  const std::vector<HeaderCase> cases = {
      {"no limit unless --max-words gives one",
       {"--force", "--jobs=2", "a.txt"},
       {"Word limit : none", "Input filemask : " + real + "/a.txt",
        "Output file    : wordlist.lst"}},
      {"only lines of their own",
       {"--utf8", "--max-words=0", "--recursive", "--output=wordlist.lst"},
       {"Recursive", "Word limit : none", "UTF-8 words", "Input filemask : *.*",
        "Output file    : " + real + "/wordlist.lst"}},
      {"after the letter entries; the mask after ^ first",
       {"--max-words=20", "-m3", "--exclude=b*", "a.txt^c*", "--exclude", "sub/d*"},
       {"Minimum length : 3", "Word limit : 20", "Input filemask : " + real + "/a.txt",
        "Exclude mask   : " + real + "/c*", "Exclude mask   : b*",
        "Exclude mask   : " + real + "/sub/d*", "Output file    : wordlist.lst"},
       "qlmr: note: --exclude=b* matched no file\n"
       "qlmr: note: --exclude=sub/d* matched no file\n"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunQlmr(dir, Args(c.args));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, c.err);
    std::vector<std::string> lines;
    for (const std::string& line : c.lines) lines.push_back(lead + line);
    EXPECT_EQ(OptionsToOutput(result.wordList), CrLfLines(lines));
  }
}

TEST(LongOptionsE2e, StandardInputIsTheOneInputFile) {
  // These are 22 bytes with 4 words, 3 of them distinct, the longest having 5 letters; the footer
  // expected below depends on these figures. There is no closing line feed, so the last word must
  // be ended by the end of input.
  const std::string text = "alpha beta\ngamma alpha";
  struct InputCase {
    std::string name;
    bool fromFile;
    std::string output;  // the output argument
  };
  const std::vector<InputCase> cases = {
      {"a pipe into a file", false, "out.lst"},
      {"a file into a file", true, "out.lst"},
      {"a pipe to standard output", false, "-"},
      {"a file to standard output", true, "-"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The files of the directory are no input.
    dir.WriteFile("other.txt", "omega\n");
    // out.lst is named as the word list even when the output is "-", so that wordListExists can
    // show that no such file was made.
    RunOptions options = Args({"--stdin", c.output}, "out.lst");
    // The same bytes arrive once through a pipe and once from a redirected file, and the list
    // expected is the same. The redirected file lies in a subdirectory, away from the top.
    if (c.fromFile) {
      dir.WriteFile("in/text", text);
      options.stdinFile = "in/text";
    } else {
      options.stdinBytes = text;
    }
    const RunResult result = RunQlmr(dir, options);
    const bool toFile = c.output != "-";
    // One expected text serves both destinations, because only the output name in the header
    // depends on where the list goes.
    const std::string list = WordListText(
        {.options = {"Word limit : none", "Standard input"},
         .inputMask = "(standard input)",
         .outputName = toFile ? RealPath(dir.path()) + "/out.lst" : "(standard output)",
         .words = {"alpha", "beta", "gamma"},
         .footer = {.bytes = 22, .totalWords = 4, .longestShown = 5}});
    // A list on standard output goes through MaskTimes before the comparison, since its times
    // change from run to run. With a file as output, standard output must stay empty.
    EXPECT_EQ(MaskTimes(result.out), toFile ? "" : list);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.wordListExists, toFile);
    if (toFile) {
      EXPECT_EQ(result.wordList, list);
    }
  }
}

// The word lines of a word list: between the empty line after the header and the
// empty line before the footer.
std::vector<std::string> WordLines(const std::string& list) {
  // The list must have its header and footer, so the caller may give neither --plain nor -c for
  // this run. Adding 4 steps over both CR LF pairs to the first word.
  const size_t start = list.find("\r\n\r\n") + 4;
  const size_t end = list.find("\r\n\r\n", start);
  std::vector<std::string> lines;
  // `end` is the line end of the last word, not the empty line after it. In
  // "#h\r\n\r\nab\r\ncd\r\n\r\n#f" start is 6 and end is 12: the loop takes "ab" at 6 and "cd" at
  // 10, then moves to 14 and stops.
  for (size_t at = start; at < end;) {
    const size_t lineEnd = list.find("\r\n", at);
    lines.push_back(list.substr(at, lineEnd - at));
    at = lineEnd + 2;
  }
  return lines;
}

TEST(LongOptionsE2e, PlainListIsTheWordLinesWithLineFeeds) {
  TempDir dir;
  // The text mixes CR LF, a lone LF and a last line without an end, so the plain list's line ends
  // cannot simply come from the input. A hex escape runs on over further hex digits: \xa9 may be
  // followed by t or a blank, but a letter from a to f would become part of it.
  dir.WriteFile("a.txt", "Zebra apple zebra\r\nmango apple kiwi\n\xc3\xa9t\xc3\xa9 1234");
  const RunResult list = RunQlmr(dir, Args({"-q", "-m1", "a.txt", "out.lst"}, "out.lst"));
  const RunResult plain =
      RunQlmr(dir, Args({"-q", "-m1", "--plain", "a.txt", "plain.lst"}, "plain.lst"));
  EXPECT_EQ(plain.exitStatus, 0);
  EXPECT_EQ(plain.out, "");
  std::string expected;
  for (const std::string& word : WordLines(list.wordList)) expected += word + "\n";
  // Checking the extracted words as well keeps two equally wrong lists from passing. The order is
  // by byte value: digits, capitals, small letters, then the bytes from 0x80 up. So Zebra and
  // zebra stay apart and the word starting with \xc3 comes last.
  EXPECT_EQ(expected, "1234\nZebra\napple\nkiwi\nmango\nzebra\n\xc3\xa9t\xc3\xa9\n");
  EXPECT_EQ(plain.wordList, expected);
}

// The list on standard output is the file's bytes, with no console text around it.
TEST(LongOptionsE2e, StandardOutputCarriesOnlyTheList) {
  struct OutputCase {
    std::string name;
    std::vector<std::string> args;  // the output is given last, or by --output
  };
  const std::vector<OutputCase> cases = {
      {"-", {"-d", "a.txt", "-"}},
      {"/dev/stdout", {"-d", "a.txt", "/dev/stdout"}},
      {"/dev/fd/1", {"-d", "a.txt", "/dev/fd/1"}},
      {"--output=-", {"--output=-", "-d", "a.txt"}},
      {"--plain", {"--plain", "-d", "a.txt", "-"}},
      {"--stdin", {"--stdin", "-d", "-"}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("a.txt", "gamma alpha beta alpha\n");
    // The same run into a file gives the bytes to expect; --force keeps it on the Linux
    // command line.
    std::vector<std::string> toFile = c.args;
    // With --force in front, the case's own first argument moves to index 1, where the next check
    // looks for it. {"--output=-", "-d", "a.txt"} becomes {"--force", "--output=out.lst", "-d",
    // "a.txt"}, and {"-d", "a.txt", "-"} becomes {"--force", "-d", "a.txt", "out.lst"}.
    toFile.insert(toFile.begin(), "--force");
    if (toFile[1] == "--output=-") {
      toFile[1] = "--output=out.lst";
    } else {
      toFile.back() = "out.lst";
    }
    RunOptions fileOptions = Args(toFile, "out.lst");
    RunOptions pipeOptions = Args(c.args);
    // The case's name decides this, so renaming the case would leave both runs without their
    // input.
    if (c.name == "--stdin") {
      fileOptions.stdinFile = pipeOptions.stdinFile = "a.txt";
    }
    const RunResult file = RunQlmr(dir, fileOptions);
    ASSERT_EQ(file.exitStatus, 0);
    ASSERT_TRUE(dir.ReadFile("out.lst"));
    // The file goes before the listing is taken, so that the second run starts from the same
    // directory as the first and the listing afterwards shows whether it made a file of its own.
    std::remove(dir.Path("out.lst").c_str());
    const std::vector<std::string> before = dir.List();
    const RunResult piped = RunQlmr(dir, pipeOptions);
    // Only the output line of the header differs.
    std::string expected = file.wordList;
    const std::string named = "Output file    : " + RealPath(dir.path()) + "/out.lst";
    // The --plain case has no header and so no output line. Without this check, replace would be
    // called with npos and throw.
    if (expected.find(named) != std::string::npos) {
      expected.replace(expected.find(named), named.size(), "Output file    : (standard output)");
    }
    EXPECT_EQ(MaskTimes(piped.out), expected);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(dir.List(), before);
  }
}

TEST(LongOptionsE2e, ReaderThatStopsEarlyEndsTheRunQuietly) {
  TempDir dir;
  std::string text;
  // The words are all distinct and come to about 389,000 bytes of output, far more than the 64 KiB
  // a Linux pipe holds by default. The program must therefore still be writing when the reader
  // closes after 100 bytes.
  for (int k = 0; k < 40000; ++k) text += "word" + std::to_string(k) + "\n";
  dir.WriteFile("a.txt", text);
  RunOptions options = Args({"--plain", "--max-words=0", "a.txt", "-"});
  options.stdoutMode = StdoutMode::kPipeClosedAfter;
  options.closeAfterBytes = 100;
  const RunResult result = RunQlmr(dir, options);
  // These 18 bytes also show the order by bytes: word10 comes straight after word1, ahead of
  // word2.
  EXPECT_EQ(result.out.substr(0, 18), "word0\nword1\nword10");
  EXPECT_EQ(result.err, "");
  // Ended by SIGPIPE, as other tools are.
  EXPECT_EQ(result.exitStatus, -1);
  // Checked separately, so that a run that hung until the time limit is not taken for one that the
  // signal ended.
  EXPECT_FALSE(result.timedOut);
}

TEST(LongOptionsE2e, SecondRunReplacesPlainListOrForcedFile) {
  // The bracket is left open on purpose; each case's `refusal` closes it, with or without the hint
  // to --force.
  const std::string cannot =
      " exists and is not a word list; not replaced (quote the mask so "
      "that the shell does not expand it";
  struct ReplaceCase {
    std::string name;
    std::string before;  // out.lst before the second run; empty for the first run's list
    std::vector<std::string> second;
    bool replaced;
    std::string refusal;  // the end of the message when refused
  };
  // -q and --quiet ask for the same thing, yet the second is a long option and so moves the run to
  // the Linux command line. That is why two cases that otherwise match end in different messages.
  const std::vector<ReplaceCase> cases = {
      {"a plain list under --plain", "", {"--plain", "b.txt", "out.lst"}, true, ""},
      {"a plain list without a long option", "", {"-q", "b.txt", "out.lst"}, false, ")\n"},
      {"a plain list as a word list",
       "",
       {"--quiet", "b.txt", "out.lst"},
       false,
       ", or give --force)\n"},
      {"a document under --plain",
       "Dear Ann,\nthe notes.\n",
       {"--plain", "b.txt", "out.lst"},
       false,
       ", or give --force)\n"},
      {"a document with --force",
       "Dear Ann,\nthe notes.\n",
       {"--force", "b.txt", "out.lst"},
       true,
       ""},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("a.txt", "alpha beta\n");
    dir.WriteFile("b.txt", "gamma delta\n");
    // An empty `before` stands for a real plain list, made here by the program itself, so the test
    // follows the format it writes today instead of a copy of it.
    if (c.before.empty()) {
      ASSERT_EQ(RunQlmr(dir, Args({"--plain", "a.txt", "out.lst"})).exitStatus, 0);
    } else {
      dir.WriteFile("out.lst", c.before);
    }
    const std::optional<std::string> before = dir.ReadFile("out.lst");
    const RunResult second = RunQlmr(dir, Args(c.second, "out.lst"));
    if (c.replaced) {
      EXPECT_EQ(second.err, "");
      EXPECT_EQ(second.exitStatus, 0);
      // delta occurs only in b.txt, so finding it shows that the second run's list took the place
      // of the old content.
      EXPECT_NE(second.wordList.find("delta"), std::string::npos);
    } else {
      EXPECT_EQ(second.err, "qlmr: " + RealPath(dir.path()) + "/out.lst" + cannot + c.refusal);
      EXPECT_EQ(second.exitStatus, 2);
      // Only the classic command line writes to the console.
      EXPECT_EQ(second.out, c.refusal == ")\n" ? ConsoleStart() : "");
      EXPECT_EQ(dir.ReadFile("out.lst"), before);
    }
  }
}

// Of -i (or --upper-case) and --lower-case the one given last wins; -i counts as given
// before every long option.
TEST(LongOptionsE2e, LowerCaseOrUpperCaseWhicheverComesLast) {
  struct CaseCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> options;  // the header's option lines ("" for -q)
    std::vector<std::string> words;
  };
  // The letter entries stand in the reverse of the order in which they act. In the second case -i
  // acts before -q, so the empty line of -q comes first. In the third --upper-case acts after -q,
  // as long options do, and "Ignore case" comes first. "Lower case" follows the letter entries
  // whichever option wins.
  const std::vector<CaseCase> cases = {
      {"--lower-case",
       {"--lower-case"},
       {"", "Lower case", "Word limit : none"},
       {"hello", "mixed", "world"}},
      {"-i after it still loses",
       {"--lower-case", "-i"},
       {"", "Ignore case", "Lower case", "Word limit : none"},
       {"hello", "mixed", "world"}},
      {"--upper-case after it wins; both are recorded",
       {"--lower", "--upper-case"},
       {"Ignore case", "", "Lower case", "Word limit : none"},
       {"HELLO", "MIXED", "WORLD"}},
  };
  for (const CaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("a.txt", "Hello WORLD mIxEd hello\n");
    std::vector<std::string> args = c.args;
    // No output is named, so the list goes to wordlist.lst, the name Args assumes when it is given
    // none.
    args.insert(args.end(), {"-q", "a.txt"});
    const RunResult result = RunQlmr(dir, Args(args));
    EXPECT_EQ(result.exitStatus, 0);
    // The input has 24 bytes and 4 words. Hello and hello become one word in either case, which
    // leaves the 3 listed, while the total in the footer still counts both.
    EXPECT_EQ(result.wordList,
              WordListText({.options = c.options,
                            .inputMask = RealPath(dir.path()) + "/a.txt",
                            .words = c.words,
                            .footer = {.bytes = 24, .totalWords = 4, .longestShown = 5}}));
  }
}

}  // namespace
}  // namespace qlmr_e2e
