#include "runtime/child.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "runtime/child_env.h"
#include "runtime/secrets.h"
#include "runtime/fatal.h"

namespace {

bool echoRuns = false;  // see setToolRunsEchoed

// The signal that interrupted a privileged run, or 0. Global: the signal
// handler sets it.
volatile sig_atomic_t interruptedBy = 0;

void noteInterrupt(int signal) { interruptedBy = signal; }

constexpr int kInterrupts[] = {SIGINT, SIGTERM};
static_assert(std::size(kInterrupts) == InterruptsDeferred::kSignals);

constexpr int kPipeSize = 1024 * 1024;

void echoCommand(const ToolRun& run) {
  std::string line = std::string(run.path) + ":";
  for (const std::string& word : run.shownWords.empty() ? run.words : run.shownWords) line += " " + word;
  line = secretMasked(line) + "\n";
  fputs(line.c_str(), stderr);
  fflush(stderr);
}

// A privileged tool starts from a clean slate, whatever the caller set:
// nothing blocked or ignored, a process group of its own (an interrupt meant
// for this program does not reach it), and the root directory.
void detachFromCaller() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
  setpgid(0, 0);
  if (chdir("/") != 0) fatalPerror(kExitFailure, "/");
  // A process group in the background stops when it reads the terminal.
  if (isatty(STDIN_FILENO)) {
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0) fatalPerror(kExitFailure, "/dev/null");
    if (null != STDIN_FILENO) close(null);
  }
}

// After the identity switch: raising a limit needs the privileged identity.
// A caller's file-size limit would cut the tool's files short, so a tool
// whose limit cannot be lifted (a system that withholds the capability) is
// not started; a core dump of a privileged tool could hold what the caller
// must not read.
void resetLimits() {
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0) fatalPerror(kExitFailure, "setrlimit(RLIMIT_FSIZE)");
  rlimit core{};
  getrlimit(RLIMIT_CORE, &core);
  core.rlim_cur = 0;
  if (setrlimit(RLIMIT_CORE, &core) != 0) fatalPerror(kExitFailure, "setrlimit(RLIMIT_CORE)");
}

std::vector<char*> argumentVector(const ToolRun& run) {
  std::vector<char*> argv;
  for (const std::string& word : run.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// A caller may start the program with SIGCHLD ignored; the system would then
// reap the children itself and their wait statuses would be lost.
void keepChildStatuses() {
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) signal(SIGCHLD, SIG_DFL);
}

pid_t forkOrExit() {
  keepChildStatuses();
  const pid_t pid = fork();
  if (pid < 0) fatalPerror(kExitFailure, "fork");
  return pid;
}

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() const { return read >= 0; }
};

// A stream this process reads comes through a pipe; another is inherited.
Pipe pipeFor(bool read) {
  if (!read) return {};
  int fds[2];
  if (pipe(fds) != 0) fatalPerror(kExitFailure, "pipe");
  // A larger pipe lets a tool that writes much run ahead of its filter in
  // fewer turns; where the size cannot be changed the default serves.
  fcntl(fds[0], F_SETPIPE_SZ, kPipeSize);
  return Pipe{fds[0], fds[1]};
}

// In the tool process: the pipe's write end becomes the standard stream.
void attachToStream(const Pipe& p, int stream) {
  if (!p.open()) return;
  close(p.read);
  if (p.write == stream) return;
  dup2(p.write, stream);
  close(p.write);
}

void closeIfOpen(int fd) {
  if (fd >= 0) close(fd);
}

// A flag in a shared page, set by the child when the program could not
// replace it: a page survives the closing of descriptors before the exec, a
// status pipe would not.
class ExecFailureFlag {
 public:
  explicit ExecFailureFlag(bool wanted) {
    if (!wanted) return;
    void* page = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) fatalPerror(kExitFailure, "mmap");
    flag_ = static_cast<int*>(page);
  }
  ~ExecFailureFlag() {
    if (flag_ != nullptr) munmap(flag_, sizeof(int));
  }
  ExecFailureFlag(const ExecFailureFlag&) = delete;
  ExecFailureFlag& operator=(const ExecFailureFlag&) = delete;

  void set() const {
    if (flag_ != nullptr) *flag_ = 1;
  }
  void tell(bool* notExecuted) const {
    if (notExecuted != nullptr) *notExecuted = *flag_ != 0;
  }

 private:
  int* flag_ = nullptr;
};

