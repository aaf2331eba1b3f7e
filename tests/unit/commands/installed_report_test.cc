// The report tool run through the child runner, its output parsed as it
// comes, and every way it can fail ending the process with status 127.
#include "commands/installed_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

std::string dataPath(const char* name) { return std::string(MENDOR_UNIT_DATA) + "/" + name; }

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

TEST(ReportProgram, ReportIsParsedFromTheToolsOutput) {
  ScratchDir dir;
  const std::string tool = dir.script("instlist",
                                      "echo \"Patch: A-01 Obsoletes: $0-0 Requires: A$1 Incompatibles: Packages: p\"\n"
                                      "echo \"Patch: B-01 Obsoletes: A-01 Requires: Incompatibles: Packages:\"");
  Inventory inventory;
  loadInstalledFromProgram(tool.c_str(), inventory);
  ASSERT_EQ(inventory.records.size(), 2u);
  const InstalledUpdate& first = inventory.records[0];
  ASSERT_EQ(inventory.obsoletes(first).size(), 1u);
  EXPECT_EQ(inventory.text(inventory.obsoletes(first)[0]), tool + "-0");
  ASSERT_EQ(inventory.requirements(first).size(), 1u);
  EXPECT_EQ(inventory.text(inventory.requirements(first)[0]), "A-p");
  EXPECT_EQ(inventory.text(inventory.records[1].id), "B-01");
}

// A line that breaks the grammar is said as soon as it is read, and the
// tool's status is not asked for.
TEST(ReportProgram, BrokenLineEndsWithWhatWasExpected) {
  ScratchDir dir;
  const std::string tool = dir.script("instlist", "echo Heading; exit 3");
  Inventory inventory;
  EXPECT_EXIT(loadInstalledFromProgram(tool.c_str(), inventory), testing::ExitedWithCode(127),
              "^expected \"Patch:\", got \"Heading\"\n$");
}

struct FailureCase {
  const char* name;
  const char* tool;    // below the test data, or absolute
  const char* message;  // after the tool's path
};

class ReportProgramFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ReportProgramFailure, EndsWithStatus127) {
  const std::string tool = GetParam().tool[0] == '/' ? GetParam().tool : dataPath(GetParam().tool);
  Inventory inventory;
  EXPECT_EXIT(loadInstalledFromProgram(tool.c_str(), inventory), testing::ExitedWithCode(127),
              "^" + escaped(tool + GetParam().message) + "\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ReportProgramFailure,
    testing::Values(FailureCase{"FailsAfterItsLines", "instlist_two_lines.sh", ": ended with exit code 3"},
                    FailureCase{"ExitsOne", "/bin/false", ": ended with exit code 1"},
                    // The child says why; nothing follows.
                    FailureCase{"CannotBeExecuted", "no_such_report_tool", ": No such file or directory"}),
    [](const testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

TEST(ReportProgram, SucceedingWithoutOutputIsAnEmptyReport) {
  Inventory inventory;
  loadInstalledFromProgram("/bin/true", inventory);
  EXPECT_TRUE(inventory.records.empty());
}

}  // namespace
