// The remote client: runs a mendor command on other systems through OpenSSH,
// with the invoking user's own identity, keys and known hosts.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "remote/fanout.h"
#include "remote/names.h"
#include "remote/reports.h"
#include "remote/request.h"
#include "remote/settings.h"
#include "remote/ssh_command.h"
#include "runtime/messages.h"

namespace {

constexpr int kUsageError = 126;

int usageError(const std::string& message) {
  fprintf(stderr, "%s\n", message.c_str());
  return kUsageError;
}

int failure(const std::string& message) {
  fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// TimedOut and NotStarted count too, not just Interrupted: a single system that ended in one of
// these three ways still gets the summary.
bool anyInterrupted(const std::vector<remote::Outcome>& outcomes) {
  for (const remote::Outcome& o : outcomes) {
    if (o.kind != remote::Outcome::Kind::Succeeded && o.kind != remote::Outcome::Kind::Failed &&
        o.kind != remote::Outcome::Kind::Unreachable)
      return true;
  }
  return false;
}

// ssh runs with whatever identity the client has: never one the caller lacks,
// should the program ever be installed set-user-ID or set-group-ID.
bool runsAsTheCaller() { return geteuid() == getuid() && getegid() == getgid(); }

// A parallelism or time-out of 0 in the request means it was not given, and the local setting
// takes its place. maxFailed has no local setting, so its 0 passes on as no bound.
remote::RunOptions runOptionsFor(const remote::Request& request, size_t systems) {
  const remote::LocalSettings settings = remote::localSettings();
  remote::RunOptions options;
  options.parallelism = request.limits.parallel != 0 ? request.limits.parallel : settings.parallelism;
  options.timeoutSeconds = request.limits.timeoutSeconds != 0 ? request.limits.timeoutSeconds : settings.timeoutSeconds;
  options.maxFailed = request.limits.maxFailed;
  options.gather = request.reports.gather;
  options.progress = systems > 1 && isatty(STDERR_FILENO) != 0;
  return options;
}

void printGathered(const remote::RunResult& result) {
  std::vector<std::string> out, err;
  for (const remote::GatheredOutput& gathered : result.gathered) {
    out.push_back(gathered.out);
    err.push_back(gathered.err);
  }
  // Standard output is flushed before the error blocks are written, so that the two keep this
  // order when both go to one terminal.
  fputs(remote::gatheredText(result.outcomes, out).c_str(), stdout);
  fflush(stdout);
  fputs(remote::gatheredText(result.outcomes, err).c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  selectMessageCatalogue();
  if (!runsAsTheCaller()) {
    fputs(tr("The remote client runs only with the invoking user's own identity; it is installed "
             "set-user-ID or set-group-ID.\n"), stderr);
    return 1;
  }
  // With argc 0 both ends of the range are argv, which gives no words instead of a range that runs
  // backwards.
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  const remote::ParsedRequest parsed = remote::parseRequest(words);
  if (!parsed.request) return usageError(parsed.error);
  const remote::Request& request = *parsed.request;
  const remote::Targets targets = remote::targetsOf(request);
  if (!targets.error.empty()) return usageError(targets.error);
  const remote::RunOptions options = runOptionsFor(request, targets.list.size());
  remote::ReportFiles files;
  // Opening empties the files, so it comes after the request and its targets have been checked: a
  // usage error leaves earlier reports as they were.
  if (const std::string error = files.open(request.reports); !error.empty()) return failure(error);

  const bool single = targets.list.size() == 1;
  // This choice has to agree with runJobs, which lets a single system share the client's standard
  // input and gives several a pipe each.
  const remote::Input input = single ? remote::Input::callers : remote::Input::held;
  std::vector<remote::Job> jobs;
  for (const remote::Target& target : targets.list)
    jobs.push_back(remote::Job{target.label, remote::sshArguments(request, target, input)});
  const remote::RunResult result = remote::runJobs(remote::kSsh, jobs, options);
  if (!result.gathered.empty()) printGathered(result);
  // A single system that succeeded, failed or could not be reached ends without a summary; its
  // exit status carries the result.
  if (!single || anyInterrupted(result.outcomes)) {
    fflush(stdout);
    fputs(remote::summaryText(request.subcommand, result.outcomes).c_str(), stderr);
  }
  // A report that cannot be written makes the client exit with 1, even when the command succeeded
  // on all systems.
  if (const std::string error = files.write(result.outcomes); !error.empty()) return failure(error);
  return remote::exitStatusOf(result.outcomes);
}
