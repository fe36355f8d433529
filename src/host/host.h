// What the program needs of the operating system. Every system call of qlmr is made
// here, so that the phases read as the description of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qlmr {

// ---- The process ---------------------------------------------------------------

// Opens a closed descriptor 0, 1 or 2 on /dev/null (so that no file the run opens
// takes its number) and remembers that it was closed, ignores SIGPIPE and SIGXFSZ (a
// failing write is reported instead), sets memory aside so that running out of
// memory later can still be reported, and keeps the arguments for
// CommandLineArgument. False when not even that memory was there; it may throw
// std::bad_alloc.
bool PrepareProcess(int argc, char** argv);

// False (the reason in HostErrorText) when standard input, or standard output, was
// closed when the process started.
bool StandardInputWasOpen();
bool StandardOutputWasOpen();

// Replaces the arguments that CommandLineArgument returns (argument 0 excluded).
void SetCommandLine(const std::vector<std::string>& arguments);

// Argument `index` (from 1) as the shell delivered it; past the last, the empty text.
std::string CommandLineArgument(int index);

// The number of arguments, argument 0 not counted.
int CommandLineArgumentCount();

// The value of the environment variable `name` (looked up in upper case); empty
// when it is not set.
std::string EnvironmentValue(std::string_view name);

struct ClockReading {
  int16_t hour;
  int16_t minute;
  int16_t second;
  int16_t hundredths;
};

// The local time.
ClockReading ReadClock();

// How many processors this process may run on (at least 1).
int UsableProcessorCount();

// ---- Paths ---------------------------------------------------------------------

// The full path of `path`: relative texts are joined to the current directory, runs
// of "/" become one, "." components go, ".." takes the component before (never past
// "/"). A trailing "/" is kept; the empty text gives the current directory and "/".
std::string ExpandPath(std::string_view path);

struct PathParts {
  std::string directory;  // through the last "/", empty when there is none
  std::string name;       // up to the first "." that is not the name's first byte
  std::string extension;  // from that "." to the end, empty when there is none
};

PathParts SplitPath(std::string_view path);

// ---- Diagnostics ---------------------------------------------------------------

// `text` with every control byte (below 32, or 127) written as "?": how a file name
// or a mask enters a text meant for a terminal or a line of the header, so that a
// name can neither send terminal escapes nor break a line in two.
std::string PrintableText(std::string_view text);

// Writes "qlmr: ", `message` (made printable) and a line feed to standard error.
void ReportError(std::string_view message);

// Writes `lines` (whole lines, each ending in a line feed) to standard error as they are.
void ReportLines(std::string_view lines);

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

// The width of the terminal on standard error in columns; 0 when it is not known.
int StandardErrorColumns();

// Shows `text` (one line, no line end) as the status line at the foot of standard
// error, in place of the one shown before. Lines written to standard error clear it
// first; the next call shows it again. Safe to call from another thread than the one
// that reports.
void ShowStatusLine(std::string_view text);

// Removes the status line, if one is shown.
void ClearStatusLine();

// A clock that only moves forward, in nanoseconds from an arbitrary start.
int64_t MonotonicNanoseconds();

// Why the latest host call that returned false failed ("No such file or directory"),
// in the thread that made it.
const std::string& HostErrorText();

// True when the latest failing host call of this thread failed for want of
// descriptors (of the process or of the system) or of memory: a failure of the run's
// limits, not of the file it was about.
bool HostFailureWasForWantOfResources();

// Writes "qlmr: ", the system's text for memory that could not be obtained, "; "
// and `consequence` as one line to standard error, needing no memory to do it.
void ReportOutOfMemory(std::string_view consequence);

// ---- Memory --------------------------------------------------------------------

// A block of `size` bytes (more than 0), all 0, that costs memory only as its pages
// are written; nullptr when the system has no more (the reason in HostErrorText).
uint8_t* AllocateBlock(size_t size);

// AllocateBlock for a block read at random places (a large index): placed on 2 MiB
// boundaries and marked for the system's huge pages where it gives them, so that a
// lookup costs one address translation for 2 MiB instead of 4 KiB. Freed by FreeBlock.
uint8_t* AllocateHugeBlock(size_t size);

// `block` of `size` bytes made `newSize` bytes long, its bytes kept (the new ones 0);
// it may move. A null `block` is allocated. On failure nullptr, and `block` stays.
uint8_t* ResizeBlock(uint8_t* block, size_t size, size_t newSize);

// Gives back a block of `size` bytes; a null `block` is nothing.
void FreeBlock(uint8_t* block, size_t size);

