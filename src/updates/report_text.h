// The text of a report, read whole into one buffer in large blocks; the
// buffer stays where it is once reading is done, so views into it hold as
// long as the text lives.
#pragma once

#include <cstdio>
#include <string_view>

class ReportText {
 public:
  ReportText() = default;
  ~ReportText();
  ReportText(ReportText&& other) noexcept;
  ReportText& operator=(ReportText&& other) noexcept;

  // Reads the stream to its end. Returns false when it could not be read
  // whole (errno tells why, ENOMEM when memory ran out); what was read stays.
  bool readFrom(FILE* stream);
  // What was read; a NUL follows it.
  std::string_view text() const { return {data_, size_}; }

 private:
  bool grow();
  bool readAll(FILE* stream);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
