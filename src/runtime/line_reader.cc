/*
 * Wraps getline, whose one growing buffer is reused by each call.
 */
#include "runtime/line_reader.h"

#include <cerrno>
#include <cstdlib>

LineReader::~LineReader() { free(line_); }

const char* LineReader::next() {
  if (failed_) return nullptr;
  errno = 0;
  if (getline(&line_, &capacity_, stream_) >= 0) return line_;
  const int error = errno;
  failed_ = ferror(stream_) != 0 || error == ENOMEM;
  // A failure must leave a reason in errno, even if getline set none.
  if (failed_ && error == 0) errno = EIO;
  return nullptr;
}
