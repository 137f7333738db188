// Storage for the record lists. A full list is a few megabytes that a large
// capture fills in one go; taken from the system in huge pages where it
// offers them, that costs a handful of page faults instead of one per 4 KiB.
// Only the pages a list writes are ever backed by memory; with huge pages
// that is 2 MiB at a time, so a list holds at most about 4 MiB.
#pragma once

#include <cstddef>
#include <new>

namespace kestavon {

namespace record_storage {
// Blocks of at least this size come from their own mapping.
inline constexpr size_t kLargeBlock = size_t{1} << 20;
void* AllocateLarge(size_t bytes);  // throws std::bad_alloc
void FreeLarge(void* block, size_t bytes) noexcept;
}  // namespace record_storage

template <class T>
struct RecordStorageAllocator {
  using value_type = T;

  RecordStorageAllocator() = default;
  template <class U>
  RecordStorageAllocator(const RecordStorageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes < record_storage::kLargeBlock) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(record_storage::AllocateLarge(bytes));
  }
  void deallocate(T* block, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes < record_storage::kLargeBlock) {
      ::operator delete(block);
    } else {
      record_storage::FreeLarge(block, bytes);
    }
  }
  template <class U>
  bool operator==(const RecordStorageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kestavon
