// Memory for the stored words of a table that grows: blocks mapped straight from the
// system, so that a block costs memory only as it is written, goes back whole when it
// is freed, and grows without its bytes being copied.
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/host.h"
#include "host/host_internal.h"

namespace qlmr {

uint8_t* AllocateBlock(size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    SetHostError(errno);
    return nullptr;
  }
  return static_cast<uint8_t*>(block);
}

uint8_t* AllocateHugeBlock(size_t size) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (size < kHugePage) return AllocateBlock(size);
  // Mapped a huge page larger, then cut to a boundary: the system places huge pages
  // only where 2 MiB of the block begin on one.
  uint8_t* mapped = AllocateBlock(size + kHugePage);
  if (mapped == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(mapped);
  const size_t head = (kHugePage - address % kHugePage) % kHugePage;
  if (head != 0) munmap(mapped, head);
  munmap(mapped + head + size, kHugePage - head);
  uint8_t* block = mapped + head;
  // Only advice: where the system gives no huge pages the block has small ones.
  madvise(block, size, MADV_HUGEPAGE);
  return block;
}

uint8_t* ResizeBlock(uint8_t* block, size_t size, size_t newSize) {
  if (block == nullptr) return AllocateBlock(newSize);
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer does not see mremap() give the old pages back, and would take a
  // later use of those addresses by another thread for a race: under it the block is
  // copied instead.
  uint8_t* copy = AllocateBlock(newSize);
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, block, std::min(size, newSize));
  FreeBlock(block, size);
  return copy;
#endif
  // The kernel moves the pages themselves when the block cannot grow where it is.
  void* moved = mremap(block, size, newSize, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) {
    SetHostError(errno);
    return nullptr;
  }
  return static_cast<uint8_t*>(moved);
}

void FreeBlock(uint8_t* block, size_t size) {
  if (block != nullptr) munmap(block, size);
}

}  // namespace qlmr
