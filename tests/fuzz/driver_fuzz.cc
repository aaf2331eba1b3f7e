// The command-line driver up to the point where it would run anything: the
// subcommand's options, long options, list files, validation and the remote
// hand-over check. Authorization and the execute handler are replaced by
// stubs. The first byte picks the subcommand; the rest are the arguments,
// separated by zero bytes.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/invocation.h"
#include "commands/update_list.h"
#include "config/config.h"
#include "frontend/mendor.h"
#include "fuzz_support.h"
#include "runtime/child.h"
#include "runtime/paths.h"

namespace {

constexpr size_t kLongestInput = 2048;
constexpr size_t kMostArguments = 24;

// The list files a run may name, relative to the working directory; an
// argument that names a list file by any other path is not tried.
constexpr const char* kFixtureFiles[][2] = {
    {"ids", "118100-03\n  118200-02 trailing\n#118300-01\n"},
    {"systems", "alpha\n  beta # comment\n\ngamma\n"},
    {"patch.conf", "fixwise.download.directory=/var/spool/updates\n"},
};

int executeNothing(const Invocation&, int, char**) { return kExitSuccess; }

std::string fixtureDirectory() {
  char pattern[] = "/tmp/mendor-driver-fuzz.XXXXXX";
  if (mkdtemp(pattern) == nullptr) fuzz::violated("mkdtemp");
  for (const auto& [name, contents] : kFixtureFiles) {
    FILE* file = fopen((std::string(pattern) + "/" + name).c_str(), "w");
    if (file == nullptr) fuzz::violated("writing a fixture file");
    fputs(contents, file);
    fclose(file);
  }
  mkdir((std::string(pattern) + "/defaults").c_str(), 0755);
  static const std::string made = pattern;
  atexit([] { std::filesystem::remove_all(made); });
  return pattern;
}

bool namesOtherFile(const std::string& argument) {
  return argument.find("list=") != std::string::npos && argument.find('/') != std::string::npos;
}

// It would hand the fuzzer's own input to a thread whose end of input
// interrupts the process group.
bool watchesInput(const std::string& argument) { return argument == "--interrupt-on-eof"; }

Configuration startAfresh(const std::string& fixtures) {
  setToolRunsEchoed(false);
  static const std::string defaults = fixtures + "/defaults";
  static const std::string settings = fixtures + "/patch.conf";
  static const std::string secrets = fixtures + "/absent";
  return Configuration({defaults.c_str(), "Config.properties", settings.c_str(), secrets.c_str()});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  struct stat info;
  // The remote hand-over would replace the process with the remote client.
  if (stat(paths::kRemoteClient, &info) == 0) fuzz::violated("the remote client is installed on this machine");
  fuzz::catchErrorExits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kLongestInput) return 0;
  // Options keep pointers into the arguments: they live in storage that the
  // next input overwrites but never frees.
  static char storage[kLongestInput + 1];
  // The run sees the list files in its working directory; libFuzzer's own
  // relative paths need the directory it started in.
  static const std::string fixtures = fixtureDirectory();
  static const int startDirectory = open(".", O_RDONLY | O_DIRECTORY);
  memcpy(storage, data + 1, size - 1);
  storage[size - 1] = '\0';
  std::vector<char*> argv;
  // The command as the table has it, with the authorization check and the
  // execute handler left out.
  Command command = commandTable()[data[0] % commandTable().size()];
  command.authorization = Authorization::none;
  command.execute = executeNothing;
  argv.push_back(const_cast<char*>(command.name));
  for (char* word = storage; word < storage + size - 1 && argv.size() <= kMostArguments; word += strlen(word) + 1) {
    if (namesOtherFile(word) || watchesInput(word)) return 0;
    argv.push_back(word);
  }
  argv.push_back(nullptr);

  Configuration config = startAfresh(fixtures);
  if (chdir(fixtures.c_str()) != 0) fuzz::violated("chdir");
  Invocation invocation;
  invocation.config = std::move(config);
  const int status = fuzz::runToErrorExit([&] {
    fuzz::require(runCommand(command, invocation, static_cast<int>(argv.size() - 1), argv.data()) == kExitSuccess,
                  "a command that reaches its execute handler gives its result");
  });
  if (fchdir(startDirectory) != 0) fuzz::violated("fchdir");
  const bool known = status == -1 || status == kExitSuccess || status == kExitFailure || status == kExitSyntax ||
                     status == kExitInternal;
  fuzz::require(known, "a command line ends with one of the program's statuses");
  return 0;
}
