#include "remote/fanout.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <optional>

#include "remote/line_buffer.h"

namespace remote {

namespace {

int wakeWrite = -1;  // the self-pipe that turns signals into poll events

// The descriptor limit the client was started with, given back to each ssh.
std::optional<rlimit> startingDescriptorLimit;

// Each running system holds pipes in the client: the usual soft limit of 1024
// descriptors would end a run at the most systems at once. The hard limit
// bounds what a process may raise its own soft limit to.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  startingDescriptorLimit = limit;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void noteSignal(int signo) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t ignored = write(wakeWrite, &byte, 1);
  errno = saved;
}

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t done = write(fd, data.data(), data.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;  // a closed stream loses the output, not the run
    data.remove_prefix(static_cast<size_t>(done));
  }
}

struct Stream {
  int fd = -1;    // the read end; -1 once closed or when the stream is shared
  int target;     // our own stream the lines go to
  LineBuffer lines;
};

struct Running {
  const Job* job;
  pid_t pid;
  Stream out{-1, STDOUT_FILENO, {}};
  Stream err{-1, STDERR_FILENO, {}};
  std::optional<int> waitStatus;
  bool interrupted = false;
  bool done() const { return waitStatus && out.fd < 0 && err.fd < 0; }
};

[[noreturn]] void execJob(const char* program, const Job& job, int out, int err, bool shared) {
  for (int signo : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE}) signal(signo, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (startingDescriptorLimit) setrlimit(RLIMIT_NOFILE, &*startingDescriptorLimit);
  if (!shared) {
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != STDIN_FILENO) dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
  }
  std::vector<char*> argv;
  for (const std::string& word : job.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execv(program, argv.data());
  const std::string message = std::string(program) + ": " + strerror(errno) + "\n";
  writeAll(STDERR_FILENO, message);
  _exit(127);
}

class Fanout {
 public:
  Fanout(const char* program, const std::vector<Job>& jobs, int parallelism)
      : program_(program), parallelism_(parallelism), shared_(jobs.size() == 1) {
    for (const Job& job : jobs) pending_.push_back(&job);
    for (const Job& job : jobs) outcomes_.push_back(Outcome{job.label, Outcome::Kind::NotStarted, 0});
    jobs_ = &jobs;
  }

  std::vector<Outcome> run() {
    installSignals();
    raiseDescriptorLimit();
    while (true) {
      while (!interrupted_ && !pending_.empty() && static_cast<int>(running_.size()) < parallelism_) start();
      if (running_.empty()) break;
      waitForEvents();
      finishDone();
    }
    return outcomes_;
  }

 private:
  void installSignals() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe");
    wakeRead_ = fds[0];
    wakeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = noteSignal;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGCHLD}) sigaction(signo, &action, nullptr);
    signal(SIGPIPE, SIG_DFL);
  }

  [[noreturn]] static void fail(const char* what) {
    perror(what);
    exit(1);
  }

  void start() {
    const Job* job = pending_.front();
    pending_.pop_front();
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (!shared_ && (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)) fail("pipe");
    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) execJob(program_, *job, out[1], err[1], shared_);
    Running& running = running_.emplace_back();
    running.job = job;
    running.pid = pid;
    if (!shared_) {
      close(out[1]);
      close(err[1]);
      running.out.fd = out[0];
      running.err.fd = err[0];
    }
  }

  void waitForEvents() {
    std::vector<pollfd> fds = {{wakeRead_, POLLIN, 0}};
    for (Running& r : running_) {
      for (Stream* s : {&r.out, &r.err}) {
        if (s->fd >= 0) fds.push_back({s->fd, POLLIN, 0});
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) fail("poll");
    if (fds[0].revents != 0) handleSignals();
    for (Running& r : running_) {
      for (Stream* s : {&r.out, &r.err}) {
        if (s->fd >= 0 && readyIn(fds, s->fd)) drain(r, *s);
      }
    }
  }

  static bool readyIn(const std::vector<pollfd>& fds, int fd) {
    for (const pollfd& p : fds) {
      if (p.fd == fd) return p.revents != 0;
    }
    return false;
  }

  void drain(Running& r, Stream& s) {
    char chunk[65536];
    const ssize_t got = read(s.fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) return;
    const std::string prefix = r.job->label + ": ";
    const auto sink = [&](std::string_view line) {
      std::string whole = prefix;
      whole.append(line);
      whole += '\n';
      writeAll(s.target, whole);  // one write: lines of two systems never mix
    };
    if (got > 0) {
      s.lines.feed(std::string_view(chunk, static_cast<size_t>(got)), sink);
      return;
    }
    s.lines.finish(sink);
    close(s.fd);
    s.fd = -1;
  }

  void handleSignals() {
    unsigned char signals[64];
    ssize_t got;
    while ((got = read(wakeRead_, signals, sizeof signals)) > 0) {
      for (ssize_t i = 0; i < got; ++i) {
        if (signals[i] == SIGCHLD)
          reap();
        else
          interrupt();
      }
    }
  }

  // The first interrupt asks every connection to end; a second one insists.
  void interrupt() {
    const int signo = interrupted_ ? SIGKILL : SIGTERM;
    interrupted_ = true;
    for (Running& r : running_) {
      if (r.waitStatus) continue;
      r.interrupted = true;
      kill(r.pid, signo);
    }
  }

  void reap() {
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      for (Running& r : running_) {
        if (r.pid == pid) r.waitStatus = status;
      }
    }
  }

  void finishDone() {
    for (auto it = running_.begin(); it != running_.end();) {
      if (!it->done()) {
        ++it;
        continue;
      }
      const size_t index = static_cast<size_t>(it->job - jobs_->data());
      outcomes_[index] = finishedOutcome(it->job->label, *it->waitStatus, it->interrupted);
      it = running_.erase(it);
    }
  }

  const char* program_;
  int parallelism_;
  bool shared_;
  const std::vector<Job>* jobs_ = nullptr;
  std::deque<const Job*> pending_;
  std::list<Running> running_;
  std::vector<Outcome> outcomes_;
  int wakeRead_ = -1;
  bool interrupted_ = false;
};

}  // namespace

std::vector<Outcome> runJobs(const char* program, const std::vector<Job>& jobs, int parallelism) {
  return Fanout(program, jobs, parallelism).run();
}

}  // namespace remote
