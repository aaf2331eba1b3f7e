// The text of a report, read in large blocks and handed over a run of whole
// lines at a time as it comes, so that the lines are parsed while the tool
// still writes. What the parser keeps of a line is moved down to the front of
// its block, over text already parsed, and the next reads go after it: a
// block holds the kept text of many reads. Blocks stay where they are as long
// as the text lives, so views into what was kept hold.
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
  // lack one, and a NUL follows it then. False stops the reading.
  using LinesParser = std::function<bool(std::string_view lines)>;

  // Reads the stream to its end, handing every line to parse once it is
  // whole, until parse returns false. Returns false when the text could not
  // be read whole (errno tells why, ENOMEM when memory ran out); what was read
  // before is parsed, as a line reader would have given it.
  bool readFrom(FILE* stream, const LinesParser& parse);

  // While parse runs: keeps a piece of the lines handed over, given in the
  // order it stands in them, and returns where it is kept.
  std::string_view keep(std::string_view piece);

 private:
  struct Free {
    void operator()(char* data) const { free(data); }
  };
  struct Block {
    std::unique_ptr<char, Free> data;
    size_t capacity = 0;
    size_t kept = 0;    // the front: what was kept
    size_t filled = 0;  // after it: what is still to be parsed
  };
  bool makeRoom();
  bool handOverWholeLines(const LinesParser& parse);

  std::vector<Block> blocks_;
};
