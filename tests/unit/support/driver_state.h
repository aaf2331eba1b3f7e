// Test support for the command front end: running code in a child process
// with its output captured, argument vectors, temporary list files, a probe
// subcommand record and a fixture with a fresh invocation.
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
#include "support/read_file.h"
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

// What the probe record's execute was called with, in order.
inline std::vector<std::string>& probeEvents() {
  static std::vector<std::string> events;
  return events;
}

inline std::string joinOperands(const char* what, int argc, char** argv) {
  std::string event = what;
  for (int i = 0; i < argc; ++i) event += std::string(" ") + argv[i];
  return event;
}

// Records each of its own options, then its operands.
inline int probeExecute(const Invocation& invocation, int argc, char** argv) {
  for (const GivenOption& option : invocation.ownOptions)
    probeEvents().push_back(std::string("-") + option.letter + (option.value != nullptr ? std::string(" ") + option.value : ""));
  probeEvents().push_back(joinOperands("execute", argc, argv));
  return 7;
}
inline std::vector<const char*> probeUsage() { return {"probe [opts]\n    -a\n"}; }
inline constexpr const char* kProbeUsage = "Usage:\n    probe [opts]\n        -a\n";

// A command named "probe" with the options -a and -b of its own on top of the
// update list and the common options, any operands, no authorization; its
// execute records its options and operands and returns 7.
inline const Command& probeRecord() {
  static const Command record = {"probe",      "ab:",   "",  Authorization::none, UpdateList::optional,
                                 Operands::any, nullptr, ShortOptions::ownAndCommon, probeExecute, probeUsage};
  return record;
}

inline int probeExecuteOne(const char* id) {
  probeEvents().push_back(std::string("one ") + id);
  return 0;
}

// The probe as a command that takes no operands and needs a list of updates
// (requireList) or takes one optionally.
inline const Command& multiProbeRecord(bool requireList) {
  static const Command optional = {"probe",         "ab:",   "", Authorization::none, UpdateList::optional,
                                   Operands::none, nullptr, ShortOptions::ownAndCommon, probeExecute, probeUsage};
  static const Command required = [] {
    Command command = optional;
    command.updates = UpdateList::required;
    return command;
  }();
  return requireList ? required : optional;
}

// The words a command line gives to be forwarded to other systems, as its
// parsing leaves them (a run here drops them once it is known to stay here).
inline std::vector<std::string> forwardedWords(const Command& command, const std::vector<const char*>& words) {
  Invocation invocation;
  Args args(words);
  parseCommandLine(command, invocation, args.argc(), args.argv());
  return ::forwardedWords(invocation);
}

// Gives each test a fresh invocation.
class FrontendTest : public testing::Test {
 protected:
  void SetUp() override { probeEvents().clear(); }
  void TearDown() override { probeEvents().clear(); }
  Invocation invocation;
};

}  // namespace testsupport
