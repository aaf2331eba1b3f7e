/*
 * Builds the texts shown or saved after a run and manages the two report files. ReportFiles::open
 * must come before write, which skips a file that has no descriptor. write takes each descriptor
 * out of the object as it uses it, and the destructor closes those still there. The text builders
 * work only on the outcomes and outputs passed to them.
 */
#include "remote/reports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "remote/ranges.h"

namespace remote {

namespace {

constexpr const char* kBlockRule = "----------------\n";

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[7];
      snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string resultLine(const Outcome& outcome) {
  const bool started = outcome.kind != Outcome::Kind::NotStarted;
  // A system that never started still has the default status 0, which would read as success, so it
  // is written as null.
  const bool known = started && outcome.status != kStatusUnknown;
  char seconds[32] = "null";
  if (started) snprintf(seconds, sizeof seconds, "%.3f", outcome.seconds);
  return "{\"system\": " + jsonString(outcome.label) + ", \"outcome\": " + jsonString(kindName(outcome.kind)) +
         ", \"status\": " + (known ? std::to_string(outcome.status) : "null") + ", \"seconds\": " + seconds + "}\n";
}

std::string writeWhole(int fd, const std::string& text, const std::string& path) {
  std::string_view left = text;
  while (!left.empty()) {
    // write may take only part of the text, so the loop goes on with the rest; a signal that
    // arrives before any byte was taken is no error.
    const ssize_t done = ::write(fd, left.data(), left.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return path + ": " + strerror(errno);
    left.remove_prefix(static_cast<size_t>(done));
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) return path + ": " + strerror(errno);
  return "";
}

}  // namespace

std::string gatheredText(const std::vector<Outcome>& outcomes, const std::vector<std::string>& outputs) {
  std::vector<const std::string*> order;  // each distinct output, first seen first
  // The keys are views into outputs, which outlives the map, so long outputs are not copied.
  std::map<std::string_view, std::vector<std::string>> systems;
  for (size_t i = 0; i < outputs.size() && i < outcomes.size(); ++i) {
    if (outputs[i].empty()) continue;
    auto [at, added] = systems.try_emplace(outputs[i]);
    if (added) order.push_back(&outputs[i]);
    at->second.push_back(outcomes[i].label);
  }
  std::string text;
  for (const std::string* output : order) {
    const std::vector<std::string>& names = systems[*output];
    // If web01 and web02 wrote the same text, it appears once under "web[01-02] (2)".
    text += kBlockRule + foldNames(names) + " (" + std::to_string(names.size()) + ")\n" + kBlockRule + *output;
  }
  return text;
}

std::string failedListText(const std::vector<Outcome>& outcomes) {
  std::string text;
  for (const Outcome& outcome : outcomes) {
    if (outcome.kind != Outcome::Kind::Succeeded) text += outcome.label + "\n";
  }
  return text;
}

std::string resultsText(const std::vector<Outcome>& outcomes) {
  std::string text;
  for (const Outcome& outcome : outcomes) text += resultLine(outcome);
  return text;
}

ReportFiles::~ReportFiles() {
  for (File* file : {&failed_, &results_}) {
    if (file->fd >= 0) close(file->fd);
  }
}

std::string ReportFiles::open(const Reports& reports) {
  failed_.path = reports.failedFile;
  results_.path = reports.resultsFile;
  for (File* file : {&failed_, &results_}) {
    if (file->path.empty()) continue;
    // O_CLOEXEC keeps the descriptors out of the programs the client starts. If the second file
    // fails to open, the first stays open until the destructor.
    file->fd = ::open(file->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file->fd < 0) return file->path + ": " + strerror(errno);
  }
  return "";
}

std::string ReportFiles::write(const std::vector<Outcome>& outcomes) {
  std::string error;
  // The member becomes -1 before the descriptor is used, so the destructor cannot close the same
  // number again.
  if (failed_.fd >= 0) error = writeWhole(std::exchange(failed_.fd, -1), failedListText(outcomes), failed_.path);
  if (results_.fd >= 0) {
    // The results are written even when the failed list could not be; the first error is the one
    // returned.
    const std::string other = writeWhole(std::exchange(results_.fd, -1), resultsText(outcomes), results_.path);
    if (error.empty()) error = other;
  }
  return error;
}

}  // namespace remote
