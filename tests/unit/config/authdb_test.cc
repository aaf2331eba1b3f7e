/*
 * Checks how authorization lines are parsed and looked up, and then under which file conditions
 * such lines are accepted at all. The parsing cases pass literal text to authdbParse and ask
 * authdbHolds about one user, with group questions answered by the table below instead of the
 * system. The loading cases write a file into a scratch directory and call authdbLoad with the
 * owner it should expect. They compare stderr exactly, because a refused file is reported there
 * while the caller just gets a database without grants.
 */
#include "config/authdb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/case_name.h"
#include "support/scratch_dir.h"

namespace {

// A group database of its own, so that the cases do not depend on the host's.
std::optional<AuthGroup> fakeGroup(const std::string& name) {
  // Bob's primary group is 50, and carol is listed as a member although her own group is 100. The
  // entry with the empty name lists alice, so "a: @" would let her in if an empty group name were
  // ever looked up; that case expects false.
  static const std::map<std::string, AuthGroup> groups = {
      {"staff", {50, {"carol"}}},
      {"wheel", {10, {}}},
      {"", {77, {"alice"}}},
  };
  const auto found = groups.find(name);
  if (found == groups.end()) return std::nullopt;
  return found->second;
}

// Group 100 is not in the table, so alice cannot get in through her primary group.
const AuthUser kAlice{"alice", 100};
const AuthUser kBob{"bob", 50};    // staff by primary group
const AuthUser kCarol{"carol", 100};  // staff by member list

struct HoldCase {
  const char* text;
  AuthUser user;
  const char* authorization;
  bool holds;
};

class AuthDbHolds : public testing::TestWithParam<HoldCase> {};

TEST_P(AuthDbHolds, AnswersFromTheLines) {
  const AuthDb db = authdbParse(GetParam().text);
  EXPECT_EQ(authdbHolds(db, GetParam().user, GetParam().authorization, fakeGroup), GetParam().holds);
}

// Commas, blanks, tabs and a carriage return separate names, and an empty item as in "alice ,
// ,bob" is skipped. Several lines for one authorization add up: with "a: x", "a: y" and "a:
// alice", alice holds a. Authorization names have no hierarchy, so a.b does not give a, nor a a.b.
INSTANTIATE_TEST_SUITE_P(
    Lines, AuthDbHolds,
    testing::Values(HoldCase{"a: alice\n", kAlice, "a", true},
                    HoldCase{"a: alice\n", kBob, "a", false},
                    HoldCase{"a: alice,bob\n", kBob, "a", true},
                    HoldCase{"a:alice bob", kBob, "a", true},
                    HoldCase{"a:\talice , ,bob\r\n", kBob, "a", true},
                    HoldCase{"  a : alice\n", kAlice, "a", true},
                    HoldCase{"a: x\na: y\na: alice\n", kAlice, "a", true},
                    // Groups: the primary group or the member list.
                    HoldCase{"a: @staff\n", kBob, "a", true},
                    HoldCase{"a: @staff\n", kCarol, "a", true},
                    HoldCase{"a: @staff\n", kAlice, "a", false},
                    HoldCase{"a: @nosuch\n", kAlice, "a", false},
                    HoldCase{"a: @\n", kAlice, "a", false},
                    HoldCase{"a: staff\n", kBob, "a", false},
                    // Names are compared exactly.
                    HoldCase{"A: alice\n", kAlice, "a", false},
                    HoldCase{"a.b: alice\n", kAlice, "a", false},
                    HoldCase{"a: alice\n", kAlice, "a.b", false},
                    HoldCase{"a: Alice alicex\n", kAlice, "a", false},
                    HoldCase{"tarvos.admin.mendkit.read: alice\n", kAlice, "tarvos.admin.mendkit.write", false},
                    // Lines that grant nothing.
                    HoldCase{"a alice\n", kAlice, "a", false},
                    HoldCase{"# a: alice\n", kAlice, "a", false},
                    HoldCase{"   # a: alice\n", kAlice, "a", false},
                    HoldCase{"a:\n", kAlice, "a", false},
                    HoldCase{"", kAlice, "a", false}));

TEST(AuthDbLoad, TrustedFileIsRead) {
  ScratchDir dir;
  testing::internal::CaptureStderr();
  const AuthDb db = authdbLoad(dir.write("auth", "a: alice\n", 0600).c_str(), getuid());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(authdbHolds(db, kAlice, "a", fakeGroup));
}

// Absence is the one failure here that prints nothing; a file that exists but is refused gets a
// message.
TEST(AuthDbLoad, MissingFileGrantsNothingSilently) {
  ScratchDir dir;
  testing::internal::CaptureStderr();
  const AuthDb db = authdbLoad(dir.file("none").c_str(), getuid());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(db.grants.empty());
}

struct DistrustCase {
  const char* name;
  // Receives the path of a well-formed file and either changes its mode or owner or puts something
  // else in its place.
  void (*prepare)(const std::string& path);
  const char* reason;
};

class AuthDbDistrust : public testing::TestWithParam<DistrustCase> {};

TEST_P(AuthDbDistrust, GrantsNothingAndSaysWhy) {
  if (std::string(GetParam().name) == "Owner" && getuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  ScratchDir dir;
  // The text grants alice "a" and mode 0644 is acceptable, so whatever prepare changes is the sole
  // reason for the refusal.
  const std::string file = dir.write("auth", "a: alice\n", 0644);
  GetParam().prepare(file);
  testing::internal::CaptureStderr();
  // Passing the caller's own uid as the expected owner lets the mode and type cases run without
  // root.
  const AuthDb db = authdbLoad(file.c_str(), getuid());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            file + ": " + GetParam().reason + "; no authorizations are granted\n");
  EXPECT_FALSE(authdbHolds(db, kAlice, "a", fakeGroup));
}

void makeDirectory(const std::string& path) {
  // mkdir fails on a name that exists, so the regular file has to go first.
  unlink(path.c_str());
  mkdir(path.c_str(), 0755);
}
// Nobody opens the other end. A plain blocking open for reading would wait forever, so this case
// also shows that authdbLoad returns without a writer.
void makeFifo(const std::string& path) {
  unlink(path.c_str());
  mkfifo(path.c_str(), 0644);
}

// 0664 and 0646 each add a single write bit to 0644, so each message can be tied to its bit. In
// the Owner case a group of -1 tells chown to leave the group alone.
INSTANTIATE_TEST_SUITE_P(
    Files, AuthDbDistrust,
    testing::Values(
        DistrustCase{"GroupWritable", [](const std::string& p) { chmod(p.c_str(), 0664); }, "writable by group"},
        DistrustCase{"OtherWritable", [](const std::string& p) { chmod(p.c_str(), 0646); }, "writable by others"},
        DistrustCase{"Directory", makeDirectory, "not a regular file"},
        DistrustCase{"Fifo", makeFifo, "not a regular file"},
        DistrustCase{"Owner", [](const std::string& p) { (void)!chown(p.c_str(), getuid() + 1, static_cast<gid_t>(-1)); },
                     "not owned by root"}),
    CaseName());

TEST(AuthDbLoad, OnlyRootCountsAsOwnerByDefault) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  ScratchDir dir;
  const std::string file = dir.write("auth", "a: alice\n");
  // Asserted, since a file still owned by root would make the expectations below meaningless.
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  testing::internal::CaptureStderr();
  // Without a second argument the expected owner is root, even though root itself is the caller
  // here.
  const AuthDb db = authdbLoad(file.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), file + ": not owned by root; no authorizations are granted\n");
  EXPECT_TRUE(db.grants.empty());
}

}  // namespace
