// Memory for what the sorter keeps until the process ends: records, the ID
// lists and texts of updates. It is handed out from large blocks that never
// move and are never released, so that a record costs no allocation of its
// own and a view into a kept text stays valid.
#pragma once

#include <cstddef>
#include <string_view>

// size bytes, uninitialized, aligned for a value of pointers and numbers.
void* keptBytes(size_t size);
// A copy of text followed by a zero byte.
const char* keptText(std::string_view text);
// The same, to be changed in place.
char* keptWritableText(std::string_view text);
