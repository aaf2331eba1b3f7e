// The filter tables of add on the installer's output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "commands/add.h"
#include "runtime/readlogfile.h"

namespace {

// The two streams are kept apart because a table decides for each line which one it goes to, if it
// is shown at all.
struct ShownByAdd {
  std::string out;
  std::string err;
};

// The installer's output through the table; the log its last log line
// names is forgotten, unshown.
ShownByAdd filtered(const FilterRule* table, const std::string& text) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  // The whole text goes in before anything reads it, so it has to fit in the pipe's buffer; a
  // longer one would block here.
  if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  // The reader meets the end of its input only once no write end is open.
  close(fds[1]);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  FilterPass pass(table);
  filterStream(fds[0], pass);
  // A null argument flushes every output stream, so nothing is left in a stdio buffer when the
  // captured text is collected.
  fflush(nullptr);
  ShownByAdd shown;
  shown.out = testing::internal::GetCapturedStdout();
  shown.err = testing::internal::GetCapturedStderr();
  return shown;
}

// The name becomes the last part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct FilterCase {
  const char* name;
  const char* input;
  const char* out;
  const char* err;
};

class AddOutFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(AddOutFilter, ShowsWhatTheInstallerMeans) {
  const ShownByAdd shown = filtered(addOutFilter, GetParam().input);
  EXPECT_EQ(shown.out, GetParam().out);
  EXPECT_EQ(shown.err, GetParam().err);
}

// A hidden stretch runs from its heading over the indented lines below it. The first unindented
// line ends it and is then judged by the table like any other: "Done." is shown, while "Patch
// 111111-01 failed." goes to standard error. An indented line after that end is shown again.
INSTANTIATE_TEST_SUITE_P(
    Lines, AddOutFilter,
    testing::Values(
        FilterCase{"ChatterIsDropped",
                   "\nChecking installed patches...\nVerifying sufficient space\nUpdinstall is terminating.\n"
                   "Installing patch packages...\nExecuting postpatch script...\nExecuting prepatch script...\n"
                   "See updinstall(1M) for more.\n",
                   "", ""},
        FilterCase{"InstalledPackagesAreHidden",
                   "Patch packages installed:\n  ORVXa\n  ORVXb\nDone.\n  indented after\n", "Done.\n  indented after\n",
                   ""},
        FilterCase{"StretchClosingLineGoesOnToTheRows", "Patch packages installed:\n  ORVXa\nPatch 111111-01 failed.\n",
                   "", "Patch 111111-01 failed.\n"},
        FilterCase{"FailuresGoToStandardError", "Patch 111111-01 failed\nPatch 111111-01 has already been applied.\n",
                   "", "Patch 111111-01 failed\nPatch 111111-01 has already been applied.\n"},
        FilterCase{"LogLineIsDropped", "See /var/log/updinstall/111111-01/log for details\n", "", ""},
        FilterCase{"OtherLinesAreShown", "Patch 111111-01 is installed\nsomething else\n",
                   "Patch 111111-01 is installed\nsomething else\n", ""}),
    [](const testing::TestParamInfo<FilterCase>& p) { return p.param.name; });

// A log that opens a hidden stretch hides nothing of the installer's own
// output: its next indented line shows as after a plain log.
TEST(AddOutFilter, LogThatOpensAStretchLeavesTheInstallerShown) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char directory[] = "/tmp/add-filter-test.XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string log = std::string(directory) + "/log";
  for (const char* text : {"plain\n", "Package not patched\n"}) {
    FILE* file = fopen(log.c_str(), "w");
    fputs(text, file);
    fclose(file);
    // The log is named twice because the log of the last such line stays unshown. Only standard
    // output is compared below.
    const ShownByAdd shown = filtered(addOutFilter, "See " + log + " for details\nSee " + log + " for details\n  indented\n");
    EXPECT_EQ(shown.out, "  indented\n") << "after the log \"" << text << "\"";
  }
  // rmdir removes only an empty directory, so the log has to go first.
  unlink(log.c_str());
  rmdir(directory);
}

// The empty line is one that addOutFilter drops; here it must come through unchanged and in its
// place.
TEST(AddErrFilter, EveryLineGoesToStandardError) {
  const ShownByAdd shown = filtered(addErrFilter, "one\n\n  two\n");
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(shown.err, "one\n\n  two\n");
}

}  // namespace
