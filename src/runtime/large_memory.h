// Memory for large flat arrays, filled once and read often. From a huge page's
// size on, an array is mapped on its own and marked for huge pages, which the
// system may give on request: filled in small pages, it would take one page
// fault for every 4 KiB, which costs more than filling it. Smaller ones come
// from the usual allocation.
#pragma once

#include <cstddef>
#include <vector>

namespace large_memory {

// Null when memory ran out.
void* tryAllocate(size_t bytes);
// Never null: when memory runs out this does what operator new does (the new
// handler, else std::bad_alloc).
void* allocate(size_t bytes);
void release(void* data, size_t bytes);
// The data moved to a block of the new size, its first bytes kept, and the
// old block gone; large blocks are remapped rather than copied. Null when
// memory ran out, the data left as it was.
void* tryResize(void* data, size_t bytes, size_t newBytes);

}  // namespace large_memory

template <typename T>
struct LargeAllocator {
  using value_type = T;

  LargeAllocator() = default;
  template <typename U>
  explicit LargeAllocator(const LargeAllocator<U>&) {}

  T* allocate(size_t count) { return static_cast<T*>(large_memory::allocate(count * sizeof(T))); }
  void deallocate(T* data, size_t count) { large_memory::release(data, count * sizeof(T)); }
  friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
