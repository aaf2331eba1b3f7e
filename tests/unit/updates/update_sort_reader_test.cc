// The update reader: pkginfo keys, ID lists, update directories and archives.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "runtime/paths.h"
#include "updates/update_record.h"
#include "support/update_tree.h"

namespace {

std::vector<std::string> ids(const SortList& list) {
  std::vector<std::string> out;
  for (const SortEntry& entry : list) out.push_back(entry.id.text);
  return out;
}

struct IdListCase {
  const char* name;
  std::vector<std::string> values;  // QELM_REQUIRES= values, read in this order
  std::vector<std::string> expected;
};

class IdList : public testing::TestWithParam<IdListCase> {};

TEST_P(IdList, KeepsOneNodePerBaseAtItsHighestRevision) {
  UpdateTree tree;
  UpdateRecord record;
  for (size_t i = 0; i < GetParam().values.size(); ++i)
    ASSERT_EQ(readPkginfo(&record, tree.write("p" + std::to_string(i), "QELM_REQUIRES=" + GetParam().values[i] + "\n")), 1);
  EXPECT_EQ(ids(record.requirements), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requirements, IdList,
    testing::Values(IdListCase{"HighestRevisionWins", {"B-01 B-03  B-02"}, {"B-03"}},
                    IdListCase{"SpreadOverFiles", {"C-02", "B-01 C-01"}, {"C-02", "B-01"}},
                    IdListCase{"SpreadOverFilesReversed", {"B-01 C-01", "C-02"}, {"B-01", "C-02"}},
                    IdListCase{"TabBelongsToToken", {"B-01\tC-01"}, {"B-01\tC-01"}},
                    IdListCase{"LeadingAndTrailingSpaces", {"  A-01 B-02  "}, {"A-01", "B-02"}},
                    IdListCase{"Empty", {""}, {}}),
    [](const testing::TestParamInfo<IdListCase>& p) { return p.param.name; });

TEST(IdList, TabTokenHasTheBaseBeforeTheFirstDash) {
  SortList list;
  addIdsToList("file", &list, "B-01\tC-01");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().id.base, "B");
  EXPECT_EQ(list.front().id.revision, 1);
}

TEST(Pkginfo, KeysMatchOnlyAtTheVeryStartOfTheLine) {
  UpdateTree tree;
  UpdateRecord record;
  readPkginfo(&record, tree.write("pkginfo",
                                  " QELM_PATCHID=X-01\nqelm_patchid=Y-01\nQELM_PATCHID=A-01 \n"
                                  "QELM_OBSOLETES=Z-02\nQELM_PATCH_PROPERTIES=\"quoted\"  words\nOTHER=1\n"));
  EXPECT_EQ(record.id->text, "A-01 ");
  EXPECT_EQ(record.id->base, "A");
  EXPECT_EQ(record.id->revision, 1);
  EXPECT_EQ(ids(record.obsoletes), std::vector<std::string>{"Z-02"});
  EXPECT_TRUE(record.requirements.empty());
  EXPECT_EQ(record.properties, "\"quoted\"  words");
}

TEST(Pkginfo, LastPropertiesLineWins) {
  UpdateTree tree;
  UpdateRecord record;
  readPkginfo(&record, tree.write("one", "QELM_PATCH_PROPERTIES=reconfigafter\n"));
  readPkginfo(&record, tree.write("two", "QELM_PATCH_PROPERTIES=other\n"));
  EXPECT_EQ(record.properties, "other");
}

TEST(Pkginfo, UnopenableFileReadsNothing) {
  UpdateRecord record;
  EXPECT_EQ(readPkginfo(&record, "/nonexistent/pkginfo"), 0);
}

TEST(Pkginfo, LastLineWithoutNewlineIsRead) {
  UpdateTree tree;
  UpdateRecord record;
  readPkginfo(&record, tree.write("pkginfo", "QELM_PATCHID=A-01"));
  EXPECT_EQ(record.id->text, "A-01");
}

TEST(Pkginfo, LineOf4997CharactersAndNewlineIsRead) {
  UpdateTree tree;
  UpdateRecord record;
  const std::string value(4997 - std::string("QELM_PATCH_PROPERTIES=").size(), 'w');
  EXPECT_EQ(readPkginfo(&record, tree.write("pkginfo", "QELM_PATCH_PROPERTIES=" + value + "\n")), 1);
  EXPECT_EQ(record.properties, value);
}

TEST(PkginfoDeath, LineOf4998CharactersAndNewlineIsTooLong) {
  UpdateTree tree;
  const std::string file = tree.write("pkginfo", "QELM_PATCHID=A-01\n" + std::string(4998, 'x') + "\n");
  UpdateRecord record;
  EXPECT_EXIT(readPkginfo(&record, file), testing::ExitedWithCode(125),
              "^" + file + ": Line too long: x{4998}\n\n$");
}

// The length counts every byte of the line: a zero byte early in a long line
// must not let the rest of it be read as a line of its own.
TEST(PkginfoDeath, LineWithAZeroByteIsMeasuredInFull) {
  UpdateTree tree;
  std::string line = "QELM_REQUIRES=B-01";
  line += '\0';
  line.resize(4999, 'x');
  const std::string file = tree.write("pkginfo", line + "QELM_PATCHID=Z-09\n");
  UpdateRecord record;
  EXPECT_EXIT(readPkginfo(&record, file), testing::ExitedWithCode(125),
              "^" + file + ": Line too long: QELM_REQUIRES=B-01\n$");
}

TEST(PkginfoDeath, DifferentIdsOfOneUpdateMismatch) {
  UpdateTree tree;
  UpdateRecord record;
  readPkginfo(&record, tree.write("one", "QELM_PATCHID=A-01\n"));
  readPkginfo(&record, tree.write("same", "QELM_PATCHID=A-01\n"));
  EXPECT_EQ(record.id->text, "A-01");
  const std::string second = tree.write("two", "QELM_PATCHID=A-02\n");
  EXPECT_EXIT(readPkginfo(&record, second), testing::ExitedWithCode(125),
              "^" + second + ": Patch ID mismatches: A-01 vs A-02\n$");
}

struct BadIdCase {
  const char* name;
  const char* line;
  const char* token = "B01";
};

class PkginfoBadId : public testing::TestWithParam<BadIdCase> {};

TEST_P(PkginfoBadId, EndsWithTheFileAndToken) {
  UpdateTree tree;
  const std::string file = tree.write("pkginfo", GetParam().line);
  UpdateRecord record;
  EXPECT_EXIT(readPkginfo(&record, file), testing::ExitedWithCode(125),
              "^" + file + ": Bad update ID " + GetParam().token + "\n$");
}

INSTANTIATE_TEST_SUITE_P(Keys, PkginfoBadId,
                         testing::Values(BadIdCase{"PatchId", "QELM_PATCHID=B01\n"},
                                         BadIdCase{"Requires", "QELM_REQUIRES=A-01 B01\n"},
                                         BadIdCase{"Obsoletes", "QELM_OBSOLETES=B01\n"},
                                         // The update's own ID names its staging directory.
                                         BadIdCase{"PatchIdWithSlash", "QELM_PATCHID=../B-01\n", "\\.\\./B-01"}),
                         [](const testing::TestParamInfo<BadIdCase>& p) { return p.param.name; });

TEST(ReadPatchDir, PackagesOfOneUpdateFormOneRecord) {
  UpdateTree tree;
  tree.write("A-01/pkg1/pkginfo", "QELM_PATCHID=A-02\nQELM_REQUIRES=B-01\n");
  tree.write("A-01/pkg2/pkginfo", "QELM_PATCHID=A-02\nQELM_REQUIRES=B-03\n");
  tree.write("A-01/.hidden/pkginfo", "QELM_PATCHID=Z-01\n");
  tree.write("A-01/README", "not a package\n");
  auto record = readUpdateDirectory("shown-name", tree.path("A-01"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->path, "shown-name");
  EXPECT_EQ(record->id->text, "A-02");  // the directory's own name is not compared
  EXPECT_EQ(ids(record->requirements), std::vector<std::string>{"B-03"});
  EXPECT_FALSE(record->visited);
}

// Packages are read in the order the directory listing gives, unsorted: the
// requirements follow it and the package listed last gives the properties.
TEST(ReadPatchDir, PackagesAreReadInListingOrder) {
  UpdateTree tree;
  for (const char* package : {"m", "b", "z", "a", "q"})
    tree.write(std::string("A-01/") + package + "/pkginfo",
               std::string("QELM_PATCHID=A-01\nQELM_REQUIRES=") + package + "-01\nQELM_PATCH_PROPERTIES=" + package + "\n");
  std::vector<std::string> listed;
  DIR* listing = opendir(tree.path("A-01").c_str());
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = readdir(listing))
    if (entry->d_name[0] != '.') listed.push_back(std::string(entry->d_name) + "-01");
  closedir(listing);
  auto record = readUpdateDirectory("A-01", tree.path("A-01"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ids(record->requirements), listed);
  EXPECT_EQ(record->properties, listed.back().substr(0, 1));
}

struct NotAnUpdateCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // below the update directory
};

class ReadPatchDirIgnores : public testing::TestWithParam<NotAnUpdateCase> {};

TEST_P(ReadPatchDirIgnores, WithAWarning) {
  UpdateTree tree;
  std::filesystem::create_directories(tree.path("A-01"));
  for (const auto& [name, text] : GetParam().files) tree.write("A-01/" + name, text);
  testing::internal::CaptureStderr();
  EXPECT_EQ(readUpdateDirectory("A-01", tree.path("A-01")), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            tree.path("A-01") + ": does not look like a software patch, ignored\n");
}

INSTANTIATE_TEST_SUITE_P(
    Contents, ReadPatchDirIgnores,
    testing::Values(NotAnUpdateCase{"Empty", {}},
                    NotAnUpdateCase{"PlainFilesOnly", {{"pkginfo", "QELM_PATCHID=A-01\n"}}},
                    NotAnUpdateCase{"PackagesWithoutPkginfo", {{"pkg/other", "QELM_PATCHID=A-01\n"}}},
                    NotAnUpdateCase{"DotEntriesOnly", {{".pkg/pkginfo", "QELM_PATCHID=A-01\n"}}},
                    NotAnUpdateCase{"PkginfoWithoutId", {{"pkg/pkginfo", "QELM_REQUIRES=B-01\n"}}}),
    [](const testing::TestParamInfo<NotAnUpdateCase>& p) { return p.param.name; });

TEST(ReadPatchDirDeath, UnlistableDirectoryIsNotADirectory) {
  EXPECT_EXIT(readUpdateDirectory("x", "/nonexistent/A-01"), testing::ExitedWithCode(125),
              "^/nonexistent/A-01: not a directory\n$");
}

TEST(ReadPatchDirDeath, OverlongCommandLinePathIsRefusedByTheSystem) {
  const std::string overlong = "/tmp/" + std::string(300, 'a');
  EXPECT_EXIT(readUpdateDirectory("x", overlong), testing::ExitedWithCode(126), "^" + overlong + ": File name too long\n$");
}

// A package's name, read from the update, makes its pkginfo path longer than
// the system takes: that is malformed metadata, not a package without pkginfo.
TEST(ReadPatchDirDeath, OverlongPkginfoPathFromAPackageNameIsMalformed) {
  UpdateTree tree;
  std::string directory = tree.path("A-01");
  while (directory.size() < 3900) directory += "/" + std::string(200, 'd');
  std::filesystem::create_directories(directory);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(mkdirat(fd, std::string(250, 'p').c_str(), 0755), 0);
  close(fd);
  const std::string pkginfo = directory + "/" + std::string(250, 'p') + "/pkginfo";
  EXPECT_EXIT(readUpdateDirectory("A-01", directory), testing::ExitedWithCode(125),
              "^" + pkginfo + ": File name too long\n$");
}

TEST(ReadPatchJar, ReadsTheUpdateDirectoryOfItsName) {
  UpdateTree tree;
  const std::string archive =
      tree.archive("A-01.jar", {{"A-01/pkg/pkginfo", "QELM_PATCHID=A-01\nQELM_PATCH_PROPERTIES=reconfigafter\n"},
                                {"A-01/pkg/reloc/file", "payload\n"},
                                {"Other-01/pkg/pkginfo", "QELM_PATCHID=Z-09\n"}});
  auto record = readUpdateArchive(archive, "A-01");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->path, archive);
  EXPECT_EQ(record->id->text, "A-01");
  EXPECT_EQ(record->properties, "reconfigafter");
}