// Lets the threads that start from now on allocate from the heap the process has,
// instead of each from one of its own: a thread that allocates little would
// otherwise hold on to a heap of its own for the rest of the run.
void ShareOneHeap();

// Gives the pages that the heap holds free back to the system.
void GiveBackFreeHeap();

// ---- Threads -------------------------------------------------------------------

// The descriptors the process may have open at once (its soft limit).
int64_t OpenFileLimit();

// A thread that StartThread started, with a stack of its own mapped for it.
struct HostThread {
  unsigned long handle = 0;
  uint8_t* stack = nullptr;  // the mapping, a guard page at its low end
  size_t stackBytes = 0;
  bool started = false;
};

// Runs `run(argument)` in a new thread, on a stack of its own that JoinThread gives
// back to the system: the stacks of threads that ended must not hold address space
// that a later part of the run needs. False (the reason in HostErrorText) when the
// thread or its stack could not be had; nothing was started then.
bool StartThread(HostThread& thread, void (*run)(void*), void* argument);

// Waits for a started thread to end and gives back its stack; nothing for a thread
// that was not started.
void JoinThread(HostThread& thread);

// ---- The console ---------------------------------------------------------------

// Writes `text` to standard output at once. After a write has failed once, console
// output stops for the rest of the run; nothing else is affected.
void ConsoleWrite(std::string_view text);

// `text`, then CR LF.
void ConsoleLine(std::string_view text = {});

// Stops console output for the rest of the run (the list goes to standard output).
void SilenceConsole();

// Lets the console write again (for tests that run several runs in one process).
void ResetConsole();

// ---- Output held back ----------------------------------------------------------

// Console text and standard-error lines kept back, in the order written, for a part
// of the run that may yet be done again another way.
struct HeldPiece {
  bool toStandardError;
  std::string bytes;
};
struct HeldOutput {
  std::vector<HeldPiece> pieces;
};

// From HoldOutput on, console text and standard-error lines go into `held` instead of
// out, until StopHoldingOutput; `held` must outlive the hold. ReleaseHeldOutput then
// writes them out as they would have gone (a console write that fails still silences
// the console); text that is not released is simply dropped with its value.
void HoldOutput(HeldOutput& held);
void StopHoldingOutput();
void ReleaseHeldOutput(HeldOutput& held);

// ---- File search ---------------------------------------------------------------

// What a search found: at least one match, none (also when the directory does not
// exist or is no directory), or a directory that exists but could not be read (the
// reason in HostErrorText).
enum class SearchStatus { kFound, kNone, kUnreadable };

// Which file a path reaches, links followed.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool valid = false;
};

// A directory held open while it is searched and its files are read, so that each
// file is opened in the directory it was found in, however long its path has grown
// and whatever happens to the names above it.
struct SearchDirectory {
  int descriptor = 0;  // the host's handle; 0 while none is open
  FileId id;           // the directory itself
};

// A handle that stands for the current directory wherever a directory is asked for.
inline constexpr int kCurrentDirectory = 0;

struct FileMatch {
  std::string name;  // the name in its directory
  FileId id;         // set only when the listing was asked to identify its matches
  int64_t size = 0;  // the same
};

// One listing of a directory, each part in ascending byte order of the names.
struct DirectoryListing {
  std::vector<FileMatch> files;             // regular files (links followed) that match
  std::vector<std::string> subdirectories;  // directories that are no link to one
};

// Opens the directory `path` ("" for the current one) as the system resolves it, so
// that ".." and links in it mean what they mean to open(2). kFound when it is open.
SearchStatus OpenSearchDirectory(const std::string& path, SearchDirectory& directory);

// Opens the directory `name` of `parent`, never through a link unless `followLink`: an
// entry that is no longer a directory, or is a link not to be followed, gives kNone.
SearchStatus OpenSubdirectory(const SearchDirectory& parent, const std::string& name,
                              SearchDirectory& directory, bool followLink = false);

// Which links a listing follows.
enum class LinkRule {
  kFileLinks,  // a link to a regular file is a file; links to directories are passed over
  kNone,       // every link is passed over
  kAll,        // a link to a file is a file, a link to a directory a subdirectory
};

void CloseSearchDirectory(SearchDirectory& directory);

// Lists `directory` once: the regular files (links followed; no directory, device,
// FIFO, socket, dangling link or loop) whose names match `pattern`, each identified
// by a stat of the entry when `identify`, and with `withSubdirectories` its
// subdirectories ("." and ".." left out). kFound when a file matched.
SearchStatus ListDirectory(const SearchDirectory& directory, std::string_view pattern,
                           bool identify, bool withSubdirectories, DirectoryListing& listing,
                           LinkRule links = LinkRule::kFileLinks);

