#include "remote/ssh_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace remote {

namespace {

constexpr rlim_t kDescriptorsPerSystem = 3;  // its input, output and error
constexpr rlim_t kOwnDescriptors = 16;

rlimit callersFileLimit{};  // given back to each ssh
bool fileLimitRaised = false;

void writeRaw(const char* text) {
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
}

// In the child: only system calls, and the argument vector made before fork.
[[noreturn]] void becomeSsh(const char* program, char* const* argv, int in, int out, int err, bool shared) {
  for (int signo : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE}) signal(signo, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!shared) {
    setpgid(0, 0);  // the terminal's ^C is the client's to pass on
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
  }
  if (fileLimitRaised) setrlimit(RLIMIT_NOFILE, &callersFileLimit);
  execv(program, argv);
  const char* reason = strerror(errno);
  writeRaw(program);
  writeRaw(": ");
  writeRaw(reason);
  writeRaw("\n");
  _exit(127);
}

void makePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) failWithSystemError("pipe");
}

}  // namespace

void failWithSystemError(const char* what) {
  perror(what);
  exit(1);
}

SshProcess startSsh(const char* program, const std::vector<std::string>& argv, bool shared) {
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (!shared) {
    makePipe(in);
    makePipe(out);
    makePipe(err);
  }
  const pid_t pid = fork();
  if (pid < 0) failWithSystemError("fork");
  if (pid == 0) becomeSsh(program, words.data(), in[0], out[1], err[1], shared);
  if (shared) return SshProcess{pid};
  setpgid(pid, pid);  // also here: a signal may be sent to the group before the child has run
  for (int fd : {in[0], out[1], err[1]}) close(fd);
  return SshProcess{pid, in[1], out[0], err[0]};
}

int makeRoomForSystems(int count) {
  if (getrlimit(RLIMIT_NOFILE, &callersFileLimit) != 0) return count;
  const rlim_t needed = kOwnDescriptors + kDescriptorsPerSystem * static_cast<rlim_t>(count);
  rlimit raised = callersFileLimit;
  if (raised.rlim_cur < needed) raised.rlim_cur = std::min(needed, raised.rlim_max);
  if (raised.rlim_cur != callersFileLimit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) fileLimitRaised = true;
  getrlimit(RLIMIT_NOFILE, &raised);
  if (raised.rlim_cur >= needed) return count;
  const rlim_t room = raised.rlim_cur > kOwnDescriptors ? (raised.rlim_cur - kOwnDescriptors) / kDescriptorsPerSystem : 1;
  return static_cast<int>(std::max<rlim_t>(room, 1));
}

}  // namespace remote
