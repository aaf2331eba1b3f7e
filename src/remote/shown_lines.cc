#include "remote/shown_lines.h"

#include <cstdio>

namespace remote {

namespace {

constexpr unsigned char kC1Lead = 0xc2;  // U+0080 to U+009F are 0xc2 0x80 to 0xc2 0x9f

void appendOctal(unsigned char byte, std::string& shown) {
  char octal[5];
  snprintf(octal, sizeof octal, "\\%03o", byte);
  shown += octal;
}

bool isC0OrDelete(unsigned char byte) { return (byte < 0x20 && byte != '\t') || byte == 0x7f; }
bool isC1Byte(unsigned char byte) { return byte >= 0x80 && byte <= 0x9f; }
bool isContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xbf; }

// The continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
int continuationsOf(unsigned char byte) {
  if (byte >= 0xc2 && byte <= 0xdf) return 1;
  if (byte >= 0xe0 && byte <= 0xef) return 2;
  if (byte >= 0xf0 && byte <= 0xf4) return 3;
  return 0;
}

}  // namespace

void ControlEscaper::escapeByte(unsigned char byte, std::string& shown) {
  if (heldReturn_) {
    heldReturn_ = false;
    appendOctal('\r', shown);
  }
  if (byte == '\r') {
    heldReturn_ = true;  // at the end of the line it is the line end's, and harmless
    return;
  }
  if (heldLead_) {
    heldLead_ = false;
    if (isC1Byte(byte)) {
      appendOctal(kC1Lead, shown);
      appendOctal(byte, shown);
      return;
    }
    shown += static_cast<char>(kC1Lead);
    continuations_ = 1;
  }
  if (continuations_ > 0 && isContinuation(byte)) {
    --continuations_;
    shown += static_cast<char>(byte);
    return;
  }
  continuations_ = 0;
  if (byte == kC1Lead) {
    heldLead_ = true;
  } else if (isC0OrDelete(byte) || isC1Byte(byte)) {
    appendOctal(byte, shown);  // a lone C1 byte is a control in 8-bit terminals
  } else {
    continuations_ = continuationsOf(byte);
    shown += static_cast<char>(byte);
  }
}

void ControlEscaper::escape(std::string_view bytes, std::string& shown) {
  for (const char c : bytes) escapeByte(static_cast<unsigned char>(c), shown);
}

void ControlEscaper::endLine(std::string& shown) {
  if (heldLead_) shown += static_cast<char>(kC1Lead);
  heldLead_ = false;
  heldReturn_ = false;
  continuations_ = 0;
}

void ShownLines::feedLong(std::string_view& bytes, const Sink& sink) {
  const size_t newline = bytes.find('\n');
  std::string shown;
  escaper_.escape(bytes.substr(0, newline), shown);
  if (newline != std::string_view::npos) escaper_.endLine(shown);
  streaming_ = newline == std::string_view::npos;
  sink(shown, false, !streaming_);
  bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
}

void ShownLines::feed(std::string_view bytes, const Sink& sink) {
  while (!bytes.empty()) {
    if (streaming_) {
      feedLong(bytes, sink);
      continue;
    }
    const size_t newline = bytes.find('\n');
    escaper_.escape(bytes.substr(0, newline), held_);
    if (newline != std::string_view::npos) {
      escaper_.endLine(held_);
      sink(held_, true, true);
      held_.clear();
      bytes.remove_prefix(newline + 1);
      continue;
    }
    bytes = {};
    if (held_.size() < kHeldLine) return;
    sink(held_, true, false);  // too long to hold: its start goes, its rest follows
    held_.clear();
    streaming_ = true;
  }
}

void ShownLines::finish(const Sink& sink) {
  std::string last = std::move(held_);
  escaper_.endLine(last);
  if (streaming_ || !last.empty()) sink(last, !streaming_, true);
  held_.clear();
  streaming_ = false;
}

}  // namespace remote
