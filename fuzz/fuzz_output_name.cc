// Feeds output names made of links, "..", "." and missing parts through the host's
// look at the output and through the writer, and holds both against the kernel: the
// kind reported is what stat(2) sees at the name, a name is said to be creatable
// exactly when open(2) would create it, and what the writer writes is what open(2)
// then reads at that name.
//
// Input: each byte gives one component of a relative name (its low 4 bits pick from
// kComponents), joined by "/". In the first byte, 0x80 puts the box's full path in
// front (an absolute name) and 0x40 adds a trailing "/".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_support.h"
#include "host/host.h"

namespace {

constexpr const char* kComponents[16] = {"d",       "e",    "g.lst", "f.lst", "l1",  "l2",
                                         "l3",      "dang", "loop",  "up",    "abs", "fifo",
                                         "new.lst", "..",   ".",     "d"};
constexpr size_t kMaxComponents = 12;
constexpr const char* kWritten = "new list\r\n";

// The box lies this many directories below the tree's root, one more than a name
// has components, so that no run of ".." can leave the tree, whatever it writes.
constexpr size_t kBoxDepth = kMaxComponents + 1;

// The same small tree before every input: directories, regular files, links to
// each, a dangling link, a loop, a link up, an absolute link and a FIFO. Returns the
// box's path; the current directory is the box.
std::string BuildBox(const std::string& root) {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::string box = root;
  for (size_t level = 0; level < kBoxDepth; ++level) box += "/x";
  box += "/box";
  FUZZ_CHECK(std::filesystem::create_directories(box, ignored));
  FUZZ_CHECK(chdir(box.c_str()) == 0);
  FUZZ_CHECK(mkdir("d", 0755) == 0 && mkdir("d/e", 0755) == 0);
  for (const char* file : {"f.lst", "d/e/g.lst"}) {
    const int descriptor = open(file, O_WRONLY | O_CREAT | O_EXCL, 0644);
    FUZZ_CHECK(descriptor >= 0 && write(descriptor, "old\n", 4) == 4);
    close(descriptor);
  }
  FUZZ_CHECK(symlink("d/e", "l1") == 0 && symlink("f.lst", "l2") == 0 &&
             symlink("d/e/g.lst", "l3") == 0 && symlink("d/new.lst", "dang") == 0 &&
             symlink("loop", "loop") == 0 && symlink("..", "up") == 0 &&
             symlink((box + "/d").c_str(), "abs") == 0 && mkfifo("fifo", 0644) == 0);
  return box;
}

std::string NameOf(const uint8_t* data, size_t size, const std::string& box) {
  std::string name = (data[0] & 0x80) != 0 ? box + "/" : "";
  for (size_t at = 0; at < size && at < kMaxComponents; ++at) {
    if (at > 0) name += '/';
    name += kComponents[data[at] & 0x0f];
  }
  if ((data[0] & 0x40) != 0) name += '/';
  return name;
}

// What open(2) reads at `name`; "" when it cannot be opened.
std::string KernelRead(const std::string& name) {
  const int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK);
  if (descriptor < 0) return {};
  char buffer[64];
  const ssize_t got = read(descriptor, buffer, sizeof buffer);
  close(descriptor);
  return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlmr;
  if (size == 0) return 0;
  qlmr_fuzz::EnterWorkDirectory();
  const std::string root = qlmr_fuzz::WorkDirectory() + "/tree";
  const std::string box = BuildBox(root);
  const std::string name = NameOf(data, size, box);

  const OutputTarget target = ExamineOutputTarget(name);
  FUZZ_CHECK(!target.foreignInSharedDirectory);
  struct stat status;
  const bool exists = stat(name.c_str(), &status) == 0;
  const int error = errno;
  if (exists && S_ISREG(status.st_mode)) {
    FUZZ_CHECK(target.kind == OutputKind::kRegular);
    FUZZ_CHECK(target.size == static_cast<int64_t>(status.st_size));
  } else if (exists && S_ISDIR(status.st_mode)) {
    FUZZ_CHECK(target.kind == OutputKind::kDirectory);
  } else if (exists) {
    FUZZ_CHECK(target.kind == OutputKind::kInPlace);
  } else if (error != ENOENT) {
    FUZZ_CHECK(target.kind == OutputKind::kUnreachable);
  } else {
    // Nothing there: the kernel creates it, or cannot, as the look said.
    FUZZ_CHECK(target.kind == OutputKind::kMissing || target.kind == OutputKind::kUnreachable);
    const int probe = open(name.c_str(), O_WRONLY | O_CREAT, 0644);
    FUZZ_CHECK((probe >= 0) == (target.kind == OutputKind::kMissing));
    if (probe >= 0) {
      close(probe);
      BuildBox(root);  // back to the tree as it was, for the writer's turn
    }
  }

  // The writer writes where the kernel then reads; it fails where nothing can be
  // written. A FIFO would wait for a reader, so it is left out.
  if (target.kind != OutputKind::kInPlace) {
    const bool created = CreateOutputFile(name);
    WriteOutput(kWritten);
    const bool closed = CloseOutputFile();
    const bool writable =
        target.kind == OutputKind::kMissing || target.kind == OutputKind::kRegular;
    FUZZ_CHECK(created == writable);
    FUZZ_CHECK(closed == writable);
    if (writable) {
      FUZZ_CHECK(KernelRead(name) == kWritten);
    }
  }
  qlmr_fuzz::LeaveWorkDirectory();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
