// Linked into mendor and its remote client only in sanitizer builds. The sanitizers' settings are
// built in: a set-user-ID program must not let its caller choose where a
// report is written or which symbolizer runs with root's identity.
#include <sys/auxv.h>
#include <unistd.h>

#include <cstring>

namespace {

// An exit status mendor never uses, so that no test takes a report for a result.
#define MENDOR_SANITIZER_EXIT "exitcode=86"

bool isSanitizerVariable(const char* entry) {
  const char* equals = strchr(entry, '=');
  const size_t nameLength = equals != nullptr ? static_cast<size_t>(equals - entry) : strlen(entry);
  return memmem(entry, nameLength, "SAN_", 4) != nullptr || strncmp(entry, "LLVM_SYMBOLIZER", 15) == 0;
}

// The runtime has read its settings before any of our code runs, so a caller's
// settings are dropped by starting afresh without them; what the runtime did at
// its start-up (verbose output) cannot be undone here.
void dropCallerSettings(int, char** argv, char** envp) {
  if (getauxval(AT_SECURE) == 0) return;
  char** kept = envp;
  bool dropped = false;
  for (char** entry = envp; *entry != nullptr; ++entry) {
    if (isSanitizerVariable(*entry))
      dropped = true;
    else
      *kept++ = *entry;
  }
  if (!dropped) return;
  *kept = nullptr;
  execve("/proc/self/exe", argv, envp);
  _exit(127);
}

}  // namespace

__attribute__((section(".preinit_array"), used)) static void (*const dropSettings)(int, char**, char**) =
    dropCallerSettings;

// A signal sent from outside ends the program as it ends the plain build; the
// checks compiled into the code still report every fault they see.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:" MENDOR_SANITIZER_EXIT;
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1:" MENDOR_SANITIZER_EXIT; }
