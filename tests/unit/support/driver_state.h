// Test support for the command front end: running code in a child process
// with its output captured, argument vectors, temporary list files, a probe
// subcommand record and a fixture that empties the process-wide lists.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frontend_internal.h"
#include "frontend/mendor.h"
#include "runtime/child.h"
#include "commands/update_list.h"

namespace testsupport {

inline constexpr int kReturned = 250;  // the child's body came back

struct ChildResult {
  int status;  // exit status; kReturned when the body returned; -1 on a signal
  std::string out;
  std::string err;
};

inline std::string readAll(FILE* file) {
  std::string text;
  rewind(file);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  fclose(file);
  return text;
}

// Runs body in a forked child with standard output and error captured.
inline ChildResult runInChild(const std::function<void()>& body) {
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    body();
    fflush(stdout);
    fflush(stderr);
    _exit(kReturned);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return {status, readAll(out), readAll(err)};
}

// A mutable, null-terminated argument vector.
class Args {
 public:
  Args(std::initializer_list<const char*> words) : Args(std::vector<const char*>(words)) {}
  explicit Args(const std::vector<const char*>& words) : storage_(words.begin(), words.end()) {
    for (std::string& word : storage_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

// A temporary file with the given content, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/mendor-test.XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    FILE* file = fdopen(fd, "w");
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
  }
  ~TempFile() { unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

inline std::vector<std::string> words(const Arglist& list) { return list.words; }

// What the probe record's handlers were called with, in order.
inline std::vector<std::string>& probeEvents() {
  static std::vector<std::string> events;
  return events;
}

inline std::string joinOperands(const char* what, int argc, char** argv) {
  std::string event = what;
  for (int i = 0; i < argc; ++i) event += std::string(" ") + argv[i];
  return event;
}

// Records each option; takes -a and -b, leaves the rest to the driver.
inline bool probeParse(const Command&, char option, const char* arg) {
  probeEvents().push_back(std::string("-") + option + (arg != nullptr ? std::string(" ") + arg : ""));
  return option == 'a' || option == 'b';
}
inline int probeExecute(int argc, char** argv) {
  probeEvents().push_back(joinOperands("execute", argc, argv));
  return 7;
}
inline std::vector<const char*> probeUsage() { return {"probe [opts]\n    -a\n"}; }
inline constexpr const char* kProbeUsage = "Usage:\n    probe [opts]\n        -a\n";

// A command named "probe" with the options -a and -b of its own on top of the
// update list and the common options, any operands, no authorization; its
// execute records its operands and returns 7.
inline const Command& probeRecord() {
  static const Command record = {"probe",      "ab:",        Authorization::none, UpdateList::optional,
                                 Operands::any, nullptr,     ShortOptions::ownAndCommon, probeParse,
                                 probeExecute, probeUsage};
  return record;
}

inline int probeExecuteOne(const char* id) {
  probeEvents().push_back(std::string("one ") + id);
  return 0;
}

// The probe as a command that takes no operands and needs a list of updates
// (requireList) or takes one optionally.
inline const Command& multiProbeRecord(int requireList) {
  static const Command optional = {"probe",          "ab:",   Authorization::none, UpdateList::optional,
                                   Operands::none,  nullptr, ShortOptions::ownAndCommon, probeParse,
                                   probeExecute,    probeUsage};
  static const Command required = [] {
    Command command = optional;
    command.updates = UpdateList::required;
    return command;
  }();
  return requireList != 0 ? required : optional;
}

inline void resetFrontend() {
  for (Arglist* list : {&forwardedArguments, &targetSystems, &trustOptions, &consoleOptions, &localOptions})
    list->words.clear();
  verbose = 0;
  loneConsoleOption = -1;
  clearUpdateList();
  probeEvents().clear();
}

class FrontendTest : public testing::Test {
 protected:
  void SetUp() override { resetFrontend(); }
  void TearDown() override { resetFrontend(); }
};

}  // namespace testsupport
