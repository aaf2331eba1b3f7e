/*
 * Checks the ssh command lines by what a shell makes of them as well as by their text.
 * wordsAfterShell has /bin/sh split a command, and the words put in must come back. sshFor builds
 * the whole argument list, in which has() looks for neighbouring words. A proxy command goes
 * through expandTokens first and the shell second, the order in which ssh treats it.
 */
#include "remote/ssh_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// The words /bin/sh makes of a command line, each as printf gives it back.
Words wordsAfterShell(const std::string& line) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    // printf ends each word with a NUL, the one byte no word can hold, so that newlines and empty
    // words survive: a, an empty word and b come back as a\0\0b\0.
    const std::string script = "set -- " + line + "; printf '%s\\0' \"$@\"";
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent's write end has to go, or read would never see the end of the output. Reading comes
  // before waitpid, so that a child with more output than the pipe holds cannot block for good.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  Words words;
  for (size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
    words.push_back(out.substr(start, end - start));
  return words;
}

// Left unquoted, "a b" would come back as two words, "" as none, and $(...) as the output of a
// command that had run.
const Words kHostileWords = {
    "plain", "", "it's", "'", "''\\''", "a b", "$(touch /tmp/pwned)", "`id`", "; reboot", "x\ny",
    "\"quoted\"", "back\\slash", "*", "~root", "$HOME", "%h%%", "a|b&c>d<e"};

TEST(RemoteCommand, EveryWordReachesTheRemoteShellAsOneWord) {
  remote::Request request;
  request.subcommand = "set";
  request.toolArgs = kHostileWords;
  Words expected = {"/usr/sbin/mendor", "set", "-L"};
  expected.insert(expected.end(), kHostileWords.begin(), kHostileWords.end());
  EXPECT_EQ(wordsAfterShell(remote::remoteCommand(request, remote::Input::callers)), expected);
}

TEST(RemoteCommand, RebootTakesNoLocalMarkerAndAHeldInputIsTheInterrupt) {
  remote::Request request;
  request.subcommand = "reboot";
  EXPECT_EQ(remote::remoteCommand(request, remote::Input::callers), "'/usr/sbin/mendor' 'reboot'");
  EXPECT_EQ(remote::remoteCommand(request, remote::Input::held), "'/usr/sbin/mendor' 'reboot' '--interrupt-on-eof'");
  request.subcommand = "add";
  EXPECT_EQ(remote::remoteCommand(request, remote::Input::held),
            "'/usr/sbin/mendor' 'add' '--interrupt-on-eof' '-L'");
}

Words sshFor(const remote::Request& request, const remote::Target& target, bool ownInput) {
  return remote::sshArguments(request, target, ownInput ? remote::Input::callers : remote::Input::held);
}

bool has(const Words& words, const Words& run) {
  return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

TEST(SshArguments, NeverPromptBoundTheConnectAndEndOptionsBeforeTheHost) {
  remote::Request request;
  request.subcommand = "list";
  request.username = "ann";
  const Words args = sshFor(request, remote::Target{"alpha", "alpha", "", false}, false);
  EXPECT_EQ(args.front(), "ssh");
  for (const Words& run : {Words{"-o", "BatchMode=yes"}, Words{"-o", "ConnectTimeout=10"},
                           Words{"-o", "StrictHostKeyChecking=yes"}, Words{"-l", "ann"},
                           Words{"--", "alpha", "'/usr/sbin/mendor' 'list' '--interrupt-on-eof' '-L'"}})
    EXPECT_TRUE(has(args, run)) << run.front();
  EXPECT_FALSE(has(args, {"-n"}));  // its input is the client's pipe
  // The remote command is one argument with its quotes inside, because ssh joins separate
  // arguments with blanks before the remote shell splits them again.
  EXPECT_EQ(args.back(), "'/usr/sbin/mendor' 'list' '--interrupt-on-eof' '-L'");
}

TEST(SshArguments, TrustAcceptsANewKeyAndOneSystemKeepsStandardInput) {
  remote::Request request;
  request.subcommand = "remove";
  request.trust = true;
  const Words args = sshFor(request, remote::Target{"mgmt", "mgmt", "2222", false}, true);
  EXPECT_TRUE(has(args, {"-o", "StrictHostKeyChecking=accept-new"}));
  EXPECT_TRUE(has(args, {"-p", "2222", "--", "mgmt"}));
  EXPECT_FALSE(has(args, {"-n"}));
}

// What ssh does to a proxy command before its shell runs it.
std::string expandTokens(const std::string& command) {
  std::string expanded;
  for (size_t i = 0; i < command.size(); ++i) {
    if (command[i] == '%' && i + 1 < command.size()) {
      // %p becomes 22 and a doubled % becomes one. Other tokens become ?, so a % that was not
      // doubled shows up: mg%%mt gives mg%mt, but mg%mt gives mg?t.
      expanded += command[i + 1] == 'p' ? "22" : command[i + 1] == '%' ? "%" : "?";
      ++i;
    } else {
      expanded += command[i];
    }
  }
  return expanded;
}

TEST(SshArguments, TheManagementHostRelaysWithTheSamePolicyAndQuotedNames) {
  remote::Request request;
  request.subcommand = "list";
  request.username = "ann";
  request.jump = remote::JumpHost{"mg%mt", "2222"};
  // The target's name closes a quote, holds a command and ends like a token. It must come through
  // ssh's expansion and the shell unchanged, inside the brackets of -W with port 22, while 2222
  // goes to the relay's own -p.
  const Words args = sshFor(request, remote::Target{"a';reboot;'%h", "a';reboot;'%h", "", true}, false);
  const auto proxy = std::find_if(args.begin(), args.end(), [](const std::string& w) {
    return w.starts_with("ProxyCommand=");
  });
  ASSERT_NE(proxy, args.end());
  const Words relay = wordsAfterShell(expandTokens(proxy->substr(std::string("ProxyCommand=").size())));
  ASSERT_FALSE(relay.empty());
  EXPECT_EQ(relay.front(), "/usr/bin/ssh");
  for (const Words& run : {Words{"-o", "BatchMode=yes"}, Words{"-o", "StrictHostKeyChecking=yes"},
                           Words{"-l", "ann", "-p", "2222"}, Words{"-W", "[a';reboot;'%h]:22", "--", "mg%mt"}})
    EXPECT_TRUE(has(relay, run)) << run.front();
  // Nothing may follow the management host, since ssh would take further words as a command.
  EXPECT_EQ(relay.back(), "mg%mt");
}

}  // namespace
