#include "remote/fanout.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
  double seconds = 0;   // the whole run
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

// Runs the jobs (shell scripts) in a child, the leader of a process group of
// its own, with its streams captured; during(pid, standard output's
// descriptor) runs in the test meanwhile. descriptorLimit, when given, is the
// child's soft limit of open descriptors.
Captured runScripts(const std::vector<std::pair<std::string, std::string>>& scripts, remote::RunOptions options,
                    const std::function<void(pid_t, int)>& during = nullptr, rlim_t descriptorLimit = 0) {
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  FILE* summary = tmpfile();
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    if (descriptorLimit != 0) limitDescriptors(descriptorLimit);
    std::vector<remote::Job> jobs;
    for (const auto& [label, script] : scripts) jobs.push_back({label, {"sh", "-c", script}});
    const remote::RunResult result = remote::runJobs("/bin/sh", jobs, options);
    std::string text = describe(result.outcomes);
    for (const remote::GatheredOutput& g : result.gathered) text += "[" + g.out + "|" + g.err + "]";
    fputs(text.c_str(), summary);
    fflush(summary);
    _exit(0);
  }
  setpgid(pid, pid);
  if (during) during(pid, fileno(out));
  waitpid(pid, nullptr, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  return {readAll(out), readAll(err), readAll(summary), took.count()};
}

remote::RunOptions atOnce(int parallelism) {
  remote::RunOptions options;
  options.parallelism = parallelism;
  return options;
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Waits, never on a guess of time, until the output so far holds every text.
void waitForOutput(int out, const std::vector<std::string>& texts) {
  for (int i = 0; i < 1000; ++i) {
    const std::string soFar = writtenSoFar(out);
    if (std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return soFar.find(t) != std::string::npos; }))
      return;
    usleep(10 * 1000);
  }
}

// What the mendor on a system does with the client's pipe: it reads it, and
// its end is an interrupt.
constexpr const char* kStopsAtEndOfInput = "echo started; cat >/dev/null; echo stopping; exit 130";

TEST(RemoteFanout, LinesArriveWholeAndPrefixedOnTheirOwnStream) {
  // Each system writes its lines in pieces, with pauses, while the others write theirs.
  const std::string pieces =
      "for i in 1 2 3; do printf 'part-'; sleep 0.02; printf '%s\\n' $i; printf 'e%s\\n' $i >&2; done; "
      "printf 'no newline'";
  const Captured c = runScripts({{"alpha", pieces}, {"beta", pieces}, {"gamma", "exit 3"}}, atOnce(3));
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

TEST(RemoteFanout, ControlCharactersAreEscapedAndALongLineStaysOneLine) {
  const size_t longest = 3 * 65536 + 5;
  const std::string longLine = "head -c " + std::to_string(longest) + " /dev/zero | tr '\\0' x; echo";
  const Captured c = runScripts(
      {{"hostile", "printf 'a\\033]0;x\\007\\rbeta: forged\\tok\\n'"},
       {"long", longLine},
       {"chatty", "for i in $(seq 50); do echo line-$i; done"}},
      atOnce(3));
  const std::vector<std::string> lines = sortedLines(c.out);
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_TRUE(std::count(lines.begin(), lines.end(), "hostile: a\\033]0;x\\007\\015beta: forged\tok") == 1) << c.out.substr(0, 300);
  EXPECT_TRUE(std::count(lines.begin(), lines.end(), "long: " + std::string(longest, 'x')) == 1);
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("hostile: ") || line.starts_with("long: ") || line.starts_with("chatty: line-"));
}

// The start of a long line and another system's lines are both waiting when
// the client looks: the other lines wait for the long one's end.
TEST(RemoteFanout, LinesReadyBesideALongLineWaitForItsEnd) {
  const std::string dir = testing::TempDir() + "/longline-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const auto gate = [&dir](const char* name) {
    return "touch " + dir + "/" + name + "; while [ ! -e " + dir + "/go ]; do sleep 0.01; done; ";
  };
  const Captured c = runScripts(
      {{"long", gate("long") + "head -c 65536 /dev/zero | tr '\\0' x; touch " + dir + "/wrote-long; sleep 0.2; echo tail"},
       {"chatty", gate("chatty") + "echo one; echo two; touch " + dir + "/wrote-chatty"}},
      atOnce(2), [&dir](pid_t pid, int) {
        const auto waitFor = [&dir](const char* name) {
          for (int i = 0; i < 1000 && !std::filesystem::exists(dir + "/" + name); ++i) usleep(10 * 1000);
        };
        waitFor("long");
        waitFor("chatty");
        kill(pid, SIGSTOP);  // both write while the client does not look
        std::ofstream(dir + "/go").put('\n');
        waitFor("wrote-long");
        waitFor("wrote-chatty");
        kill(pid, SIGCONT);
      });
  std::filesystem::remove_all(dir);
  // Whichever comes first (the client may read the long line's start in pieces, none long
  // yet), no line of the other system lands inside it.
  EXPECT_EQ(sortedLines(c.out),
            (std::vector<std::string>{"chatty: one", "chatty: two", "long: " + std::string(65536, 'x') + "tail"}));
}

