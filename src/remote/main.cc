// The remote client: runs a mendor command on other systems through OpenSSH,
// with the invoking user's own identity, keys and known hosts.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "remote/fanout.h"
#include "remote/names.h"
#include "remote/request.h"
#include "remote/settings.h"
#include "remote/ssh_command.h"

namespace {

constexpr int kUsageError = 126;

int usageError(const std::string& message) {
  fprintf(stderr, "%s\n", message.c_str());
  return kUsageError;
}

bool anyInterrupted(const std::vector<remote::Outcome>& outcomes) {
  for (const remote::Outcome& o : outcomes) {
    if (o.kind == remote::Outcome::Kind::Interrupted || o.kind == remote::Outcome::Kind::NotStarted) return true;
  }
  return false;
}

// ssh runs with whatever identity the client has: never one the caller lacks,
// should the program ever be installed set-user-ID or set-group-ID.
bool runsAsTheCaller() { return geteuid() == getuid() && getegid() == getgid(); }

}  // namespace

int main(int argc, char** argv) {
  if (!runsAsTheCaller()) {
    fputs("The remote client runs only with the invoking user's own identity; it is installed "
          "set-user-ID or set-group-ID.\n", stderr);
    return 1;
  }
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  const remote::ParsedRequest parsed = remote::parseRequest(words);
  if (!parsed.request) return usageError(parsed.error);
  const remote::Request& request = *parsed.request;
  const remote::Targets targets = remote::targetsOf(request);
  if (!targets.error.empty()) return usageError(targets.error);
  const remote::LocalSettings settings = remote::localSettings();
  const int parallelism = request.limits.parallel != 0 ? request.limits.parallel : settings.parallelism;

  const bool single = targets.list.size() == 1;
  std::vector<remote::Job> jobs;
  for (const remote::Target& target : targets.list)
    jobs.push_back(remote::Job{target.label, remote::sshArguments(request, target, single)});
  const std::vector<remote::Outcome> outcomes = remote::runJobs(remote::kSsh, jobs, parallelism);
  if (!single || anyInterrupted(outcomes)) {
    fflush(stdout);
    fputs(remote::summaryText(request.subcommand, outcomes).c_str(), stderr);
  }
  return remote::exitStatusOf(outcomes);
}
