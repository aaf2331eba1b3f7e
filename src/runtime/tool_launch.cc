#include "runtime/tool_launch.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "runtime/child.h"
#include "runtime/fatal.h"

namespace {

struct Limit {
  __rlimit_resource resource;
  const char* name;  // what a failure to set it is reported as
};

// Every limit a privileged tool takes from process 1.
constexpr Limit kLimits[] = {
    {RLIMIT_CPU, "setrlimit(RLIMIT_CPU)"},       {RLIMIT_FSIZE, "setrlimit(RLIMIT_FSIZE)"},     {RLIMIT_DATA, "setrlimit(RLIMIT_DATA)"},
    {RLIMIT_STACK, "setrlimit(RLIMIT_STACK)"},   {RLIMIT_CORE, "setrlimit(RLIMIT_CORE)"},       {RLIMIT_RSS, "setrlimit(RLIMIT_RSS)"},
    {RLIMIT_NPROC, "setrlimit(RLIMIT_NPROC)"},   {RLIMIT_NOFILE, "setrlimit(RLIMIT_NOFILE)"},   {RLIMIT_MEMLOCK, "setrlimit(RLIMIT_MEMLOCK)"},
    {RLIMIT_AS, "setrlimit(RLIMIT_AS)"},         {RLIMIT_LOCKS, "setrlimit(RLIMIT_LOCKS)"},     {RLIMIT_SIGPENDING, "setrlimit(RLIMIT_SIGPENDING)"},
    {RLIMIT_MSGQUEUE, "setrlimit(RLIMIT_MSGQUEUE)"}, {RLIMIT_NICE, "setrlimit(RLIMIT_NICE)"},   {RLIMIT_RTPRIO, "setrlimit(RLIMIT_RTPRIO)"},
    {RLIMIT_RTTIME, "setrlimit(RLIMIT_RTTIME)"},
};
static_assert(std::size(kLimits) == RLIMIT_NLIMITS);

// An interrupt that came while the caller had every signal blocked for the
// start was meant for the caller's process group, which this process was
// still in: the caller notes it, and the privileged tool finishes all the
// same.
void dropPendingSignals() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&pending, signal) != 1) continue;
    ::signal(signal, SIG_IGN);  // discards it
    ::signal(signal, SIG_DFL);
  }
}

// A privileged tool starts from a clean slate, whatever the caller set:
// nothing blocked or ignored, a process group of its own (an interrupt meant
// for this program does not reach it), and the root directory. The handlers
// go and the group is its own before anything is unblocked: none of this
// program's handlers may run in the tool's process.
bool detachFromCaller() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &byDefault, nullptr);
  setpgid(0, 0);
  dropPendingSignals();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  return chdir("/") == 0;
}

// A tool run as the user gets what an exec after a fork would give it: the
// signals this program catches at their defaults, the ignored ones ignored,
// and the caller's mask.
void dropCaughtSignals(const sigset_t& callerMask) {
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) continue;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
  }
  sigprocmask(SIG_SETMASK, &callerMask, nullptr);
}

// After the identity switch, which raising a limit needs: the limits of the
// caller would end or starve the tool half way (CPU time, address space, open
// files, stack), so a tool whose limit cannot be restored is not started.
// A core dump of a privileged tool could hold what the caller must not read.
const char* takeSystemLimits() {
  for (const Limit& limit : kLimits) {
    rlimit system{};
    if (prlimit(1, limit.resource, nullptr, &system) != 0) return "prlimit(1)";
    if (limit.resource == RLIMIT_CORE) system.rlim_cur = 0;
    if (setrlimit(limit.resource, &system) != 0) return limit.name;
  }
  return setpriority(PRIO_PROCESS, 0, 0) == 0 ? nullptr : "setpriority(0)";
}

bool attach(int fd, int stream) { return fd < 0 || dup2(fd, stream) == stream; }

// The tool's process shares this one's memory until the program replaces it,
// and runs on a stack of its own while this process waits; one process is
// started at a time. The stack is mapped when the first tool starts, below a
// page that no access passes, and kept.
constexpr size_t kLaunchStackSize = 64 * 1024;
std::mutex launchStackInUse;
char* launchStackTop = nullptr;

