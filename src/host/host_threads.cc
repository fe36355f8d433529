// Threads on stacks of their own, mapped for each thread and unmapped when it has been
// joined, and the descriptor limit that bounds what they may hold open. The C library keeps the
// stacks of finished threads for later ones, tens of MiB of address space that a run under an
// address-space limit cannot spare.
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>

#include "host/host.h"
#include "host/host_internal.h"

namespace qlmr {
namespace {

// Enough for the deepest call of a scan or a sort; the sanitizers' frames are larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kStackBytes = size_t{8} << 20;
#else
constexpr size_t kStackBytes = size_t{1} << 20;
#endif

// What the new thread runs, handed over through pthread_create's one argument.
struct ThreadStart {
  void (*run)(void*);
  void* argument;
};

void* RunThread(void* start) {
  const ThreadStart given = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  given.run(given.argument);
  return nullptr;
}

}  // namespace

int64_t OpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(limit.rlim_cur);
}

bool StartThread(HostThread& thread, void (*run)(void*), void* argument) {
  thread = HostThread{};
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t bytes = kStackBytes + page;
  void* stack =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    SetHostError(errno);
    return false;
  }
  // A stack that overflows meets a page it may not touch instead of other memory.
  mprotect(stack, page, PROT_NONE);
  auto* start = new (std::nothrow) ThreadStart{run, argument};
  pthread_attr_t attributes;
  int failure = start == nullptr ? ENOMEM : pthread_attr_init(&attributes);
  if (start != nullptr && failure == 0) {
    failure = pthread_attr_setstack(&attributes, static_cast<uint8_t*>(stack) + page, kStackBytes);
    pthread_t handle{};
    if (failure == 0) failure = pthread_create(&handle, &attributes, RunThread, start);
    pthread_attr_destroy(&attributes);
    thread.handle = handle;
  }
  if (failure != 0) {
    delete start;
    munmap(stack, bytes);
    SetHostError(failure);
    return false;
  }
  thread.stack = static_cast<uint8_t*>(stack);
  thread.stackBytes = bytes;
  thread.started = true;
  return true;
}

void JoinThread(HostThread& thread) {
  if (!thread.started) return;
  pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
  munmap(thread.stack, thread.stackBytes);
  thread = HostThread{};
}

}  // namespace qlmr
