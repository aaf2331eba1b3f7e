/*
 * Bytes without a newline wait in pending_ across calls of feed, so finish has to follow the last
 * feed for an unterminated tail to come out.
 */
#include "remote/line_buffer.h"

#include <algorithm>

namespace remote {

void LineBuffer::feed(std::string_view bytes, const Sink& sink) {
  while (!bytes.empty()) {
    const size_t newline = bytes.find('\n');
    // A full pending_ is emptied at once, so room is at least 1 here.
    const size_t room = kLongestLine - pending_.size();
    if (newline != std::string_view::npos && newline <= room) {
      pending_.append(bytes.substr(0, newline));
      sink(pending_);
      pending_.clear();
      bytes.remove_prefix(newline + 1);
      continue;
    }
    const size_t taken = std::min(room, bytes.size());
    pending_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (pending_.size() == kLongestLine) {
      sink(pending_);
      pending_.clear();
    }
  }
}

void LineBuffer::finish(const Sink& sink) {
  if (!pending_.empty()) sink(pending_);
  pending_.clear();
}

}  // namespace remote
