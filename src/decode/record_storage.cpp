#include "decode/record_storage.h"

#include <sys/mman.h>

#include <cstdint>

namespace kestavon::record_storage {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void* AllocateLarge(size_t bytes) {
  const size_t length = RoundUp(bytes, kHugePage);
  // One huge page more than needed, so that an aligned start can be cut out.
  void* const raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = RoundUp(start, kHugePage);
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t tail = aligned + length;
  const uintptr_t rawEnd = start + length + kHugePage;
  if (rawEnd > tail) ::munmap(reinterpret_cast<void*>(tail), rawEnd - tail);
  void* const block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the block works as ordinary pages.
  ::madvise(block, length, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeLarge(void* block, size_t bytes) noexcept { ::munmap(block, RoundUp(bytes, kHugePage)); }

}  // namespace kestavon::record_storage