TEST(RemoteFanout, NoMoreSystemsAtOnceThanTheParallelism) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fanout-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Each job counts the jobs running beside it through marker files.
  const std::string job = "touch " + dir.string() + "/$$; sleep 0.1; ls " + dir.string() + " | wc -l >> " +
                          dir.string() + ".counts; rm " + dir.string() + "/$$";
  std::vector<std::pair<std::string, std::string>> scripts;
  for (int i = 0; i < 6; ++i) scripts.emplace_back("s" + std::to_string(i), job);
  const Captured c = runScripts(scripts, atOnce(2));
  std::ifstream counts(dir.string() + ".counts");
  int most = 0;
  for (int n; counts >> n;) most = std::max(most, n);
  std::filesystem::remove_all(dir);
  std::filesystem::remove(dir.string() + ".counts");
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 2);
  EXPECT_EQ(c.summary, "s0 0 0\ns1 0 0\ns2 0 0\ns3 0 0\ns4 0 0\ns5 0 0\n");
}

TEST(RemoteFanout, AnInterruptOfTheGroupClosesEachInputWaitsAndStartsNoMore) {
  const Captured c = runScripts(
      {{"stops", std::string("trap 'echo got-the-signal' INT; ") + kStopsAtEndOfInput},
       {"finishes", "echo started; cat >/dev/null; echo done"},
       {"queued", "echo never"}},
      atOnce(2), [](pid_t pid, int out) {
        waitForOutput(out, {"stops: started", "finishes: started"});
        kill(-pid, SIGINT);  // as the terminal's ^C: to the whole group
      });
  EXPECT_EQ(c.summary, "stops 4 130\nfinishes 0 0\nqueued 5 0\n");
  EXPECT_EQ(sortedLines(c.out), (std::vector<std::string>{"finishes: done", "finishes: started", "stops: started",
                                                          "stops: stopping"}));
}

TEST(RemoteFanout, ASecondInterruptGivesUpOnTheRunningAtOnce) {
  const Captured c = runScripts(
      {{"stubborn", "echo started; exec sleep 30"}, {"quick", "exit 0"}}, atOnce(2), [](pid_t pid, int out) {
        waitForOutput(out, {"stubborn: started"});
        kill(pid, SIGTERM);
        usleep(100 * 1000);
        kill(pid, SIGINT);
      });
  EXPECT_EQ(c.summary, "stubborn 4 -1\nquick 0 0\n");
  EXPECT_EQ(c.err, "Interrupted again: not waiting for stubborn, which may still be working.\n");
  EXPECT_LT(c.seconds, 5);
}

TEST(RemoteFanout, ASystemPastTheTimeOutIsAskedToStopThenKilledWhileTheOthersFinish) {
  remote::RunOptions options = atOnce(4);
  options.timeoutSeconds = 1;
  const Captured c = runScripts({{"silent", "exec sleep 30"},
                                 {"stops", kStopsAtEndOfInput},
                                 {"fine", "sleep 0.2; echo fine"},
                                 {"after", "echo after"}},
                                options);
  EXPECT_EQ(c.summary, "silent 3 137\nstops 3 130\nfine 0 0\nafter 0 0\n");
  EXPECT_LT(c.seconds, 2.0);
}

TEST(RemoteFanout, NoSystemStartsOnceTheFailureBudgetIsSpent) {
  remote::RunOptions options = atOnce(1);
  options.maxFailed = 2;
  const Captured c = runScripts({{"a", "exit 1"}, {"b", "exit 0"}, {"c", "exit 255"}, {"d", "exit 0"}}, options);
  EXPECT_EQ(c.summary, "a 1 1\nb 0 0\nc 2 255\nd 5 0\n");
}

TEST(RemoteFanout, GatheredOutputIsHeldPerSystemAndStreamEscaped) {
  remote::RunOptions options = atOnce(2);
  options.gather = true;
  const Captured c = runScripts({{"a", "echo one; echo two >&2; printf 'x\\033'"}, {"b", "echo one"}}, options);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(c.summary, "a 0 0\nb 0 0\n[one\nx\\033\n|two\n][one\n|]");
}

TEST(RemoteFanout, OneSystemSharesTheStreamsAndASecondInterruptGivesUpOnIt) {
  const Captured c = runScripts(
      {{"stubborn", "trap 'echo stays' TERM; echo started; while :; do sleep 0.05; done"}}, atOnce(1),
      [](pid_t pid, int out) {
        waitForOutput(out, {"started"});
        kill(pid, SIGTERM);
        waitForOutput(out, {"stays"});
        kill(pid, SIGINT);
      });
  EXPECT_EQ(c.out.substr(0, 8), "started\n");  // unprefixed
  EXPECT_EQ(c.summary, "stubborn 4 -1\n");
}

}  // namespace

namespace {

// The most systems at once, under the usual soft limit of 1024 descriptors:
// each running system holds its input's write end and the read ends of its
// output in the client. Each ssh starts with the limit the client was given.
TEST(RemoteFanout, RunsTheMostSystemsAtOnceUnderTheUsualDescriptorLimit) {
  std::vector<std::pair<std::string, std::string>> scripts;
  for (int i = 0; i < remote::kMostParallel; ++i) scripts.emplace_back("s" + std::to_string(i), "sleep 0.5");
  scripts.front().second = "ulimit -n; sleep 0.5";
  const Captured c = runScripts(scripts, atOnce(remote::kMostParallel), nullptr, 1024);
  EXPECT_EQ(c.out, "s0: 1024\n");
  EXPECT_EQ(c.err, "");
  std::istringstream summary(c.summary);
  int succeeded = 0;
  for (std::string line; std::getline(summary, line);) succeeded += line.ends_with(" 0 0");
  EXPECT_EQ(succeeded, remote::kMostParallel);
}

}  // namespace
