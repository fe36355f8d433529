// The two records every phase of a run reads and writes: the settings the command
// line can change, and the run's state and statistics.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qlmr {

// The version that the banner, the help screen and the word-list header all show.
inline constexpr std::string_view kVersion = "1.00";

// The line that names the program and its version at the top of the console and of
// the help screen. A constant, not a string built at start: nothing made before main
// may need memory, which a limit can deny where nothing can report it.
inline constexpr std::string_view kBanner = "QLMr 1.00 - Quillmare word list builder";
static_assert(kBanner.substr(5, kVersion.size()) == kVersion);

// How many words the table holds when no --max-words is given.
inline constexpr int64_t kDefaultMaxWords = 14999;

// Start values that --help shows as well, so that it cannot drift from them.
// The shortest word kept when no -m is given.
inline constexpr int64_t kDefaultMinLength = 4;
// The remark character when no -r is given.
inline constexpr char kDefaultRemarkChar = '#';
// The input mask and the output name when the command line gives none.
inline constexpr std::string_view kDefaultInputMask = "*.*";
inline constexpr std::string_view kDefaultOutputName = "wordlist.lst";
// Without --jobs the scan uses the processors the process may run on, this many at most.
inline constexpr int kDefaultJobsLimit = 8;

// A yes/no membership for each of the 256 byte values.
using CharSet = std::array<bool, 256>;

