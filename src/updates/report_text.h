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
  std::string_view text() const { return {data_, size_}; }

 private:
  bool grow();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Calls parse with each line of text as a line reader gives it: up to and
// with its newline (the last may lack one).
template <typename Parse>
void forEachLine(std::string_view text, Parse parse) {
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    parse(text.substr(0, end));
    text.remove_prefix(end);
  }
}
