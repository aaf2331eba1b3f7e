/*
 * Serves requests of 2 MiB or more with mmap and smaller ones with malloc. The size alone tells
 * which of them made a block, so release and tryResize must be given the size it was allocated
 * with.
 */
#include "runtime/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

bool isLarge(size_t bytes) { return bytes >= kHugePage; }

void* mapped(void* block) {
  // mmap and mremap report failure as MAP_FAILED, while the callers test for null.
  if (block == MAP_FAILED) return nullptr;
  return block;
}

// Whatever the system says, the block is usable in small pages.
void* adviseHugePages(void* block, size_t bytes) {
  if (block != nullptr) madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

}  // namespace

namespace large_memory {

void* tryAllocate(size_t bytes) {
  if (!isLarge(bytes)) return malloc(bytes);
  return adviseHugePages(mapped(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)),
                         bytes);
}

void* allocate(size_t bytes) {
  for (;;) {
    if (void* block = tryAllocate(bytes)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    // A handler that returns may have freed memory, so the allocation is tried again.
    handler();
  }
}

void release(void* data, size_t bytes) {
  if (data == nullptr) return;
  if (isLarge(bytes)) {
    munmap(data, bytes);
  } else {
    free(data);
  }
}

void* tryResize(void* data, size_t bytes, size_t newBytes) {
  if (data != nullptr && isLarge(bytes) && isLarge(newBytes))
    return adviseHugePages(mapped(mremap(data, bytes, newBytes, MREMAP_MAYMOVE)), newBytes);
  // Also reached when the limit is crossed, as from 1 MiB to 4 MiB: the allocator changes, so the
  // bytes must be copied.
  void* block = tryAllocate(newBytes);
  if (block == nullptr) return nullptr;
  if (data != nullptr) memcpy(block, data, bytes < newBytes ? bytes : newBytes);
  release(data, bytes);
  return block;
}

}  // namespace large_memory
