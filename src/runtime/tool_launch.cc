#include "runtime/tool_launch.h"

#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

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

// A privileged tool starts from a clean slate, whatever the caller set:
// nothing blocked or ignored, a process group of its own (an interrupt meant
// for this program does not reach it), and the root directory.
bool detachFromCaller() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &byDefault, nullptr);
  setpgid(0, 0);
  return chdir("/") == 0;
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

void endLaunch(const char* what) {
  const char* reason = strerrordesc_np(errno);  // untranslated: a lookup could allocate
  if (reason == nullptr) reason = "Unknown error";
  iovec parts[] = {{const_cast<char*>(what), strlen(what)},
                   {const_cast<char*>(": "), 2},
                   {const_cast<char*>(reason), strlen(reason)},
                   {const_cast<char*>("\n"), 1}};
  (void)!writev(STDERR_FILENO, parts, std::size(parts));
  _exit(kExitFailure);
}
