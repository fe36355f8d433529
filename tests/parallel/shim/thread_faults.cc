// Loaded into qlmr by the tests (LD_PRELOAD) to make threads fail on demand: once
// QLMR_TEST_THREADS_START threads have been started, every further pthread_create fails
// with EAGAIN (as when the system has no more threads to give, or no memory for a
// stack); and once QLMR_TEST_THREAD_NEWS allocations have been made by operator new in
// threads other than the first, every further one there throws std::bad_alloc (as when
// memory runs out while the threads work), while the first thread's allocations go on
// as before.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using Allocate = void* (*)(size_t);

long long Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? -1 : std::atoll(value);
}

std::atomic<long long> threadsStarted{0};
std::atomic<long long> threadNews{0};

// True when an allocation in this thread must fail.
bool NewFails() {
  if (syscall(SYS_gettid) == getpid()) return false;
  const long long allowed = Setting("QLMR_TEST_THREAD_NEWS");
  return allowed >= 0 && threadNews.fetch_add(1) >= allowed;
}

void* Forward(const char* name, size_t size) {
  const auto real = reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, name));
  return real(size);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*run)(void*), void* argument) {
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const long long allowed = Setting("QLMR_TEST_THREADS_START");
  if (allowed >= 0 && threadsStarted.fetch_add(1) >= allowed) return EAGAIN;
  return real(thread, attributes, run, argument);
}

void* operator new(size_t size) {
  if (NewFails()) throw std::bad_alloc();
  return Forward("_Znwm", size);
}

void* operator new[](size_t size) {
  if (NewFails()) throw std::bad_alloc();
  return Forward("_Znam", size);
}
