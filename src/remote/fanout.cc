#include "remote/fanout.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <list>
#include <optional>

#include "remote/ranges.h"
#include "remote/shown_lines.h"
#include "remote/ssh_process.h"
#include "remote/status_line.h"
#include "runtime/messages.h"

namespace remote {

namespace {

using Clock = std::chrono::steady_clock;

// How long a system asked to stop by its time-out may take to say how it
// ended before its ssh is killed.
constexpr auto kGraceAfterTimeout = std::chrono::milliseconds(500);

// Lines held for one write at most; more are written at once.
constexpr size_t kMostUnwritten = 1024 * 1024;

int wakeWrite = -1;  // the self-pipe that turns signals into poll events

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

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

struct Stream {
  int fd = -1;               // the read end; -1 once closed or when the stream is shared
  int target = -1;           // our own stream the lines go to
  std::string* gathered = nullptr;  // with gather: where the lines go instead
  ShownLines lines;
};

struct Running {
  size_t index = 0;  // of its job
  SshProcess ssh;
  Stream out;
  Stream err;
  Clock::time_point started;
  std::optional<Clock::time_point> killAt;
  std::optional<int> waitStatus;
  Stop stop = Stop::none;
  bool killed = false;
  bool done() const { return waitStatus && out.fd < 0 && err.fd < 0; }
};

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

}  // namespace

class Fanout {
 public:
  Fanout(const char* program, const std::vector<Job>& jobs, const RunOptions& options);
  RunResult run();

 private:
  void installSignals();
  bool mayStartMore() const;
  void start();
  int pollTimeout(Clock::time_point now) const;
  void waitForEvents();
  bool mayRead(const Stream& s) const;
  void drain(Running& r, Stream& s);
  void emit(const Running& r, const Stream& s, std::string_view text, bool startsLine, bool endsLine);
  void closeStream(Running& r, Stream& s);
  void writeOut();
  void handleSignals();
  void interrupt();
  void askToStop(Running& r);
  void kill(Running& r, int signo);
  void checkClocks();
  void reap();
  void finishDone();
  void giveUpOnTheRunning();
  void drawStatus();

  const char* program_;
  const std::vector<Job>& jobs_;
  RunOptions options_;
  bool shared_;
  std::deque<size_t> pending_;
  std::list<Running> running_;
  RunResult result_;
  const Stream* midLine_[2] = {nullptr, nullptr};  // the stream whose long line holds stdout, stderr
  std::string unwritten_[2];                       // lines for stdout, stderr not yet written
  StatusLine status_;
  size_t finished_ = 0;
  size_t failed_ = 0;
  int wakeRead_ = -1;
  bool interrupted_ = false;
  bool gaveUp_ = false;
};

Fanout::Fanout(const char* program, const std::vector<Job>& jobs, const RunOptions& options)
    : program_(program), jobs_(jobs), options_(options), shared_(jobs.size() == 1),
      status_(options.progress && jobs.size() > 1, jobs.size()) {
  for (size_t i = 0; i < jobs.size(); ++i) {
    pending_.push_back(i);
    result_.outcomes.push_back(Outcome{jobs[i].label});
  }
  if (options.gather) result_.gathered.resize(jobs.size());
}

RunResult Fanout::run() {
  installSignals();
  if (!shared_) options_.parallelism = makeRoomForSystems(options_.parallelism);
  while (!gaveUp_) {
    while (mayStartMore()) start();
    if (running_.empty()) break;
    waitForEvents();
    checkClocks();
    finishDone();
    writeOut();
    drawStatus();
  }
  writeOut();
  status_.clear();
  return std::move(result_);
}

void Fanout::installSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) failWithSystemError("pipe");
  wakeRead_ = fds[0];
  wakeWrite = fds[1];
  struct sigaction action {};
  action.sa_handler = noteSignal;
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGINT, SIGTERM, SIGCHLD}) sigaction(signo, &action, nullptr);
  signal(SIGPIPE, SIG_DFL);
}

bool Fanout::mayStartMore() const {
  const bool budgetLeft = options_.maxFailed == 0 || failed_ < static_cast<size_t>(options_.maxFailed);
  return !interrupted_ && budgetLeft && !pending_.empty() &&
         running_.size() < static_cast<size_t>(options_.parallelism);
}

