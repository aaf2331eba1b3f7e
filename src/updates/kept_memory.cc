#include "updates/kept_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kBlock = 64 * 1024;

// The free end of the block now handed out from.
struct Block {
  char* next = nullptr;
  size_t left = 0;
};

// Every allocation begins with a link to the one before, so that all of them
// stay reachable from the last: none is ever taken for a leak.
struct Link {
  Link* previous;
};

void* allocated(size_t size) {
  static Link* last = nullptr;
  auto* link = static_cast<Link*>(malloc(sizeof(Link) + size));
  if (link == nullptr) throw std::bad_alloc();
  link->previous = last;
  last = link;
  return link + 1;
}

// A request larger than a quarter block gets a block of its own, so that
// little of a block is ever left unused.
void* take(Block* block, size_t size) {
  if (size > kBlock / 4) return allocated(size);
  if (size > block->left) *block = {static_cast<char*>(allocated(kBlock)), kBlock};
  void* bytes = block->next;
  block->next += size;
  block->left -= size;
  return bytes;
}

}  // namespace

void* keptBytes(size_t size) {
  // The kept values hold pointers and numbers; blocks come from malloc
  // aligned for them and every size is a multiple of this.
  constexpr size_t kAlign = alignof(void*);
  static Block values;
  return take(&values, (size + kAlign - 1) & ~(kAlign - 1));
}

const char* keptText(std::string_view text) { return keptWritableText(text); }

char* keptWritableText(std::string_view text) {
  // Texts apart, unaligned: most are IDs of ten bytes.
  static Block texts;
  auto* copy = static_cast<char*>(take(&texts, text.size() + 1));
  memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}
