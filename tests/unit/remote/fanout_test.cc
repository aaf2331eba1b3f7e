#include "remote/fanout.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "remote/settings.h"
#include "support/read_file.h"

namespace {

struct Captured {
  std::string out;
  std::string err;
  std::string summary;  // the kinds and statuses, one system a line
};

std::string describe(const std::vector<remote::Outcome>& outcomes) {
  std::string text;
  for (const remote::Outcome& o : outcomes)
    text += o.label + " " + std::to_string(static_cast<int>(o.kind)) + " " + std::to_string(o.status) + "\n";
  return text;
}

// What the child has written so far to the file behind fd.
std::string writtenSoFar(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  return text;
}

void limitDescriptors(rlim_t most) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = most;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Runs the jobs (shell scripts) in a child with its streams captured;
// during(pid, standard output's descriptor) runs in the test meanwhile.
// descriptorLimit, when given, is the child's soft limit of open descriptors.
Captured runScripts(const std::vector<std::pair<std::string, std::string>>& scripts, int parallelism,
                    const std::function<void(pid_t, int)>& during = nullptr, rlim_t descriptorLimit = 0) {
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  FILE* summary = tmpfile();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    if (descriptorLimit != 0) limitDescriptors(descriptorLimit);
    std::vector<remote::Job> jobs;
    for (const auto& [label, script] : scripts) jobs.push_back({label, {"sh", "-c", script}});
    const std::string text = describe(remote::runJobs("/bin/sh", jobs, parallelism));
    fputs(text.c_str(), summary);
    fflush(summary);
    _exit(0);
  }
  if (during) during(pid, fileno(out));
  waitpid(pid, nullptr, 0);
  return {readAll(out), readAll(err), readAll(summary)};
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(RemoteFanout, LinesArriveWholeAndPrefixedOnTheirOwnStream) {
  // Each system writes its lines in pieces, with pauses, while the others write theirs.
  const std::string pieces =
      "for i in 1 2 3; do printf 'part-'; sleep 0.02; printf '%s\\n' $i; printf 'e%s\\n' $i >&2; done; "
      "printf 'no newline'";
  const Captured c = runScripts({{"alpha", pieces}, {"beta", pieces}, {"gamma", "exit 3"}}, 3);
  std::vector<std::string> expected;
  for (const char* name : {"alpha", "beta"}) {
    for (const char* line : {": part-1", ": part-2", ": part-3", ": no newline"})
      expected.push_back(std::string(name) + line);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedLines(c.out), expected);
  EXPECT_EQ(sortedLines(c.err), (std::vector<std::string>{"alpha: e1", "alpha: e2", "alpha: e3", "beta: e1",
                                                          "beta: e2", "beta: e3"}));
  EXPECT_EQ(c.summary, "alpha 0 0\nbeta 0 0\ngamma 1 3\n");
}

TEST(RemoteFanout, NoMoreSystemsAtOnceThanTheParallelismAndNoInputForAny) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fanout-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Each job counts the jobs running beside it through marker files.
  const std::string job = "cat; touch " + dir.string() + "/$$; sleep 0.1; ls " + dir.string() +
                          " | wc -l >> " + dir.string() + ".counts; rm " + dir.string() + "/$$";
  std::vector<std::pair<std::string, std::string>> scripts;
  for (int i = 0; i < 6; ++i) scripts.emplace_back("s" + std::to_string(i), job);
  const Captured c = runScripts(scripts, 2);
  std::ifstream counts(dir.string() + ".counts");
  int most = 0;
  for (int n; counts >> n;) most = std::max(most, n);
  std::filesystem::remove_all(dir);
  std::filesystem::remove(dir.string() + ".counts");
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 2);
  EXPECT_EQ(c.summary, "s0 0 0\ns1 0 0\ns2 0 0\ns3 0 0\ns4 0 0\ns5 0 0\n");
}

TEST(RemoteFanout, AnInterruptEndsTheRunningAndStartsNoMore) {
  const Captured c = runScripts(
      {{"slow", "echo started; exec sleep 30"}, {"ends-well", "trap 'kill $!; echo bye; exit 0' TERM; echo started; sleep 30 >/dev/null & wait"},
       {"queued", "echo never"}},
      2,
      [](pid_t pid, int out) {
        // Once both run (and the second has its handler), never on a guess of time.
        for (int i = 0; i < 1000; ++i) {
          const std::string soFar = writtenSoFar(out);
          if (soFar.find("slow: started") != std::string::npos &&
              soFar.find("ends-well: started") != std::string::npos)
            break;
          usleep(10 * 1000);
        }
        kill(pid, SIGTERM);
      });
  EXPECT_EQ(c.summary, "slow 3 143\nends-well 0 0\nqueued 4 0\n");
  EXPECT_EQ(sortedLines(c.out),
            (std::vector<std::string>{"ends-well: bye", "ends-well: started", "slow: started"}));
}

}  // namespace

namespace {

TEST(RemoteFanout, ASecondInterruptKillsWhatIgnoredTheFirst) {
  const Captured c = runScripts(
      {{"stubborn", "trap 'echo stays' TERM; echo started; while :; do sleep 0.05; done"}}, 1,
      [](pid_t pid, int out) {
        const auto waitFor = [out](const char* text) {
          for (int i = 0; i < 1000 && writtenSoFar(out).find(text) == std::string::npos; ++i) usleep(10 * 1000);
        };
        waitFor("started");
        kill(pid, SIGTERM);
        waitFor("stays");
        kill(pid, SIGINT);
      });
  EXPECT_EQ(c.summary, "stubborn 3 137\n");  // ended by SIGKILL
}

}  // namespace

namespace {

// The most systems at once, under the usual soft limit of 1024 descriptors:
// each running system holds the read ends of its pipes in the client. Each
// ssh starts with the limit the client was given.
TEST(RemoteFanout, RunsTheMostSystemsAtOnceUnderTheUsualDescriptorLimit) {
  std::vector<std::pair<std::string, std::string>> scripts;
  for (int i = 0; i < remote::kMostParallel; ++i) scripts.emplace_back("s" + std::to_string(i), "sleep 0.5");
  scripts.front().second = "ulimit -n; sleep 0.5";
  const Captured c = runScripts(scripts, remote::kMostParallel, nullptr, 1024);
  EXPECT_EQ(c.out, "s0: 1024\n");
  EXPECT_EQ(c.err, "");
  std::istringstream summary(c.summary);
  int succeeded = 0;
  for (std::string line; std::getline(summary, line);) succeeded += line.ends_with(" 0 0");
  EXPECT_EQ(succeeded, remote::kMostParallel);
}

}  // namespace