// Whether the byte `c` is a member of `set`; a char above 127 counts as its byte value.
inline bool InSet(const CharSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

// "0" to "9".
extern const CharSet DigitSet;
// Every printable ASCII character that is neither letter nor digit, 127, and 128 to
// 254. Byte 255 is not a member, nor are the bytes 0 to 32.
extern const CharSet NonAlphanumericSet;
// Comma and full stop: the start value of `punctuation`.
extern const CharSet PunctuationSet;

// `minLength`, `lengthLimit`, `maxRepeats` and the scanner's `lengthPlusOne` hold a
// number plus one, as the option readers store it: "-m5" stores 6. These two are the
// one place that converts between the number given and the number stored.
constexpr int64_t StoredPlusOne(int64_t given) { return given + 1; }
constexpr int64_t GivenFromPlusOne(int64_t stored) { return stored - 1; }

// A mask of files (or, for --exclude-dir, of directories) in its two forms.
struct Mask {
  std::string given;  // as typed, its empty parts filled: what is opened, so that ".."
                      // and links mean what they mean to the system
  std::string full;   // as a full path: what the header and the messages show
};

// How letters are stored: as given, a-z as A-Z ("-i", "--upper-case"), or A-Z as a-z
// ("--lower-case"). Of the two options the one given last wins; the parser decides.
enum class CaseMapping : uint8_t { kAsGiven, kUpper, kLower };

// Hour, minute and second of a clock reading; hundredths are not kept.
struct TimeOfDay {
  int16_t hour;
  int16_t minute;
  int16_t second;
};

// Everything the command line can change. The driver gives the start values, the
// parser changes them, and after parsing no phase changes them.
// `minLength`, `lengthLimit` and `maxRepeats` hold the number given plus one.
struct RunSettings {
  bool sortOutput;             // sort before writing; "-s" clears it (writer)
  int16_t minLength;           // shortest word plus one; "-mX" stores X+1 (scanner)
  int16_t lengthLimit;         // "-lX"/"-tX" store X+1, the last applied wins (scanner)
  bool useMaxLength;           // "-l": drop words longer than the limit (scanner)
  bool truncateWords;          // "-t": cut words at the limit (scanner)
  char remarkChar;             // first byte of each comment line; "-rX" (header/footer)
  int16_t maxRepeats;          // repeat limit plus one; "-oX" stores X+1 (scanner)
  bool limitRepeats;           // "-o": the repeat limit applies (scanner)
  CharSet punctuation;         // bytes that end a word under "-p" (scanner)
  bool cutAtPunctuation;       // "-p": punctuation ends words (scanner)
  bool ignoreNonAlphanumeric;  // "-g": leave NonAlphanumericSet bytes out (scanner)
  bool ignoreNumbers;          // "-n": leave digits out (scanner)
  CaseMapping caseMapping;     // "-i", "--upper-case", "--lower-case" (scanner)
  bool noComments;             // "-c": short header, no footer (header/footer)
  bool quiet;                  // "-q": no progress texts, no bell (scanner, driver)
  bool checkDuplicates;        // "-d": store each word once (scanner)
  Mask inputMask;              // the mask to search (parser; walker, header)
  // The masks of files to pass over: the one after "^" first (when `caretExclusion`),
  // then each "--exclude" in the order given (parser; walker, header).
  std::vector<Mask> exclusions;
  bool caretExclusion;        // the input argument gave a mask after "^" (parser)
  std::string outputName;     // the word-list file to write (writer)
  std::string optionLetters;  // option characters, last-given argument first, 20 kept
  // The long options below have no letter; only their long forms set them (parser).
  bool lowerCaseGiven;          // "--lower-case" was given, so the header records it (header)
  bool plainList;               // "--plain": word lines only, each ending in LF (writer)
  bool forceReplace;            // "--force": any regular file may be replaced (parser, writer)
  bool outputToStandardOutput;  // the output is "-", /dev/stdout or /dev/fd/1 (writer)
  // A long option was given (on the command line or in QLMR), or the output is "-",
  // /dev/stdout or /dev/fd/1: the run has a Linux tool's defaults, not the classic ones.
  bool linuxCommandLine;
  bool consoleProgress;  // the console's progress texts are written: not -q, not Linux (parser)
  int64_t maxWords;      // words the table holds; 0: no limit but memory (table)
  bool maxWordsGiven;    // "--max-words" was given, so the header records it (header)
  bool recursive;        // "--recursive": also the directories below the mask's (walker)
  std::vector<Mask> excludedDirectories;  // "--exclude-dir" patterns, in the order given (walker)
  bool followLinks;        // "--follow": links below the top of the walk are followed (walker)
  std::string filesFrom;   // "--files-from": the file that names the input files (walker)
  bool nullSeparated;      // "--null": those names end in NUL bytes, not line feeds (walker)
  bool verbose;            // "--verbose": each file's name on standard error as it is read
  bool progressLine;       // the progress line on standard error: Linux, a terminal, no -q (parser)
  bool readStandardInput;  // "--stdin": standard input is the one input file (walker)
  bool utf8Words;          // "--utf8": words are made of UTF-8 characters (scanner)
  bool countWords;         // "--count": each line gets its word's count (table, writer)
  int jobs;                // "--jobs": threads the scan may use; 0: the parser's choice
  std::string outputArgument;      // the output name as given: what is opened (parser, writer)
  int64_t memoryBudget;            // "--memory": bytes of the table before its words go to disk; 0:
                                   // half of what the process may use (runs)
  bool readDocuments;              // "--documents": the text of each document, through qlmr-read
  std::string temporaryDirectory;  // "--temporary-directory": where runs go; empty: TMPDIR
                                   // or /tmp (runs)
  bool mergeLists;  // "--merge": the inputs are sorted word lists, merged (merge, writer)
};

// The state of the run and its statistics, shared by the phases.
struct RunState {
  TimeOfDay startTime;      // when the run started (driver, shown by the header)
  int64_t bytesProcessed;   // bytes handled over all files (scan)
  int64_t totalWords;       // word ends met, also where no word was collected (scan)
  int64_t wordsWritten;     // word lines in the output file (writer)
  int64_t longestWord;      // longest word that passed the length limits (scan)
  bool helpAsked;           // -h, -H or -?: the help screen instead of a run (parser)
  bool usageShown;          // --help or --version was answered; the run ends (parser)
  bool usageError;          // a long option or a file argument was wrong (parser)
  bool outputRefused;       // the output may not be replaced, or a needed standard stream
                            // was closed: nothing is read (output guard, driver)
  bool inputUnreadable;     // some input file or directory could not be read (scan)
  bool wordTableFull;       // the table filled, so some input was not read (scan)
  bool noInputFile;         // the Linux command line found no input file: no list (scan)
  bool wordsInOrder;        // the table holds its words sorted, each once (scan)
  bool wordListNotWritten;  // the word list could not be written (writer)
};

extern RunSettings settings;
extern RunState state;

// Gives both records their start values. Leaves `startTime` at midnight: the driver
// reads the clock. The phases keep their own state and reset it themselves; the
// driver's ResetAll() calls every reset at once.
void ResetRun();

}  // namespace qlmr
