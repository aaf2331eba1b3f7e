// Reads a stream line by line, each line whole however long it is.
#pragma once

#include <cstdio>

class LineReader {
 public:
  explicit LineReader(FILE* stream) : stream_(stream) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line with its newline, if it had one; null at the end of the
  // input or on failure.
  const char* next();
  // Whether the input was read whole; after a failure errno tells why
  // (ENOMEM when memory ran out).
  bool complete() const { return !failed_; }

 private:
  FILE* stream_;
  char* line_ = nullptr;
  size_t capacity_ = 0;
  bool failed_ = false;
};
