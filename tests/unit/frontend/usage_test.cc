/*
 * Checks the usage texts and how the functions that print them end: usage leaves with success,
 * printUsageFor returns to its caller, and fatalSyntax leaves with the syntax status after its
 * message. The output is caught in a child, except for prefixEachLine, which writes to a stream in
 * memory. For the full listing, linesOf cuts the text into lines and synopsisNames picks the
 * subcommand names out of them.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "frontend/frontend_internal.h"
#include "support/driver_state.h"
#include "runtime/fatal.h"

namespace {

using testsupport::kProbeUsage;
using testsupport::probeRecord;
using testsupport::runInChild;

struct PrefixCase {
  const char* text;
  const char* printed;
};

class PrefixEachLine : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixEachLine, PutsThePrefixBeforeEveryLine) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  prefixEachLine(out, "> ", GetParam().text);
  // buffer and size are set for certain only after the stream is flushed or closed, so this must
  // come before they are read. The buffer then belongs to the caller, who frees it.
  fclose(out);
  EXPECT_EQ(std::string(buffer, size), GetParam().printed);
  free(buffer);
}

// A last line without a newline gets one, and an empty line still gets the prefix with its blank.
// Empty text and null print nothing, not even a prefix.
INSTANTIATE_TEST_SUITE_P(Usage, PrefixEachLine,
                         testing::Values(PrefixCase{"a\nb\n", "> a\n> b\n"}, PrefixCase{"a\nb", "> a\n> b\n"},
                                         PrefixCase{"a\n\nb\n", "> a\n> \n> b\n"}, PrefixCase{"\n", "> \n"},
                                         PrefixCase{"", ""}, PrefixCase{nullptr, ""}));

// Text after the last newline is dropped: "a\nb" gives just "a".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The subcommands whose synopses the listing shows, in order, each once
// however many forms it has.
std::vector<std::string> synopsisNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    if (!line.starts_with("    mendor ")) continue;
    // "    mendor " is 11 characters long, so the name starts at 11. If no blank follows, as in "
    // mendor list", the count becomes huge and substr stops at the end of the line.
    const std::string name = line.substr(11, line.find(' ', 11) - 11);
    // Compares with the previous name alone, so a subcommand whose forms are not next to each
    // other would be listed twice and fail the test.
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  return names;
}

TEST(Usage, ListsEverySubcommandOnceIndentedUnderTheHeadingAndEndsWithStatusZero) {
  const auto result = runInChild([] { usage(); });
  EXPECT_EQ(result.status, kExitSuccess);
  const std::vector<std::string> lines = linesOf(result.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Usage:");
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with("    ")) << lines[i];
  // reboot has no synopsis of its own.
  EXPECT_EQ(synopsisNames(lines), (std::vector<std::string>{"add", "analyze", "download", "get", "getdocument",
                                                            "order", "remove", "set", "unset", "update", "list"}));
  EXPECT_TRUE(result.err.starts_with("Usage:\n    mendor add\n        -i patch-id ...\n"));
  EXPECT_TRUE(result.err.ends_with("        -d patch-dir\n    mendor list\n        -n system-name ...\n"
                                   "        -x mlist=system-list-file\n"
                                   "        --exclude system-list --parallel count --timeout seconds\n"
                                   "        --max-failed count --gather --failed file --results file\n"))
      << result.err;
}

TEST(Usage, PrintUsageForReturnsAfterTheUsage) {
  const auto result = runInChild([] { printUsageFor(probeRecord()); });
  EXPECT_EQ(result.status, testsupport::kReturned);
  EXPECT_EQ(result.err, kProbeUsage);
}

TEST(FatalSyntax, PrintsTheMessageAnEmptyLineAndTheUsage) {
  const auto result = runInChild([] { fatalSyntax(probeRecord(), "bad %s %d", "thing", 3); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, std::string("bad thing 3\n\n") + kProbeUsage);
}

// The matcher is a regular expression, hence the escaped brackets. A null format drops the message
// but keeps the empty line before the usage.
TEST(FatalSyntax, WithoutAFormatPrintsOnlyTheEmptyLineAndTheUsage) {
  EXPECT_EXIT(fatalSyntax(probeRecord(), nullptr), testing::ExitedWithCode(kExitSyntax),
              "^\nUsage:\n    probe \\[opts\\]\n        -a\n$");
}

}  // namespace