void Fanout::start() {
  const size_t index = pending_.front();
  pending_.pop_front();
  Running& r = running_.emplace_back();
  r.index = index;
  r.started = Clock::now();
  r.ssh = startSsh(program_, jobs_[index].argv, shared_);
  r.out.fd = r.ssh.out;
  r.out.target = STDOUT_FILENO;
  r.err.fd = r.ssh.err;
  r.err.target = STDERR_FILENO;
  if (options_.gather) {
    r.out.gathered = &result_.gathered[index].out;
    r.err.gathered = &result_.gathered[index].err;
  }
}

int Fanout::pollTimeout(Clock::time_point now) const {
  std::optional<Clock::time_point> next;
  for (const Running& r : running_) {
    if (r.waitStatus) continue;
    std::optional<Clock::time_point> due = r.killAt;
    if (!due && options_.timeoutSeconds != 0) due = r.started + std::chrono::seconds(options_.timeoutSeconds);
    if (due && (!next || *due < *next)) next = due;
  }
  return next ? millisecondsUntil(*next, now) : -1;
}

// A stream whose target another system's long line holds waits: its lines
// stay in its pipe until that line ends.
bool Fanout::mayRead(const Stream& s) const {
  if (s.fd < 0) return false;
  const Stream* holder = s.gathered == nullptr ? midLine_[s.target - STDOUT_FILENO] : nullptr;
  return holder == nullptr || holder == &s;
}

void Fanout::waitForEvents() {
  std::vector<pollfd> fds = {{wakeRead_, POLLIN, 0}};
  std::vector<std::pair<Running*, Stream*>> streams;
  for (Running& r : running_) {
    for (Stream* s : {&r.out, &r.err}) {
      if (!mayRead(*s)) continue;
      fds.push_back({s->fd, POLLIN, 0});
      streams.emplace_back(&r, s);
    }
  }
  if (poll(fds.data(), fds.size(), pollTimeout(Clock::now())) < 0 && errno != EINTR) failWithSystemError("poll");
  if (fds[0].revents != 0) handleSignals();
  // Asked again: a stream drained before may have begun a long line meanwhile.
  for (size_t i = 0; i < streams.size() && !gaveUp_; ++i) {
    if (fds[i + 1].revents != 0 && mayRead(*streams[i].second)) drain(*streams[i].first, *streams[i].second);
  }
  writeOut();
}

void Fanout::emit(const Running& r, const Stream& s, std::string_view text, bool startsLine, bool endsLine) {
  if (s.gathered != nullptr) {
    s.gathered->append(text);
    if (endsLine) *s.gathered += '\n';
    return;
  }
  // Whole lines, and the pieces of a long one in order: lines of two systems
  // never mix. Written once a round of reads is done, in few writes.
  std::string& waiting = unwritten_[s.target - STDOUT_FILENO];
  if (startsLine) waiting += jobs_[r.index].label + ": ";
  waiting.append(text);
  if (endsLine) waiting += '\n';
  if (waiting.size() >= kMostUnwritten) writeOut();
}

void Fanout::writeOut() {
  for (int target : {STDOUT_FILENO, STDERR_FILENO}) {
    std::string& waiting = unwritten_[target - STDOUT_FILENO];
    if (waiting.empty()) continue;
    status_.clear();
    writeAll(target, waiting);
    waiting.clear();
  }
}

