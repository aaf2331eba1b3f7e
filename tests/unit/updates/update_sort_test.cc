// The dependency sorter: the set reduced and reported in dependency order.
#include "updates/update_sort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/update_tree.h"

namespace {

// Runs the sorter on small sets of updates and compares what it reports, in order, with the
// expected IDs or paths. An Update describes one pkginfo; makeUpdates writes such a list to disk
// and returns the paths in the same order, which the sorter falls back on where no requirement
// decides. The paths then go through sorted for sets that must succeed and through sortError for
// those that must stop with nothing reported. The last tests take one record from a sorted set and
// ask for words in its properties.
struct Update {
  std::string id;
  std::string requirements = "";
  std::string obsoletes = "";
  std::string directory = "";  // the ID when empty
};

void record(void* context, UpdateRecord* update) {
  static_cast<std::vector<std::string>*>(context)->push_back(sortedUpdateId(update));
}

// Makes the updates as directories below the tree and returns their paths.
std::vector<std::string> makeUpdates(const UpdateTree& tree, const std::vector<Update>& updates) {
  std::vector<std::string> paths;
  for (const Update& u : updates) {
    std::string pkginfo = "QELM_PATCHID=" + u.id + "\n";
    // An empty list writes no line at all, so these sets do not cover a key with an empty value.
    if (!u.requirements.empty()) pkginfo += "QELM_REQUIRES=" + u.requirements + "\n";
    if (!u.obsoletes.empty()) pkginfo += "QELM_OBSOLETES=" + u.obsoletes + "\n";
    paths.push_back(tree.update(u.directory.empty() ? u.id : u.directory, pkginfo));
  }
  return paths;
}

std::vector<std::string> sorted(const std::vector<std::string>& paths) {
  std::vector<std::string> reported;
  // The returned status holds an error when set, so false means that the whole set was sorted.
  EXPECT_FALSE(sortUpdates(paths, noArchives, [&](UpdateRecord* update) { record(&reported, update); }));
  return reported;
}

// The error that stops the sorting of the set, before anything is reported.
UpdateError sortError(const std::vector<std::string>& paths) {
  bool reported = false;
  const UpdateStatus failed = sortUpdates(paths, noArchives, [&](UpdateRecord*) { reported = true; });
  EXPECT_FALSE(reported);
  // A set that is sorted after all yields status 0 and this text, so the caller's comparison fails
  // with a readable message.
  return failed.value_or(UpdateError{0, "sorted without an error"});
}

struct OrderCase {
  const char* name;
  // The order is part of the case. In ObsoleteChain, Y-01 comes first and removes X-01 before X-01
  // can remove B-02, which stays; with X-01 first, B-02 is already gone when Y-01 removes X-01.
  std::vector<Update> updates;  // in the order of the paths array
  // A requirement that cannot be met changes nothing: A-01 needing B-03 stays in front of B-02. An
  // obsoleter can meet it only up to the revision it obsoletes, so E-01 obsoleting C-05 serves a
  // need for C-02, but not one for C-06.
  std::vector<std::string> expected;
};

class Order : public testing::TestWithParam<OrderCase> {};

// Updates are taken in array order, each one after what it requires. In Cycle, X-01 leads to Y-01,
// which needs X-01 again; that update is already under way, so the requirement is cut there and
// Y-01 comes out first.
TEST_P(Order, ReportsInDependencyOrder) {
  UpdateTree tree;
  EXPECT_EQ(sorted(makeUpdates(tree, GetParam().updates)), GetParam().expected);
}

// In WorkedExample A-02 displaces A-01; C-01 is taken first, leads to B-02 and that to A-02, which
// gives A-02, B-02, C-01, then D-01. With the obsoleter added, E-01 removes C-01 and takes its
// place for F-01, whose need for C-01 is covered by C-05, so E-01 is reported before F-01.
INSTANTIATE_TEST_SUITE_P(
    Sets, Order,
    testing::Values(
        OrderCase{"WorkedExample",
                  {{"C-01", "B-01"}, {"A-01"}, {"B-02", "A-02"}, {"A-02"}, {"D-01"}},
                  {"A-02", "B-02", "C-01", "D-01"}},
        OrderCase{"WorkedExampleWithObsoleter",
                  {{"C-01", "B-01"}, {"A-01"}, {"B-02", "A-02"}, {"A-02"}, {"D-01"}, {"F-01", "C-01"},
                   {"E-01", "", "C-05"}},
                  {"A-02", "B-02", "D-01", "E-01", "F-01"}},
        OrderCase{"Empty", {}, {}},
        OrderCase{"LowerRevisionIsDropped", {{"A-01"}, {"A-02"}}, {"A-02"}},
        OrderCase{"LowerRevisionAfterHigherIsDropped", {{"A-02"}, {"A-01", "", "", "A-01dir"}}, {"A-02"}},
        OrderCase{"UnrelatedKeepArrayOrder", {{"B-01"}, {"A-01"}}, {"B-01", "A-01"}},
        OrderCase{"RequiredComesFirst", {{"B-01", "A-01"}, {"A-01"}}, {"A-01", "B-01"}},
        OrderCase{"RequiredComesFirstWhenGivenFirst", {{"A-01"}, {"B-01", "A-01"}}, {"A-01", "B-01"}},
        OrderCase{"RequirementsInTheirListOrder", {{"C-01", "B-01 A-01"}, {"A-01"}, {"B-01"}},
                  {"B-01", "A-01", "C-01"}},
        OrderCase{"TransitiveRequirements", {{"C-01", "B-01"}, {"B-01", "A-01"}, {"A-01"}},
                  {"A-01", "B-01", "C-01"}},
        OrderCase{"ObsoletedBaseOutsideTheSet", {{"A-01", "", "Z-01"}, {"B-01"}}, {"A-01", "B-01"}},
        OrderCase{"ObsoletingEarlierRevisionOfOwnBase", {{"A-11", "", "A-10 B-01"}, {"B-02"}}, {"A-11"}},
        OrderCase{"ObsoletesIgnoreRevisions", {{"A-01", "", "B-01"}, {"B-09"}}, {"A-01"}},
        OrderCase{"ObsoleteChain", {{"Y-01", "", "X-01"}, {"X-01", "", "B-01"}, {"B-02"}}, {"Y-01", "B-02"}},
        OrderCase{"ObsoleteChainOtherOrder", {{"X-01", "", "B-01"}, {"Y-01", "", "X-01"}, {"B-02"}}, {"Y-01"}},
        OrderCase{"UnsatisfiedRequirement", {{"A-01", "B-03"}, {"B-02"}}, {"A-01", "B-02"}},
        OrderCase{"RequirementOnNonMember", {{"A-01", "Q-01"}}, {"A-01"}},
        OrderCase{"RequirementSatisfiedByObsoleter",
                  {{"A-01", "C-02"}, {"E-01", "", "C-05"}},
                  {"E-01", "A-01"}},
        OrderCase{"ObsoletedRevisionTooLowDoesNotSatisfy", {{"A-01", "C-06"}, {"E-01", "", "C-05"}},
                  {"A-01", "E-01"}},
        OrderCase{"Cycle", {{"X-01", "Y-01"}, {"Y-01", "X-01"}}, {"Y-01", "X-01"}},
        OrderCase{"CycleOfThree", {{"X-01", "Y-01"}, {"Y-01", "Z-01"}, {"Z-01", "X-01"}},
                  {"Z-01", "Y-01", "X-01"}},
        OrderCase{"OwnBaseRequirement", {{"A-02", "A-01"}}, {"A-02"}},
        OrderCase{"IdsComeFromPkginfo", {{"A-02", "", "", "A-01"}}, {"A-02"}}),
    [](const testing::TestParamInfo<OrderCase>& p) { return p.param.name; });

TEST(Order, SamePathTwiceIsReportedOnce) {
  UpdateTree tree;
  auto paths = makeUpdates(tree, {{"A-01"}});
  paths.push_back(paths.front());
  EXPECT_EQ(sorted(paths), std::vector<std::string>{"A-01"});
}

TEST(Order, OfEqualRevisionsTheLastNamedRemains) {
  UpdateTree tree;
  const auto paths = makeUpdates(tree, {{"A-01", "", "", "first"}, {"B-01"}, {"A-01", "", "", "second"}});
  std::vector<std::string> reported;
  // Paths are recorded here because both copies have the same ID. The later copy remains and keeps
  // its own place, behind B-01.
  EXPECT_FALSE(sortUpdates(paths, noArchives, [&](UpdateRecord* update) { reported.push_back(sortedUpdatePath(update)); }));
  EXPECT_EQ(reported, (std::vector<std::string>{paths[1], paths[2]}));
}

TEST(Order, SymbolicLinkToADirectoryIsReadAsDirectory) {
  UpdateTree tree;
  makeUpdates(tree, {{"A-01", "", "", "real"}});
  std::filesystem::create_directory_symlink(tree.path("real"), tree.path("A-01"));
  // With both a directory and an archive of that name present, the directory is used; noArchives
  // is passed, so this file is never unpacked.
  tree.write("A-01.jar", "not read\n");
  EXPECT_EQ(sorted({tree.path("A-01")}), std::vector<std::string>{"A-01"});
}

// The archive is handed to the extractor; the update is read from the
// directory of its name among the members extracted.
TEST(Order, ArchiveIsReadWhenNoDirectoryExists) {
  UpdateTree tree;
  // The file has to exist, since the sorter looks for the given path with .jar added once it finds
  // no directory. Its content does not matter to the extractor below.
  tree.write("A-01.jar", "an archive\n");
  tree.write("members/A-01/pkg/pkginfo", "QELM_PATCHID=A-01\n");
  makeUpdates(tree, {{"B-01", "A-01"}});
  std::vector<std::string> asked;
  const ArchiveExtractor extract = [&](const std::string& archive) -> UpdateResult<std::unique_ptr<ExtractedArchive>> {
    asked.push_back(archive);
    return std::unique_ptr<ExtractedArchive>(std::make_unique<PreparedArchive>(tree.path("members")));
  };
  std::vector<std::string> reported;
  // B-01 is named first but requires A-01, so the update from the archive is reported first, and
  // under the path of the archive, not the one that was passed in.
  EXPECT_FALSE(sortUpdates({tree.path("B-01"), tree.path("A-01")}, extract,
                           [&](UpdateRecord* update) { reported.push_back(sortedUpdatePath(update)); }));
  EXPECT_EQ(reported, (std::vector<std::string>{tree.path("A-01.jar"), tree.path("B-01")}));
  // B-01 is a directory and must not reach the extractor.
  EXPECT_EQ(asked, std::vector<std::string>{tree.path("A-01.jar")});
}

TEST(Order, UpdateWithoutPkginfoIsLeftOut) {
  UpdateTree tree;
  auto paths = makeUpdates(tree, {{"A-01"}});
  std::filesystem::create_directories(tree.path("B-01/pkg"));
  paths.push_back(tree.path("B-01"));
  testing::internal::CaptureStderr();
  // An ignored update does not stop the sorting, in contrast to the error cases below.
  EXPECT_EQ(sorted(paths), std::vector<std::string>{"A-01"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            tree.path("B-01") + ": does not look like a software patch, ignored\n");
}

TEST(OrderError, MissingUpdateStopsBeforeAnyReport) {
  UpdateTree tree;
  auto paths = makeUpdates(tree, {{"A-01"}});
  paths.push_back(tree.path("B-01"));
  const UpdateError error = sortError(paths);
  EXPECT_EQ(error.status, 126);
  // When neither a directory nor an archive is found, the message names the path as it was given,
  // without .jar.
  EXPECT_EQ(error.message, tree.path("B-01") + ": No such file or directory");
}

TEST(OrderError, ArchiveThatIsNoRegularFile) {
  UpdateTree tree;
  auto paths = makeUpdates(tree, {{"A-01"}});
  // A directory stands where the archive is expected: the name is found, so the error is not that
  // of a missing update, and the status is 125 instead of 126.
  std::filesystem::create_directories(tree.path("B-01.jar"));
  paths.push_back(tree.path("B-01"));
  const UpdateError error = sortError(paths);
  EXPECT_EQ(error.status, 125);
  EXPECT_EQ(error.message, tree.path("B-01.jar") + ": not a regular file.");
}

TEST(OrderError, ObsoletingOwnOrLaterRevisionOfOwnBase) {
  // Both a later and the very same revision are refused. An earlier one is allowed, as where A-11
  // obsoletes A-10 in the table above.
  for (const char* obsoleted : {"A-05", "A-03"}) {
    UpdateTree tree;
    const UpdateError error = sortError(makeUpdates(tree, {{"B-01"}, {"A-03", "", obsoleted}}));
    EXPECT_EQ(error.status, 125) << obsoleted;
    EXPECT_EQ(error.message, "A-03 obsoletes itself!") << obsoleted;
  }
}

TEST(OrderError, MalformedUpdateStopsBeforeAnyReport) {
  UpdateTree tree;
  auto paths = makeUpdates(tree, {{"A-01"}});
  paths.push_back(tree.update("B-01", "QELM_PATCHID=B-01\nQELM_REQUIRES=A01\n"));
  const UpdateError error = sortError(paths);
  EXPECT_EQ(error.status, 125);
  // The package directory between the two checked parts is named by tree.update, so only the start
  // and the end of the message are compared.
  EXPECT_TRUE(error.message.starts_with(tree.path("B-01/"))) << error.message;
  EXPECT_TRUE(error.message.ends_with("/pkginfo: Bad update ID A01")) << error.message;
}

// An error of the extractor is the sorter's own, and ends the reading.
TEST(OrderError, ExtractorErrorIsPassedOn) {
  UpdateTree tree;
  tree.write("A-01.jar", "an archive\n");
  auto paths = makeUpdates(tree, {{"B-01"}});
  // The failing archive goes in front of a valid update, which must not be reported in spite of
  // it.
  paths.insert(paths.begin(), tree.path("A-01"));
  const ArchiveExtractor failing = [](const std::string& archive) -> UpdateResult<std::unique_ptr<ExtractedArchive>> {
    return UpdateError{127, archive + ": unzip failed"};
  };
  const UpdateStatus failed = sortUpdates(paths, failing, [](UpdateRecord*) { ADD_FAILURE() << "reported"; });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 127);
  EXPECT_EQ(failed->message, tree.path("A-01.jar") + ": unzip failed");
}

// The callback captures nothing and so hands the record out through a static pointer, which is
// cleared first so that no record of an earlier call can be returned. The callers read the record
// after sortUpdates has returned, so the tests rely on it outliving that call.
UpdateRecord* onlyUpdate(const UpdateTree& tree, const std::string& properties) {
  static UpdateRecord* found;
  found = nullptr;
  EXPECT_FALSE(sortUpdates({tree.update("A-01", "QELM_PATCHID=A-01\n" + properties)}, noArchives,
                           [](UpdateRecord* update) { found = update; }));
  return found;
}

struct PropCase {
  const char* name;
  const char* properties;  // the pkginfo line, or empty for none
  const char* word;
  int expected;
};

class HasProp : public testing::TestWithParam<PropCase> {};

TEST_P(HasProp, MatchesWholeWords) {
  UpdateTree tree;
  const UpdateRecord* update = onlyUpdate(tree, GetParam().properties);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(hasUpdateProperty(update, GetParam().word), GetParam().expected);
}

// A word must match in full and in case: reconfig begins both listed words but equals neither,
// giving 0. Runs of spaces do not create words, and an empty properties line gives the same answer
// as none.
INSTANTIATE_TEST_SUITE_P(
    Words, HasProp,
    testing::Values(PropCase{"First", "QELM_PATCH_PROPERTIES=reconfigafter reconfigimmediate\n", "reconfigafter", 1},
                    PropCase{"Last", "QELM_PATCH_PROPERTIES=reconfigafter reconfigimmediate\n", "reconfigimmediate", 1},
                    PropCase{"Prefix", "QELM_PATCH_PROPERTIES=reconfigafter reconfigimmediate\n", "reconfig", 0},
                    PropCase{"RunsOfSpaces", "QELM_PATCH_PROPERTIES=  a   reconfigafter \n", "reconfigafter", 1},
                    PropCase{"CaseSensitive", "QELM_PATCH_PROPERTIES=Reconfigafter\n", "reconfigafter", 0},
                    PropCase{"EmptyText", "QELM_PATCH_PROPERTIES=\n", "reconfigafter", 0},
                    PropCase{"NoProperties", "", "reconfigafter", 0}),
    [](const testing::TestParamInfo<PropCase>& p) { return p.param.name; });

TEST(HasProp, LeavesThePropertiesUnchanged) {
  UpdateTree tree;
  const UpdateRecord* update = onlyUpdate(tree, "QELM_PATCH_PROPERTIES=a b\n");
  // The last word is asked for first, and then both. A search that cut the text at its spaces, as
  // strtok does, would leave only "a" of "a b", and the final check for b would fail.
  hasUpdateProperty(update, "b");
  EXPECT_EQ(hasUpdateProperty(update, "a"), 1);
  EXPECT_EQ(hasUpdateProperty(update, "b"), 1);
}

}  // namespace
