#include <cstdio>
#include <cstdlib>
#include <string>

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
  fclose(out);
  EXPECT_EQ(std::string(buffer, size), GetParam().printed);
  free(buffer);
}

INSTANTIATE_TEST_SUITE_P(Usage, PrefixEachLine,
                         testing::Values(PrefixCase{"a\nb\n", "> a\n> b\n"}, PrefixCase{"a\nb", "> a\n> b\n"},
                                         PrefixCase{"a\n\nb\n", "> a\n> \n> b\n"}, PrefixCase{"\n", "> \n"},
                                         PrefixCase{"", ""}, PrefixCase{nullptr, ""}));

std::string expectedListing() {
  std::string listing = "Usage:\n";
  for (const Command& command : commandTable()) {
    for (const char* text : command.usage()) {
      std::string rest = text;
      for (size_t newline; (newline = rest.find('\n')) != std::string::npos; rest.erase(0, newline + 1))
        listing += "    " + rest.substr(0, newline + 1);
      if (!rest.empty()) listing += "    " + rest + "\n";
    }
  }
  return listing;
}

TEST(Usage, ListsEverySubcommandInTableOrderAndEndsWithStatusZero) {
  const auto result = runInChild([] { usage(); });
  EXPECT_EQ(result.status, kExitSuccess);
  EXPECT_EQ(result.err, expectedListing());
  EXPECT_TRUE(result.err.starts_with("Usage:\n    mendor add\n        -i patch-id ...\n"));
  // reboot prints nothing, so list follows update directly.
  EXPECT_TRUE(result.err.ends_with("        -d patch-dir\n    mendor list\n")) << result.err;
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

TEST(FatalSyntax, WithoutAFormatPrintsOnlyTheEmptyLineAndTheUsage) {
  EXPECT_EXIT(fatalSyntax(probeRecord(), nullptr), testing::ExitedWithCode(kExitSyntax),
              "^\nUsage:\n    probe \\[opts\\]\n        -a\n$");
}

}  // namespace
