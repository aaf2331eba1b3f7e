// The one line on a terminal's standard error that says how far a run over
// several systems is: "37/300 done, 2 failed, 32 running". It is cleared
// before any other output reaches the terminal and drawn again after it.
#pragma once

#include <cstddef>
#include <string>

namespace remote {

class StatusLine {
 public:
  StatusLine(bool shown, size_t systems) : shown_(shown), systems_(systems) {}

  void clear();
  void draw(size_t done, size_t failed, size_t running);

 private:
  bool shown_;
  size_t systems_;
  bool onScreen_ = false;
  std::string last_;
};

}  // namespace remote