char* launchStack() {
  if (launchStackTop != nullptr) return launchStackTop;
  const long page = sysconf(_SC_PAGESIZE);
  void* mapped = mmap(nullptr, kLaunchStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                      -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  if (mprotect(mapped, page, PROT_NONE) != 0) {
    munmap(mapped, kLaunchStackSize + page);
    return nullptr;
  }
  launchStackTop = static_cast<char*>(mapped) + page + kLaunchStackSize;
  return launchStackTop;
}

struct SharedLaunch {
  const ToolLaunch* tool;
  sigset_t callerMask;
  bool failed = false;
};

// AddressSanitizer takes a call that never returns on a stack it does not
// know as a stack gone astray, and says so on standard error: the two
// functions of the tool's process that end it are left uninstrumented.
#define LEFT_UNINSTRUMENTED __attribute__((no_sanitize("address")))

// The tool process's whole life: every signal was blocked by the caller, so
// no handler of this program runs here on its memory before the steps drop
// them.
LEFT_UNINSTRUMENTED int runLaunch(void* argument) {
  auto* shared = static_cast<SharedLaunch*>(argument);
  if (shared->tool->credentials.identity != Identity::privileged) dropCaughtSignals(shared->callerMask);
  const char* what = launch(*shared->tool);
  shared->failed = true;
  endLaunch(what);
}

}  // namespace

ToolLaunch prepareLaunch(const ToolRun& run) {
  ToolLaunch tool;
  tool.path = run.path;
  for (const std::string& word : run.words) tool.argv.push_back(const_cast<char*>(word.c_str()));
  tool.argv.push_back(nullptr);
  const bool privileged = run.identity == Identity::privileged;
  if (privileged) tool.fixed = privilegedChildEnvironment(environ);
  tool.envp = privileged ? tool.fixed.pointers.data() : environ;
  if (!lookUpCredentials(run.identity, tool.credentials)) fatalPerror(kExitFailure, "getpwuid(saveduid)");
  return tool;
}

const char* launch(const ToolLaunch& tool) {
  const bool privileged = tool.credentials.identity == Identity::privileged;
  if (privileged && !detachFromCaller()) return "/";
  signal(SIGPIPE, SIG_DFL);  // this program ignores it; no tool inherits that
  if (!attach(tool.input, STDIN_FILENO) || !attach(tool.output, STDOUT_FILENO) || !attach(tool.error, STDERR_FILENO))
    return "dup2";
  closeDescriptorsAboveStderr();
  if (privileged) restrictPrivilegedUmask();
  if (!becomeOnly(tool.credentials)) return "setuid(geteuid())";
  if (privileged) {
    if (const char* failed = takeSystemLimits(); failed != nullptr) return failed;
  }
  execve(tool.path, tool.argv.data(), tool.envp);
  return tool.path;
}

pid_t startLaunch(const ToolLaunch& tool, bool& notExecuted) {
  SharedLaunch shared{&tool, {}};
  sigset_t every;
  sigfillset(&every);
  const std::lock_guard stackHeld(launchStackInUse);
  char* stack = launchStack();
  if (stack == nullptr) return -1;
  pthread_sigmask(SIG_SETMASK, &every, &shared.callerMask);
  const pid_t pid = clone(runLaunch, stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &shared);
  const int cloneError = errno;
  pthread_sigmask(SIG_SETMASK, &shared.callerMask, nullptr);
  errno = cloneError;
  notExecuted = pid > 0 && shared.failed;
  return pid;
}

LEFT_UNINSTRUMENTED void endLaunch(const char* what) {
  const char* reason = strerrordesc_np(errno);  // untranslated: a lookup could allocate
  if (reason == nullptr) reason = "Unknown error";
  iovec parts[] = {{const_cast<char*>(what), strlen(what)},
                   {const_cast<char*>(": "), 2},
                   {const_cast<char*>(reason), strlen(reason)},
                   {const_cast<char*>("\n"), 1}};
  (void)!writev(STDERR_FILENO, parts, std::size(parts));
  _exit(kExitFailure);
}
