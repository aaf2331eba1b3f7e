// The text of a report, read in large blocks and handed over a run of whole
// lines at a time as it comes, so that the lines are parsed while the tool
// still writes. Every block stays where it is as long as the text lives, so
// views into its lines hold; a line never spans two blocks: one cut at the
// end of a block moves whole into the next.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class ReportText {
 public:
  // Whole lines, each up to and with its newline; the last of the text may
  // lack one, and a NUL follows it then.
  using LinesParser = std::function<void(std::string_view lines)>;

  // Reads the stream to its end, handing every line to parse once it is
  // whole. Returns false when the text could not be read whole (errno tells
  // why, ENOMEM when memory ran out); what was read before is parsed, as a
  // line reader would have given it.
  bool readFrom(FILE* stream, const LinesParser& parse);

 private:
  struct Free {
    void operator()(char* data) const { free(data); }
  };
  struct Block {
    std::unique_ptr<char, Free> data;
    size_t capacity = 0;
    size_t filled = 0;
    size_t parsed = 0;  // what was handed over: whole lines
  };
  bool makeRoom();
  void handOverWholeLines(const LinesParser& parse);

  std::vector<Block> blocks_;
};
