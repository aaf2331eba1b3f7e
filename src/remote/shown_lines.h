// The lines of one system's stream as the client shows them among others':
// control characters escaped, so that no line can move the cursor or write
// over another system's name, and every line whole however long. A line is
// held until its end up to kHeldLine bytes; past that its start goes on and
// its rest follows piece by piece, while the stream keeps its target.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace remote {

// Control characters other than tab as a backslash and three octal digits:
// C0, DEL, and C1 whether written as UTF-8 or
// as a lone byte. Other text, UTF-8 included, passes, and so does the
// carriage return of a line that ends in CR LF. The state carries a character
// over from one piece to the next.
class ControlEscaper {
 public:
  void escape(std::string_view bytes, std::string& shown);
  void endLine(std::string& shown);  // a character left open at the end of a line

 private:
  void escapeByte(unsigned char byte, std::string& shown);
  bool heldLead_ = false;   // a 0xc2 whose next byte says whether it opens a C1 control
  bool heldReturn_ = false; // a carriage return, dropped when the line ends with it
  int continuations_ = 0;   // bytes still due of a UTF-8 character
};

class ShownLines {
 public:
  static constexpr size_t kHeldLine = 64 * 1024;

  // text: escaped; startsLine: the system's name goes first; endsLine: a
  // newline follows. A whole line comes in one call.
  using Sink = std::function<void(std::string_view text, bool startsLine, bool endsLine)>;

  void feed(std::string_view bytes, const Sink& sink);
  // At end of stream: the last line, when it has no newline.
  void finish(const Sink& sink);
  // A long line has begun and not ended: nothing else may go to its target.
  bool midLine() const { return streaming_; }

 private:
  void feedLong(std::string_view& bytes, const Sink& sink);

  std::string held_;  // the escaped start of the line
  bool streaming_ = false;
  ControlEscaper escaper_;
};

}  // namespace remote