TEST(ReadPatchJar, UpdateDirectoryWithoutPkginfoWarnsAboutTheExtractionDirectory) {
  UpdateTree tree;
  const std::string archive = tree.archive("A-01.jar", {{"A-01/pkg/pkginfo", "NOTHING=1\n"}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(readUpdateArchive(archive, "A-01"), nullptr);
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(
      warning, std::regex("/var/tmp/patchsort\\.[0-9]+\\.[0-9]+/A-01: does not look like a software patch, ignored\n")))
      << warning;
}

// In a death test's child: notes the child's process ID where the parent can
// read it once the child has exited.
void readArchiveNotingProcess(const std::string& archive, const std::string& name, const std::string& pidFile) {
  std::ofstream(pidFile) << getpid();
  readUpdateArchive(archive, name);
}

// In the parent, after the child has exited: none of the child's temporary
// directories is left under /var/tmp.
void expectNoTemporaryDirectoryOf(const std::string& pidFile) {
  pid_t child = 0;
  std::ifstream(pidFile) >> child;
  ASSERT_GT(child, 0) << "the child noted no process ID";
  const std::string prefix = "patchsort." + std::to_string(child) + ".";
  for (const auto& entry : std::filesystem::directory_iterator(paths::kTemporaryRoot))
    EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << entry.path() << " was left";
}

TEST(ReadPatchJarDeath, ArchiveWithoutPkginfoMembersHasNoUpdateDirectory) {
  UpdateTree tree;
  const std::string archive = tree.archive("A-01.jar", {{"A-01/readme", "x\n"}});
  const std::string pidFile = tree.path("child.pid");
  EXPECT_EXIT(readArchiveNotingProcess(archive, "A-01", pidFile), testing::ExitedWithCode(125),
              "/var/tmp/patchsort\\.[0-9]+\\.[0-9]+/A-01: not a directory\n$");
  expectNoTemporaryDirectoryOf(pidFile);
}

TEST(ReadPatchJarDeath, BrokenArchiveFailsToUnzip) {
  UpdateTree tree;
  const std::string archive = tree.write("A-01.jar", "this is no zip archive\n");
  const std::string pidFile = tree.path("child.pid");
  EXPECT_EXIT(readArchiveNotingProcess(archive, "A-01", pidFile), testing::ExitedWithCode(127),
              archive + ": unzip failed\n$");
  expectNoTemporaryDirectoryOf(pidFile);
}

}  // namespace
