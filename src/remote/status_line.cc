#include "remote/status_line.h"
#include "runtime/messages.h"

#include <unistd.h>

namespace remote {

namespace {

constexpr const char* kEraseLine = "\r\033[K";

void writeText(const std::string& text) {
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

void StatusLine::clear() {
  if (!onScreen_) return;
  writeText(kEraseLine);
  onScreen_ = false;
}

void StatusLine::draw(size_t done, size_t failed, size_t running) {
  if (!shown_) return;
  const std::string text = formatted(tr("%zu/%zu done, %zu failed, %zu running"), done, systems_, failed, running);
  if (onScreen_ && text == last_) return;
  writeText(kEraseLine + text);
  last_ = text;
  onScreen_ = true;
}

}  // namespace remote
