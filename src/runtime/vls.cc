/*
 * Each string is one heap buffer with its size in capacity. Copying and appending measure the
 * source, grow the buffer if it is too small, then write. The formatter and the collation
 * transform try the present buffer first and use the returned length to size a second pass, while
 * the line reader grows in steps until a newline or the end of input.
 */
#include "runtime/vls.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vls_testing {
void* (*reallocate)(void* memory, size_t size) = realloc;
}  // namespace vls_testing

namespace {

constexpr int kLineStep = 100;  // vls_fgets reads into at least this much and grows by it
constexpr char kMarker = 'X';

// Resizes to exactly size bytes; on failure the string is left as it was.
// Also used where the contents are about to be overwritten: a failure there
// leaves the old contents in place all the same.
int vls_resize_preserve(Vls* vls, int size) {
  // With null data realloc acts as malloc. When it fails the old block stays valid, so data is
  // replaced only after the check.
  void* grown = vls_testing::reallocate(vls->data, static_cast<size_t>(size));
  if (grown == nullptr) return 0;
  vls->data = static_cast<char*>(grown);
  vls->capacity = size;
  return 1;
}

int vls_expand_to_at_least(Vls* vls, int size) {
  return vls->capacity >= size ? 1 : vls_resize_preserve(vls, size);
}

void vls_seterr(VlsStream& stream) { stream.failed = true; }

// Sizes beyond int cannot be held by the capacity field: report them as
// allocation failure rather than wrapping.
bool fitsCapacity(size_t length) { return length < static_cast<size_t>(INT_MAX); }

// s must not point into this string's own buffer: growing can move it, and memcpy does not allow
// overlap.
char* copyIn(Vls* vls, const char* s, size_t length) {
  if (!fitsCapacity(length) || !vls_expand_to_at_least(vls, static_cast<int>(length + 1))) return nullptr;
  memcpy(vls->data, s, length);
  vls->data[length] = '\0';
  return vls->data;
}

char* append(Vls* vls, const char* s, size_t added) {
  const size_t current = vls->data == nullptr ? 0 : strlen(vls->data);
  const size_t total = current + added;
  if (!fitsCapacity(total)) return nullptr;
  if (vls->capacity < static_cast<int>(total + 1) && !vls_resize_preserve(vls, static_cast<int>(total + 1)))
    return nullptr;
  memcpy(vls->data + current, s, added);
  vls->data[total] = '\0';
  return vls->data;
}

}  // namespace

bool vls_ferror(const VlsStream& stream) { return stream.failed || ferror(stream.file) != 0; }

Vls* vls_new() {
  Vls* vls = static_cast<Vls*>(malloc(sizeof(Vls)));
  if (vls != nullptr) *vls = Vls{nullptr, 0};
  return vls;
}

void vls_empty(Vls* vls) {
  free(vls->data);
  vls->data = nullptr;
  vls->capacity = 0;
}

void vls_free(Vls* vls) {
  vls_empty(vls);
  free(vls);
}

char* vls_free_return_malloc(Vls* vls) {
  // Shrinking may fail; the larger buffer is then handed over, still valid.
  vls_shrink(vls);
  char* buffer = vls->data;
  free(vls);
  return buffer;
}

char* vls_str(const Vls* vls) { return vls->data; }

void vls_shrink(Vls* vls) {
  if (vls->data == nullptr) return;
  const int needed = static_cast<int>(strlen(vls->data)) + 1;
  if (vls->capacity > needed) vls_resize_preserve(vls, needed);
}

char* vls_strcpy(Vls* vls, const char* s) { return copyIn(vls, s, strlen(s)); }

char* vls_strncpy(Vls* vls, const char* s, size_t max) { return copyIn(vls, s, strnlen(s, max)); }

char* vls_strcat(Vls* vls, const char* s) { return append(vls, s, strlen(s)); }

char* vls_strncat(Vls* vls, const char* s, size_t max) { return append(vls, s, strnlen(s, max)); }

size_t vls_strxfrm(Vls* vls, const char* s) {
  const int keptErrno = errno;
  // strxfrm reserves no return value for errors, so errno is cleared to reveal one; the caller's
  // value is put back only when none occurred.
  errno = 0;
  const size_t length = strxfrm(vls->data, s, static_cast<size_t>(vls->capacity));
  if (errno != 0) return length;
  errno = keptErrno;
  if (length < static_cast<size_t>(vls->capacity)) return length;
  if (!fitsCapacity(length) || !vls_expand_to_at_least(vls, static_cast<int>(length + 1))) return SIZE_MAX;
  return strxfrm(vls->data, s, static_cast<size_t>(vls->capacity));
}

char* vls_fgets(Vls* vls, VlsStream& stream) {
  if (feof(stream.file) || vls_ferror(stream)) return nullptr;
  if (!vls_expand_to_at_least(vls, kLineStep)) {
    vls_seterr(stream);
    return nullptr;
  }
  int offset = 0;
  for (;;) {
    // fgets overwrites the last byte with its NUL only when it fills the buffer, so a surviving
    // marker means the line or the input ended sooner. A filled buffer holds the whole line only
    // if a newline precedes the NUL.
    vls->data[vls->capacity - 1] = kMarker;
    if (fgets(vls->data + offset, vls->capacity - offset, stream.file) == nullptr)
      return offset > 0 ? vls->data : nullptr;
    if (vls->data[vls->capacity - 1] == kMarker || vls->data[vls->capacity - 2] == '\n') return vls->data;
    // The next piece starts on the NUL: a full buffer of 100 bytes holds 99 of text, so reading
    // resumes at offset 99 of 200.
    offset = vls->capacity - 1;
    if (vls->capacity > INT_MAX - kLineStep || !vls_resize_preserve(vls, vls->capacity + kLineStep)) {
      vls_seterr(stream);
      return nullptr;
    }
  }
}

int vls_vsprintf(Vls* vls, const char* format, va_list args) {
  va_list second;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(second, args);
  int length;
  if (vls->data != nullptr) {
    length = vsnprintf(vls->data, static_cast<size_t>(vls->capacity), format, args);
    // A length equal to capacity leaves no room for the NUL and goes on to the resize; a negative
    // length returns here too.
    if (length < vls->capacity) {
      va_end(second);
      return length;
    }
  } else {
    char scratch[1];
    length = vsnprintf(scratch, sizeof scratch, format, args);
  }
  if (length < 0 || length == INT_MAX || !vls_resize_preserve(vls, length + 1)) {
    va_end(second);
    return length < 0 ? length : -1;
  }
  length = vsnprintf(vls->data, static_cast<size_t>(vls->capacity), format, second);
  va_end(second);
  return length;
}

int vls_sprintf(Vls* vls, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = vls_vsprintf(vls, format, args);
  va_end(args);
  return length;
}
