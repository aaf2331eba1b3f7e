// Growable strings: a heap string that grows to exactly the size asked for
// (the line reader in steps of 100 bytes). Unlike the rest of the program this
// module reports allocation failure to its caller instead of ending the
// process: pointer results become null, counts -1 (SIZE_MAX for the collation
// transform), and the string keeps its previous buffer, contents and capacity.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

struct Vls {
  char* data;    // NUL-terminated text, or null before the first use
  int capacity;  // bytes allocated for data; 0 when data is null
};

// An input stream with a failure flag of its own: the standard library offers
// no way to set a stream's error indicator, and vls_fgets must be able to mark
// a stream as failed when memory runs out.
struct VlsStream {
  FILE* file;
  bool failed = false;
};

// Whether the stream has failed: its own error indicator or our flag.
bool vls_ferror(const VlsStream& stream);

Vls* vls_new();
void vls_empty(Vls* vls);
void vls_free(Vls* vls);
// Shrinks the buffer to fit, frees the record and hands the buffer (which the
// caller must free) over; null when there was none.
char* vls_free_return_malloc(Vls* vls);
char* vls_str(const Vls* vls);
void vls_shrink(Vls* vls);
char* vls_strcpy(Vls* vls, const char* s);
char* vls_strncpy(Vls* vls, const char* s, size_t max);
char* vls_strcat(Vls* vls, const char* s);
char* vls_strncat(Vls* vls, const char* s, size_t max);
size_t vls_strxfrm(Vls* vls, const char* s);
// The next whole line (with its newline, if it had one), or null at end of
// input or on failure; after a failure the stream counts as failed.
char* vls_fgets(Vls* vls, VlsStream& stream);
int vls_vsprintf(Vls* vls, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
int vls_sprintf(Vls* vls, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace vls_testing {
// The allocator the module resizes with; tests replace it to make it fail.
extern void* (*reallocate)(void* memory, size_t size);
}  // namespace vls_testing
