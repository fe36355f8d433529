// What the document reader needs of the operating system: the requests from qlmr, the
// documents' descriptors, the replies, and the worker processes that parse under a
// system-call filter. The reader's other files include no POSIX header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlmr {

// Ignores SIGPIPE (a reply that cannot be written ends the reader quietly) and reads
// the time zone now, while files may still be opened.
void PrepareReaderProcess();

// Confines the reader itself once its libraries are loaded: from now on an open
// fails with EACCES, a socket cannot be made, and starting a program ends the
// process. False (with the reason) when the system refuses the filter.
bool ConfineReader(std::string& reason);

// Waits for qlmr's next request on descriptor 0: an opened input file. False when
// qlmr closed the socket (the run is over) or the message held no descriptor.
bool ReceiveDocument(int& descriptor);

// The size of the regular file open on `descriptor`, or -1 when it has none.
int64_t DocumentSize(int descriptor);

// Reads up to `count` bytes at `offset`. The bytes read, 0 at the end, -1 on failure
// (the reason then in ReaderErrorText).
int64_t ReadDocumentAt(int descriptor, int64_t offset, uint8_t* buffer, size_t count);

void CloseDocument(int descriptor);

// Writes all of `bytes` to descriptor 1, the socket back to qlmr. False when qlmr is gone.
bool WriteReply(std::string_view bytes);

// Why the latest call above failed.
const std::string& ReaderErrorText();

// ---- Workers -------------------------------------------------------------------

struct WorkerLimits {
  int64_t cpuSeconds;   // RLIMIT_CPU
  int64_t memoryBytes;  // RLIMIT_AS; 0 leaves it as it is
};

struct Worker {
  int pid = 0;          // 0 in the worker itself
  int descriptor = -1;  // in the reader: the end of the pipe the worker writes to
};

// Starts a worker: a copy of this process that returns here with `worker.pid` 0 and
// must call ConfineWorker, parse, write and EndWorker. In the reader `worker` holds
// the worker's pid and pipe. False (with the reason) when no process could be made.
bool StartWorker(Worker& worker, std::string& reason);

// In the worker: descriptor 1 becomes the pipe and every other one but 2 is closed;
// the limits are set; from then on the worker may write to 1 and 2, manage its
// memory and end, and nothing else (an open fails with EACCES, any other call ends
// it). Ends the worker when the filter cannot be loaded.
void ConfineWorker(const Worker& worker, const WorkerLimits& limits);

// In the worker: writes all of `bytes` to the pipe.
bool WriteWorkerOutput(std::string_view bytes);

// In the worker: ends it at once with `status`.
[[noreturn]] void EndWorker(int status);

// In the reader: reads what the worker writes until it closes the pipe, at most
// `limit` bytes; `overLimit` says that there was more (the worker is then stopped).
void ReadWorkerOutput(Worker& worker, size_t limit, std::string& output, bool& overLimit);

// In the reader: waits for the worker (stopping it first when `stop`). Empty when it
// ended by itself with status 0, else what ended it ("it was stopped by the system
// call filter").
std::string FinishWorker(Worker& worker, bool stop);

}  // namespace qlmr