// The tool process: if the program cannot replace it, the caller sees exit code 1.
[[noreturn]] void becomeTool(const ToolRun& run, const Pipe& out, const Pipe& err, const ExecFailureFlag& failed) {
  attachToStream(out, STDOUT_FILENO);
  attachToStream(err, STDERR_FILENO);
  execTool(run);
  perror(run.path);
  failed.set();
  _exit(kExitFailure);
}

pid_t startErrorFilter(const Pipe& out, const Pipe& err, const FilterRule* errTable) {
  const pid_t pid = forkOrExit();
  if (pid == 0) {
    closeIfOpen(out.read);
    filterStream(err.read, errTable);
    fflush(nullptr);
    _exit(kExitSuccess);
  }
  close(err.read);
  return pid;
}

int waitForProgram(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fatalPerror(kExitInternal, "waitpid");
  }
  return status;
}

void takeOutput(const ToolRun& run, int fd) {
  if (run.readOutput) {
    run.readOutput(fd);
  } else {
    filterStream(fd, run.outTable);
  }
}

int runAndFilter(const ToolRun& run) {
  const Pipe out = pipeFor(run.outTable != nullptr || run.readOutput);
  const Pipe err = pipeFor(run.errTable != nullptr);
  const ExecFailureFlag execFailed(run.notExecuted != nullptr);
  fflush(nullptr);
  const pid_t tool = forkOrExit();
  if (tool == 0) becomeTool(run, out, err, execFailed);
  if (run.identity == Identity::privileged) setpgid(tool, tool);  // no interrupt slips in before its own call
  closeIfOpen(out.write);
  closeIfOpen(err.write);

  const pid_t errorFilter = err.open() ? startErrorFilter(out, err, run.errTable) : -1;
  if (out.open()) takeOutput(run, out.read);

  const int status = waitForProgram(tool);
  if (errorFilter > 0) waitForProgram(errorFilter);
  execFailed.tell(run.notExecuted);
  return status;
}

int runPrivileged(const ToolRun& run) {
  stopIfInterrupted();
  const InterruptsDeferred deferred;
  const int status = runAndFilter(run);
  if (interruptedBy != 0) {
    fprintf(stderr, tr("Interrupted: %s was left to finish; nothing more is started.\n"), run.path);
    fflush(stderr);
  }
  return status;
}

}  // namespace

void execTool(const ToolRun& run) {
  std::vector<char*> argv = argumentVector(run);
  if (echoRuns) echoCommand(run);
  const bool privileged = run.identity == Identity::privileged;
  if (privileged) detachFromCaller();
  signal(SIGPIPE, SIG_DFL);  // this program ignores it; no tool inherits that
  closeDescriptorsAboveStderr();
  if (privileged) restrictPrivilegedUmask();
  const ChildEnvironment fixed = privileged ? privilegedChildEnvironment(environ) : ChildEnvironment{};
  if (!becomeOnly(run.identity)) fatalPerror(kExitFailure, "setuid(geteuid())");
  if (privileged) resetLimits();
  execve(run.path, argv.data(), privileged ? fixed.pointers.data() : environ);
}

int runTool(const ToolRun& run) {
  return run.identity == Identity::privileged ? runPrivileged(run) : runAndFilter(run);
}

bool programSucceeded(int rawStatus) { return WIFEXITED(rawStatus) && WEXITSTATUS(rawStatus) == 0; }

void setToolRunsEchoed(bool echoed) { echoRuns = echoed; }

InterruptsDeferred::InterruptsDeferred() {
  for (size_t i = 0; i < std::size(kInterrupts); ++i) {
    sigaction(kInterrupts[i], nullptr, &saved_[i]);
    if (saved_[i].sa_handler == SIG_IGN) continue;
    struct sigaction noting {};
    noting.sa_handler = noteInterrupt;
    noting.sa_flags = SA_RESTART;
    sigemptyset(&noting.sa_mask);
    sigaction(kInterrupts[i], &noting, nullptr);
  }
}

InterruptsDeferred::~InterruptsDeferred() {
  for (size_t i = 0; i < std::size(kInterrupts); ++i) sigaction(kInterrupts[i], &saved_[i], nullptr);
}

int interruptedStatus() { return interruptedBy != 0 ? 128 + interruptedBy : 0; }

// Said when the interrupted tool finished.
void stopIfInterrupted() {
  if (interruptedBy != 0) exit(interruptedStatus());
}