// The directory itself, then each parent up to the root: what "below" means for a
// directory, links and ".." resolved by the system.
std::vector<FileId> DirectoryAndParents(const SearchDirectory& directory);

// True when `name` matches `pattern` ("*", "?", a ".*" ending, hidden names).
bool NameMatchesPattern(std::string_view name, std::string_view pattern);

// The file that `path` reaches; false (and `id.valid` false) when there is none.
bool IdentifyFile(const std::string& path, FileId& id);

// The file that standard output is open on (a pipe or a terminal too).
bool IdentifyStandardOutput(FileId& id);

// ---- Files to inspect ----------------------------------------------------------

enum class PathKind { kMissing, kRegular, kDirectory, kOther };

// What `path` is, links followed; `size` is set for a regular file.
PathKind ExaminePath(const std::string& path, int64_t& size);

// Reads the whole of `path` (a FIFO too, waiting for its writer) into `bytes`.
bool ReadEntireFile(const std::string& path, std::string& bytes);

// Reads standard input to its end into `bytes`.
bool ReadEntireStandardInput(std::string& bytes);

// Reads up to `count` bytes from the start of the file `path`.
bool ReadFileStart(const std::string& path, size_t count, std::string& bytes);

// ---- Input files ---------------------------------------------------------------

struct InputFile {
  int descriptor = -1;
  int64_t size = 0;              // the size taken when the file was opened
  int64_t position = 0;          // bytes read so far
  bool readToEnd = false;        // read until the end whatever the size (standard input, and
                                 // files that report size 0, as /proc and /sys files do)
  bool endsWhenBlocked = false;  // opened non-blocking: a read that would wait ends it
};

// Opens a regular file for reading, non-blocking, and takes its size; a file that
// reports size 0 is read to its end instead. False when it cannot be opened or is no
// regular file.
bool OpenInputFile(InputFile& file, const std::string& path);

// The same for the file `name` of the search directory `directory` (a
// SearchDirectory's handle, or kCurrentDirectory).
bool OpenInputFileAt(InputFile& file, int directory, const std::string& name);

// Opens standard input as the input file, to be read to its end.
bool OpenStandardInput(InputFile& file);

// Reads the next block, never past the size taken at opening. `got` 0 means the end.
bool ReadInputBlock(InputFile& file, uint8_t* buffer, size_t capacity, size_t& got);

// Reads up to `capacity` bytes from `offset` on, never past the size taken at opening,
// without moving the file's position: several threads may read one file at once.
// `got` below what was asked means the file ended there.
bool ReadInputAt(const InputFile& file, int64_t offset, uint8_t* buffer, size_t capacity,
                 size_t& got);

void CloseInputFile(InputFile& file);

// ---- Temporary files -----------------------------------------------------------

// A file that only the process holds: it has no name in any directory, so that it
// goes when the process ends, however it ends.
struct TemporaryFile {
  int descriptor = -1;
  int64_t size = 0;  // the bytes written
};

// Creates a temporary file in `directory` for writing and reading back: made without
// a name (O_TMPFILE), or, where the file system cannot do that, removed right after
// it is made.
bool CreateTemporaryFile(const std::string& directory, TemporaryFile& file);

// Appends `length` bytes; false, with the reason in HostErrorText, when not all of
// them could be written.
bool WriteTemporaryFile(TemporaryFile& file, const uint8_t* bytes, size_t length);

// Tells the system that the file is now read once from its start to its end.
void StartReadingTemporaryFile(const TemporaryFile& file);

// Reads up to `capacity` bytes from `offset` on; `got` below what was asked means
// the file ended there.
bool ReadTemporaryAt(const TemporaryFile& file, int64_t offset, uint8_t* buffer, size_t capacity,
                     size_t& got);

void CloseTemporaryFile(TemporaryFile& file);

// The bytes of memory the process may still use: the least of the physical memory,
// its cgroup's memory.max and what RLIMIT_AS leaves beyond what is mapped now.
int64_t UsableMemory();

// ---- The output text file ------------------------------------------------------

// What the word list would meet at its output name, links followed as the writer
// follows them.
enum class OutputKind {
  kMissing,      // nothing there: the list is created
  kRegular,      // a regular file: replaced by the new list
  kDirectory,    // never written
  kBlockDevice,  // never written
  kInPlace,      // a character device, FIFO, socket or /dev/fd descriptor: written in place
  kUnreachable,  // the name cannot be looked at (the reason in HostErrorText)
};

