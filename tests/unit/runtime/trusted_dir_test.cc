// The directory rule for root tools, on paths every host has, and its messages.
#include "runtime/trusted_dir.h"

#include <gtest/gtest.h>

#include "runtime/secrets.h"

namespace {

// One path with the verdict expected for it. The culprit is the leading part of the path at which
// judging stopped, and is empty when the path is trusted.
struct TrustCase {
  const char* path;
  DirTrust trust;
  const char* culprit;
};

class RootDirectory : public testing::TestWithParam<TrustCase> {};

// Parts that do not exist are passed over, so a path still to be created is judged by the
// directories above it.
TEST_P(RootDirectory, JudgesEveryPartThatExists) {
  const DirVerdict verdict = judgeRootDirectory(GetParam().path);
  EXPECT_EQ(verdict.trust, GetParam().trust);
  EXPECT_EQ(verdict.culprit, GetParam().culprit);
}

// Only parts that are exactly . or .. are refused; names such as ... or ..x are ordinary. A dot
// part is reported even below a directory that does not exist. The culprit keeps the slashes as
// written up to its end: //./etc gives //. and /etc/./ gives /etc/. without the last slash. The
// /tmp case relies on the usual mode, writable by everyone.
INSTANTIATE_TEST_SUITE_P(
    Paths, RootDirectory,
    testing::Values(TrustCase{"/", DirTrust::Trusted, ""}, TrustCase{"//etc///", DirTrust::Trusted, ""},
                    TrustCase{"/nonexistent-dir/below/it", DirTrust::Trusted, ""},
                    TrustCase{"/etc/...", DirTrust::Trusted, ""}, TrustCase{"/.etc/..x", DirTrust::Trusted, ""},
                    TrustCase{"/etc/../nonexistent-dir", DirTrust::DotPart, "/etc/.."},
                    TrustCase{"/nonexistent-dir/../etc", DirTrust::DotPart, "/nonexistent-dir/.."},
                    TrustCase{"/etc/.", DirTrust::DotPart, "/etc/."}, TrustCase{"//./etc", DirTrust::DotPart, "//."},
                    TrustCase{"/etc/./", DirTrust::DotPart, "/etc/."},
                    TrustCase{"spool", DirTrust::NotAbsolute, "spool"}, TrustCase{"", DirTrust::NotAbsolute, ""},
                    TrustCase{"/etc/passwd", DirTrust::NotDirectory, "/etc/passwd"},
                    TrustCase{"/etc/passwd/x", DirTrust::NotDirectory, "/etc/passwd"},
                    TrustCase{"/tmp/new", DirTrust::OtherWritable, "/tmp"}));

// The message starts with the path as given and then names the culprit. When the path is already
// the mask, the culprit is masked too, since it would reveal the start of the secret. Control
// characters are escaped in both places.
TEST(RootDirectory, OneMessageForEachVerdictAndASecretStaysMasked) {
  EXPECT_EQ(dirTrustMessage("bo", {DirTrust::NotAbsolute, "bo"}), "bo:  not an absolute path");
  EXPECT_EQ(dirTrustMessage("/a/../b", {DirTrust::DotPart, "/a/.."}), "/a/../b: /a/.. ends in . or ..");
  EXPECT_EQ(dirTrustMessage("/a/b", {DirTrust::NotOwnedByRoot, "/a"}), "/a/b: /a is not owned by root");
  EXPECT_EQ(dirTrustMessage("/a", {DirTrust::GroupWritable, "/a"}), "/a: /a is writable by group");
  EXPECT_EQ(dirTrustMessage("/a", {DirTrust::OtherWritable, "/a"}), "/a: /a is writable by others");
  EXPECT_EQ(dirTrustMessage("/a/b", {DirTrust::NotDirectory, "/a"}), "/a/b: /a is not a directory");
  // The third field carries the errno value whose system text ends the message; the other verdicts
  // need none.
  EXPECT_EQ(dirTrustMessage("/a/b", {DirTrust::Unchecked, "/a", EACCES}), "/a/b: /a cannot be checked: Permission denied");
  EXPECT_EQ(dirTrustMessage(kSecretMask, {DirTrust::NotOwnedByRoot, "/a"}), "********: ******** is not owned by root");
  EXPECT_EQ(dirTrustMessage("/a\x1b/b", {DirTrust::NotOwnedByRoot, "/a\x1b"}), "/a\\033/b: /a\\033 is not owned by root");
}

TEST(Secrets, EveryOccurrenceIsMaskedLongestFirstAndEmptyNever) {
  secretClear();
  secretRegister("");
  secretRegister("/var/bo");
  secretRegister("/var/bo/x");
  EXPECT_EQ(secretMasked("-B /var/bo/x and /var/bo."), "-B ******** and ********.");
  EXPECT_EQ(secretMasked("nothing here"), "nothing here");
  secretClear();
}

}  // namespace
