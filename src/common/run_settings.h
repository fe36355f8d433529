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
  bool sortOutput;              // sort before writing; "-s" clears it (writer)
  int16_t minLength;            // shortest word plus one; "-mX" stores X+1 (scanner)
  int16_t lengthLimit;          // "-lX"/"-tX" store X+1, the last applied wins (scanner)
  bool useMaxLength;            // "-l": drop words longer than the limit (scanner)
  bool truncateWords;           // "-t": cut words at the limit (scanner)
  char remarkChar;              // first byte of each comment line; "-rX" (header/footer)
  int16_t maxRepeats;           // repeat limit plus one; "-oX" stores X+1 (scanner)
  bool limitRepeats;            // "-o": the repeat limit applies (scanner)
  CharSet punctuation;          // bytes that end a word under "-p" (scanner)
  bool cutAtPunctuation;        // "-p": punctuation ends words (scanner)
  bool ignoreNonAlphanumeric;   // "-g": leave NonAlphanumericSet bytes out (scanner)
  bool ignoreNumbers;           // "-n": leave digits out (scanner)
  bool ignoreCase;              // "-i": store a-z as A-Z (scanner)
  bool noComments;              // "-c": short header, no footer (header/footer)
  bool quiet;                   // "-q": no progress texts, no bell (scanner, driver)
  bool checkDuplicates;         // "-d": store each word once (scanner)
  std::string inputMask;        // the mask to search, as a full path (walker, header)
  std::string excludeMask;      // mask of files to pass over; empty for none (walker)
  std::string outputName;       // the word-list file to write (writer)
  std::string headerInputMask;  // `inputMask` as parsed, for the header (parser)
  // The masks as given, not made full paths: the walker opens their directories, so
  // that ".." and links mean what they mean to the system. Empty: use the full ones.
  std::string givenInputMask;    // `inputMask` as given, its empty parts filled (parser)
  std::string givenExcludeMask;  // `excludeMask` as given (parser)
  std::vector<std::string> givenExcludeMasks;  // `excludeMasks` as given (parser)
  std::string optionLetters;  // option characters, last-given argument first, 20 kept
  TimeOfDay startTime;        // when the run started (driver, shown by the header)
  // The long options below have no letter; only their long forms set them (parser).
  bool lowerCase;               // "--lower-case": store A-Z as a-z; the later of it and -i wins
  bool lowerCaseGiven;          // "--lower-case" was given, so the header records it (header)
  bool plainList;               // "--plain": word lines only, each ending in LF (writer)
  bool forceReplace;            // "--force": any regular file may be replaced (parser, writer)
  bool outputToStandardOutput;  // the output is "-", /dev/stdout or /dev/fd/1 (writer)
  bool longOptionGiven;         // a long option was given, on the command line or in QLMR
  int64_t maxWords;             // words the table holds; 0: no limit but memory (table)
  bool maxWordsGiven;           // "--max-words" was given, so the header records it (header)
  bool recursive;               // "--recursive": also the directories below the mask's (walker)
  std::vector<std::string> excludeMasks;  // "--exclude" masks, in the order given (walker)
  bool readStandardInput;      // "--stdin": standard input is the one input file (walker)
  bool utf8Words;              // "--utf8": words are made of UTF-8 characters (scanner)
  bool countWords;             // "--count": each line gets its word's count (table, writer)
  int jobs;                    // "--jobs": threads the scan may use; 0: the parser's choice
  std::string outputArgument;  // the output name as given: what is opened (parser, writer)
};

// The state of the run and its statistics, shared by the phases.
struct RunState {
  int64_t bytesProcessed;   // bytes handled over all files (scan)
  int64_t totalWords;       // word ends met, also where no word was collected (scan)
  int64_t wordsWritten;     // word lines in the output file (writer)
  int64_t longestWord;      // longest word that passed the length limits (scan)
  bool helpAsked;           // -h, -H or -?: the help screen instead of a run (parser)
  bool usageShown;          // --help or --version was answered; the run ends (parser)
  bool usageError;          // a long option or a file argument was wrong (parser)
  bool outputRefused;       // the output names a file that is not a word list (parser)
  bool inputUnreadable;     // some input file or directory could not be read (scan)
  bool wordTableFull;       // the table filled, so some input was not read (scan)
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
