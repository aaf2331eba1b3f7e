// What stops the reading or ordering of updates: the line a command ends
// with and its exit status. This layer never ends the process; the command
// that called it does, with the error it was handed.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "runtime/messages.h"

struct UpdateError {
  int status;
  std::string message;  // one line, without its newline
};

// The formatted message.
UpdateError updateError(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
UpdateError vupdateError(int status, const char* format, va_list args);
// text (control characters escaped) and the system's error for errno, as
// perror writes them.
UpdateError systemError(int status, const std::string& text);

// No error, or the one that stopped a step.
using UpdateStatus = std::optional<UpdateError>;

// A value, or the error that kept it from being made.
template <typename T>
class [[nodiscard]] UpdateResult {
 public:
  UpdateResult(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  UpdateResult(UpdateError error) : outcome_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return outcome_.index() == 0; }
  T& value() { return *std::get_if<0>(&outcome_); }
  const T& value() const { return *std::get_if<0>(&outcome_); }
  UpdateError& error() { return *std::get_if<1>(&outcome_); }
  const UpdateError& error() const { return *std::get_if<1>(&outcome_); }

 private:
  std::variant<T, UpdateError> outcome_;
};
