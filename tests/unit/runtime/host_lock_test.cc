// The host-wide lock: the holder's text, and a run that waits for the holder,
// says once whom it waits for, and can be interrupted while it waits.
#include "runtime/host_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/driver_state.h"
#include "support/scratch_dir.h"

namespace {

using testsupport::runInChild;

// Checks the text form of a lock holder, then a run that meets a host lock already taken. The
// fixture locks the file in this process and writes a holder into it; a Waiter forks a child that
// calls takeHostLock on the same path, with its standard error in a temporary file the parent
// reads. Tests wait for saidSomething() before they unlock or interrupt, so the child is known to
// have met the lock.
const LockHolder kAnn{.pid = 4242, .subcommand = "add", .login = "ann", .since = 1797834660};

TEST(LockHolder, ReadsBackWhatTheHolderWrote) {
  const std::optional<LockHolder> read = parseLockHolder(lockHolderText(kAnn));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::tie(read->pid, read->subcommand, read->login, read->since),
            std::tie(kAnn.pid, kAnn.subcommand, kAnn.login, kAnn.since));
}

TEST(LockHolder, TextThatIsNotAWholeHolderIsNone) {
  const std::string whole = lockHolderText(kAnn);
  // In turn: no text, the last character cut off, a line too many, letters after the process
  // number, and a time that is no number.
  for (const std::string& text : {std::string(), whole.substr(0, whole.size() - 1), whole + "x\n",
                                  std::string("4242x\nadd\nann\n1\n"), std::string("4242\nadd\nann\nsoon\n")})
    EXPECT_FALSE(parseLockHolder(text).has_value()) << text;
}

TEST(LockHolder, WhomARunWaitsForIsSaidWithItsControlCharactersEscaped) {
  const auto result = runInChild([] {
    // The escape character, 0x1b, comes out as the four characters \033, so a login cannot send
    // control sequences to the terminal.
    sayWhomItWaitsFor(stderr, LockHolder{.pid = 7, .subcommand = "add", .login = "a\x1b]0;b", .since = 0});
    sayWhomItWaitsFor(stderr, std::nullopt);
  });
  EXPECT_EQ(result.err,
            "mendor add by a\\033]0;b (process 7) is changing the host since 1970-01-01 00:00:00 UTC; "
            "waiting for it to finish.\n"
            "Another run of mendor is changing the host; waiting for it to finish.\n");
}

// A run that takes the lock in a child process while this one holds it.
class Waiter {
 public:
  explicit Waiter(const std::string& path) : err_(tmpfile()) {
    fflush(stderr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fileno(err_), STDERR_FILENO);
      // The child opens the path itself because a flock belongs to the open file description.
      // Through the inherited descriptor it would share the parent's lock and not wait.
      takeHostLock(open(path.c_str(), O_RDWR), kAnn);
      _exit(testsupport::kReturned);
    }
  }
  // Whether it said a line before the time limit.
  bool saidSomething() const {
    for (int tick = 0; tick < 1000 && ftell(err_) == 0; ++tick) {
      fseek(err_, 0, SEEK_END);
      usleep(10 * 1000);
    }
    return ftell(err_) > 0;
  }
  bool stillWaits() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }
  void interrupt() const { kill(pid_, SIGINT); }
  int status() const {
    int raw = 0;
    waitpid(pid_, &raw, 0);
    // Death by a signal gives -1, so it cannot pass for an exit with 128 + SIGINT.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::string said() const { return readAll(err_); }

 private:
  FILE* err_;
  pid_t pid_;
};

class TakeHostLock : public ::testing::Test {
 protected:
  TakeHostLock() : path_(scratch_.write("lock", "", 0600)), held_(open(path_.c_str(), O_RDWR)) {
    flock(held_, LOCK_EX);
    const std::string holder = lockHolderText(LockHolder{.pid = 7, .subcommand = "set", .login = "wes", .since = 0});
    if (pwrite(held_, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) ADD_FAILURE() << "pwrite";
  }
  ~TakeHostLock() override { close(held_); }

  // Members are initialized in this order: path_ is made inside scratch_, and held_ opens path_.
  ScratchDir scratch_;
  std::string path_;
  int held_;
};

constexpr const char* kWaitsForWes =
    "mendor set by wes (process 7) is changing the host since 1970-01-01 00:00:00 UTC; waiting for it to finish.\n";

TEST_F(TakeHostLock, WaitsForTheHolderSaysOnceWhomAndThenHoldsTheLockItself) {
  const Waiter waiter(path_);
  ASSERT_TRUE(waiter.saidSomething());
  usleep(100 * 1000);
  EXPECT_TRUE(waiter.stillWaits());
  // Unlocks explicitly because the child inherited a copy of held_: closing it here would leave
  // the lock in place through that copy.
  flock(held_, LOCK_UN);
  EXPECT_EQ(waiter.status(), testsupport::kReturned);
  EXPECT_EQ(waiter.said(), kWaitsForWes);
  EXPECT_EQ(readFile(path_), lockHolderText(kAnn));
}

TEST_F(TakeHostLock, AnInterruptWhileWaitingEndsTheRunWith128AndTheSignal) {
  const Waiter waiter(path_);
  ASSERT_TRUE(waiter.saidSomething());
  waiter.interrupt();
  EXPECT_EQ(waiter.status(), 128 + SIGINT);
  EXPECT_EQ(waiter.said(),
            std::string(kWaitsForWes) + "Interrupted while waiting for the host lock; nothing was started.\n");
}

TEST(TakeHostLockFree, TakesAFreeLockAtOnceAndSaysNothing) {
  const ScratchDir scratch;
  // The lock is the flock, not the text, so old text in an unlocked file makes nobody wait. It
  // must be replaced whole, as a leftover tail would break the comparison below.
  const std::string path = scratch.write("lock", "stale text of a holder that is gone\n", 0600);
  const auto result = runInChild([&] { takeHostLock(open(path.c_str(), O_RDWR), kAnn); });
  EXPECT_EQ(result.status, testsupport::kReturned);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readFile(path), lockHolderText(kAnn));
}

}  // namespace
