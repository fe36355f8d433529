// qlmr-read: the document reader that qlmr starts under --documents. It reads the
// input files that qlmr hands it over its standard input (a socket) and writes their
// text back as records on its standard output, the same socket. It loads the
// document libraries, so that qlmr itself need not, and confines itself before it
// reads a document.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "documents/document_reader.h"
#include "documents/reader_host.h"

using namespace qlmr;

namespace {

// "--cpu-limit=SECONDS" and "--memory-limit=BYTES" set the workers' limits.
bool ParseLimits(int argc, char** argv, DocumentRun& run) {
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    const size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    char* end = nullptr;
    const long long value =
        equals == std::string_view::npos ? -1 : std::strtoll(argv[index] + equals + 1, &end, 10);
    if (value < 0 || end == nullptr || *end != '\0') return false;
    if (name == "--cpu-limit" && value > 0) {
      run.workerLimits.cpuSeconds = value;
    } else if (name == "--memory-limit") {
      run.workerLimits.memoryBytes = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  static DocumentRun run;
  ResetDocumentRun(run);
  if (!ParseLimits(argc, argv, run)) {
    std::fprintf(stderr,
                 "usage: qlmr-read [--cpu-limit=SECONDS] [--memory-limit=BYTES]\n"
                 "qlmr starts it under --documents; it reads its requests on standard input\n");
    return 2;
  }
  PrepareReaderProcess();
  StartDocumentReaders();
  std::string reason;
  if (!ConfineReader(reason)) {
    std::fprintf(stderr, "qlmr-read: %s\n", reason.c_str());
    return 1;
  }
  int descriptor = -1;
  while (!run.repliesFailed && ReceiveDocument(descriptor)) {
    ReadInputDocument(run, descriptor);
    CloseDocument(descriptor);
  }
  return 0;
}
