// The text of a report, read in large blocks and handed over a run of whole
// lines at a time as it comes, so that the lines are parsed while the tool
// still writes. Nothing of it is kept: the line cut at the end of a read moves
// to the front of the block and the next read goes after it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

class ReportText {
 public:
  // Whole lines, each up to and with its newline; the last of the text may
  // lack one, and a NUL follows it then. At least kSlack bytes after the
  // lines can be read, so that a parser may compare a word at a time. False
  // stops the reading.
  using LinesParser = std::function<bool(std::string_view lines)>;
  static constexpr size_t kSlack = 16;

  // Reads the stream to its end, handing every line to parse once it is
  // whole, until parse returns false. Returns false when the text could not
  // be read whole (errno tells why, ENOMEM when memory ran out); what was read
  // before is parsed, as a line reader would have given it.
  bool readFrom(FILE* stream, const LinesParser& parse);

 private:
  struct Free {
    void operator()(char* data) const { free(data); }
  };
  bool makeRoom();
  bool handOverWholeLines(const LinesParser& parse);

  std::unique_ptr<char, Free> data_;
  size_t capacity_ = 0;
  size_t filled_ = 0;  // the part of a line not yet handed over
};