// The file at the output name as a check saw it, so that a later look can tell
// whether it is still that file.
struct TargetStamp {
  bool exists = false;  // false: nothing was there
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNanoseconds = 0;  // the modification time
};

struct OutputTarget {
  OutputKind kind = OutputKind::kMissing;
  TargetStamp stamp;                      // the entry that links led to, as it was seen
  int64_t size = 0;                       // of a regular file
  bool foreignInSharedDirectory = false;  // another user's link, FIFO or file in a sticky,
                                          // world-writable directory
  bool readOnly = false;                  // a regular file the user could not open for writing
};

// Looks at what writing to `path` (the output name as given) would reach: each link is
// read with the directory descriptors that hold it, and one planted by another user in
// a shared directory is not followed.
OutputTarget ExamineOutputTarget(const std::string& path);

// Starts the word-list file `path`, the name as given. Links are followed one at a
// time from the directories that hold them; a regular target is written to a new file
// beside it (anonymous where the file system allows, else a hidden name) that
// replaces it only when complete; a device, FIFO or /dev/fd descriptor is written in
// place (a FIFO waits for its reader). SIGINT, SIGTERM and SIGHUP remove the new file
// before they end the process.
bool CreateOutputFile(const std::string& path);

// Starts the word list on standard output: written through descriptor 1 as it is
// open, in place, with SIGPIPE at its default action so that a reader that stops
// early ends the process quietly, as other tools do. Descriptor 1 is never closed.
bool CreateStandardOutput();

// Appends to the output file. A failure is kept and reported by FinishOutputFile.
void WriteOutput(std::string_view text);

// `text`, then CR LF.
void WriteOutputLine(std::string_view text = {});

// Writes out what is buffered, syncs the new file to the disk and closes it. On any
// failure of this or an earlier write the new file is removed, the target is left as
// it was, and false is returned. The target is not touched yet.
bool FinishOutputFile();

// True when the list being written goes to its target in place (a device, a FIFO, a
// descriptor, standard output), so that there is nothing left to replace.
bool OutputWrittenInPlace();

enum class PlaceResult {
  kPlaced,         // the list is in place
  kTargetChanged,  // another file is there now: nothing was replaced, the new file is kept
  kFailed,         // the reason in HostErrorText; the new file is removed
};

// Puts the finished file in place of its target only while the target is the file
// `checked` (or, when nothing was there, while nothing is): the two are exchanged
// and the file displaced is compared with the one checked, the exchange undone when
// they differ; a file that appears where there was none is never replaced; where the
// file system cannot exchange, the target is compared right before the rename.
PlaceResult PlaceCheckedOutputFile(const TargetStamp& checked);

// Removes a finished file instead of placing it; the target stays as it was.
void DiscardOutputFile();

// FinishOutputFile, then the finished file in place of whatever its target is now.
bool CloseOutputFile();

// The name a failure to write the list concerns: `shown` (the output as the header
// shows it), or its directory when the directory would not take the new file.
std::string OutputFailureName(const std::string& shown);

// For tests: make the hidden named file even where O_TMPFILE works, as on file
// systems that lack it; the same for the temporary files of CreateTemporaryFile.
void UseNamedTemporaryFiles(bool named);

// ---- The document reader -------------------------------------------------------

// qlmr-read, the program installed beside qlmr that turns documents into text, as a
// process of its own joined to qlmr by a socket.
struct DocumentReader {
  int process = 0;  // its process id; 0 while none runs
  int socket = -1;
  std::vector<uint8_t> buffer;  // bytes read from the socket, not yet taken
  size_t buffered = 0;
  size_t taken = 0;
};

// True when qlmr-read is installed beside the running qlmr.
bool DocumentReaderInstalled();

// Starts qlmr-read. Must be called while the process has one thread: a process with
// threads never starts another. False, the reason in HostErrorText, when it cannot.
bool StartDocumentReader(DocumentReader& reader);

// Hands the open input `file` to the reader (the reader reads it through its own
// copy of the descriptor).
bool SendToDocumentReader(DocumentReader& reader, const InputFile& file);

// Reads exactly `count` bytes of the reader's answer. False when the reader has ended
// (the reason in HostErrorText).
bool ReadFromDocumentReader(DocumentReader& reader, uint8_t* bytes, size_t count);

// Leaves "the document reader has ended" as the reason in HostErrorText.
void SetDocumentReaderEnded();

// Ends the reader: its socket is closed, and it ends when it sees that.
void StopDocumentReader(DocumentReader& reader);

}  // namespace qlmr
