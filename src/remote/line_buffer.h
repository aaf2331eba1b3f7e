// Whole lines out of a stream that arrives in arbitrary pieces.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace remote {

class LineBuffer {
 public:
  // A line without its end longer than this is handed on in pieces of it.
  static constexpr size_t kLongestLine = 64 * 1024;

  using Sink = std::function<void(std::string_view line)>;  // the line, without its newline

  void feed(std::string_view bytes, const Sink& sink);
  // At end of stream: the last line, when it has no newline.
  void finish(const Sink& sink);

 private:
  std::string pending_;
};

}  // namespace remote