void Fanout::drain(Running& r, Stream& s) {
  char chunk[65536];
  const ssize_t got = read(s.fd, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return;
  if (got <= 0) return closeStream(r, s);
  s.lines.feed(std::string_view(chunk, static_cast<size_t>(got)),
               [&](std::string_view text, bool starts, bool ends) { emit(r, s, text, starts, ends); });
  if (s.gathered == nullptr) midLine_[s.target - STDOUT_FILENO] = s.lines.midLine() ? &s : nullptr;
}

void Fanout::closeStream(Running& r, Stream& s) {
  if (s.fd < 0) return;
  s.lines.finish([&](std::string_view text, bool starts, bool ends) { emit(r, s, text, starts, ends); });
  if (s.gathered == nullptr && midLine_[s.target - STDOUT_FILENO] == &s) midLine_[s.target - STDOUT_FILENO] = nullptr;
  closeIfOpen(s.fd);
}

void Fanout::handleSignals() {
  unsigned char signals[64];
  ssize_t got;
  while ((got = read(wakeRead_, signals, sizeof signals)) > 0) {
    for (ssize_t i = 0; i < got && !gaveUp_; ++i) {
      if (signals[i] == SIGCHLD)
        reap();
      else
        interrupt();
    }
  }
}

// The first interrupt asks every running system to stop and waits for it;
// a second one gives up on them.
void Fanout::interrupt() {
  if (interrupted_) return giveUpOnTheRunning();
  interrupted_ = true;
  for (Running& r : running_) {
    if (r.waitStatus || r.stop != Stop::none) continue;
    r.stop = Stop::interrupted;
    askToStop(r);
  }
}

// Several systems: the end of its input is its mendor's interrupt. One: its
// ssh, which shares our input, is ended and the mendor there sees the
// connection go.
void Fanout::askToStop(Running& r) {
  if (shared_) return kill(r, SIGTERM);
  closeIfOpen(r.ssh.input);
}

void Fanout::kill(Running& r, int signo) { ::kill(shared_ ? r.ssh.pid : -r.ssh.pid, signo); }

void Fanout::checkClocks() {
  const Clock::time_point now = Clock::now();
  for (Running& r : running_) {
    if (r.waitStatus) continue;
    const auto limit = std::chrono::seconds(options_.timeoutSeconds);
    if (options_.timeoutSeconds != 0 && !r.killAt && now >= r.started + limit) {
      if (r.stop == Stop::none) r.stop = Stop::timedOut;
      askToStop(r);
      r.killAt = now + kGraceAfterTimeout;
    } else if (r.killAt && now >= *r.killAt && !r.killed) {
      kill(r, SIGKILL);  // a system that never answers, or a tool that never ends
      r.killed = true;
    }
  }
}

void Fanout::reap() {
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    for (Running& r : running_) {
      if (r.ssh.pid != pid) continue;
      r.waitStatus = status;
      if (!r.killed) continue;
      // What it wrote is still read; whatever of its group still holds its
      // pipes is not waited for.
      for (Stream* s : {&r.out, &r.err}) {
        pollfd ready{s->fd, POLLIN, 0};
        while (s->fd >= 0 && poll(&ready, 1, 0) > 0) drain(r, *s);
        closeStream(r, *s);
      }
    }
  }
}

void Fanout::finishDone() {
  for (auto it = running_.begin(); it != running_.end();) {
    if (!it->done()) {
      ++it;
      continue;
    }
    Outcome& outcome = result_.outcomes[it->index];
    outcome = finishedOutcome(outcome.label, *it->waitStatus, it->stop);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - it->started).count();
    if (outcome.kind == Outcome::Kind::TimedOut) outcome.limitSeconds = options_.timeoutSeconds;
    const bool failed = outcome.kind == Outcome::Kind::Failed || outcome.kind == Outcome::Kind::TimedOut ||
                        outcome.kind == Outcome::Kind::Unreachable;
    failed_ += failed ? 1 : 0;
    ++finished_;
    closeIfOpen(it->ssh.input);
    it = running_.erase(it);
  }
}

void Fanout::giveUpOnTheRunning() {
  gaveUp_ = true;
  std::vector<std::string> working;
  for (Running& r : running_) {
    if (r.waitStatus) continue;
    kill(r, SIGKILL);  // the mendor there sees the connection go
    Outcome& outcome = result_.outcomes[r.index];
    outcome = Outcome{outcome.label, Outcome::Kind::Interrupted, kStatusUnknown};
    outcome.seconds = std::chrono::duration<double>(Clock::now() - r.started).count();
    working.push_back(outcome.label);
  }
  writeOut();
  status_.clear();
  if (!working.empty()) {
    const std::string message =
        formatted(tr("Interrupted again: not waiting for %s, which may still be working.\n"), foldNames(working).c_str());
    writeAll(STDERR_FILENO, message);
  }
}

void Fanout::drawStatus() { status_.draw(finished_, failed_, running_.size()); }

RunResult runJobs(const char* program, const std::vector<Job>& jobs, const RunOptions& options) {
  return Fanout(program, jobs, options).run();
}

}  // namespace remote
