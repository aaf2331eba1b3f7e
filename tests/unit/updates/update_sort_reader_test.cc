// The update reader: pkginfo keys, ID lists, update directories and archives.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "updates/update_id.h"
#include "updates/update_record.h"
#include "support/update_tree.h"

namespace {

// Checks how pkginfo text turns into update records, from single ID lists up to whole directories
// and archives. The lower tests feed files written below an UpdateTree to readPkginfo, which
// gathers what it finds in an UpdateDraft; the later ones call readUpdateDirectory and
// readUpdateArchive, which return a record, a null record for something ignored, or an error.
// Results are flattened by errorOf so that status and message are compared together. For archives,
// Extraction stands in for the unpacking and notes when its directory is given up.
std::vector<std::string> ids(std::span<const SortId> list) {
  std::vector<std::string> out;
  for (const SortId& id : list) out.push_back(id.text);
  return out;
}

using Outcome = std::pair<int, std::string>;  // status and message of an error

// Success becomes the pair 0 and "no error", the value readFile and readDirectory expect, so an
// unexpected error shows its status and message in the test output.
template <typename T>
Outcome errorOf(const UpdateResult<T>& result) {
  if (result.ok()) return {0, "no error"};
  return {result.error().status, result.error().message};
}

// 1 when the file was read, 0 when there was none; an error fails the test.
int readFile(UpdateDraft* draft, const std::string& file) {
  const UpdateResult<bool> read = readPkginfo(draft, file);
  EXPECT_EQ(errorOf(read), Outcome(0, "no error"));
  return read.ok() && read.value() ? 1 : 0;
}

// The record of the update directory; an error fails the test.
const UpdateRecord* readDirectory(const std::string& directory) {
  ReadUpdate read = readUpdateDirectory(directory);
  EXPECT_EQ(errorOf(read), Outcome(0, "no error"));
  return read.ok() ? read.value() : nullptr;
}

struct IdListCase {
  const char* name;
  std::vector<std::string> values;  // QELM_REQUIRES= values, read in this order
  std::vector<std::string> expected;
};

class IdList : public testing::TestWithParam<IdListCase> {};

// All files of a case go into one draft, so a base named in a second file meets the entry left by
// the first. For the values C-02 and then B-01 C-01, the lower C-01 changes nothing and B-01 is
// added behind C-02.
TEST_P(IdList, KeepsOneNodePerBaseAtItsHighestRevision) {
  UpdateTree tree;
  UpdateDraft draft;
  for (size_t i = 0; i < GetParam().values.size(); ++i)
    ASSERT_EQ(readFile(&draft, tree.write("p" + std::to_string(i), "QELM_REQUIRES=" + GetParam().values[i] + "\n")), 1);
  EXPECT_EQ(ids(draft.requirements), GetParam().expected);
}

// A higher revision replaces the lower one in place, so the list keeps the order in which the
// bases first appeared. In the last case the first file leaves 123456-03, 12345a-02 and
// 1234567-01; the second then adds 023456-01 at the end and raises 1234567 to 02 where it stands.
INSTANTIATE_TEST_SUITE_P(
    Requirements, IdList,
    testing::Values(IdListCase{"HighestRevisionWins", {"B-01 B-03  B-02"}, {"B-03"}},
                    IdListCase{"SpreadOverFiles", {"C-02", "B-01 C-01"}, {"C-02", "B-01"}},
                    IdListCase{"SpreadOverFilesReversed", {"B-01 C-01", "C-02"}, {"B-01", "C-02"}},
                    IdListCase{"TabBelongsToToken", {"B-01\tC-01"}, {"B-01\tC-01"}},
                    IdListCase{"LeadingAndTrailingSpaces", {"  A-01 B-02  "}, {"A-01", "B-02"}},
                    IdListCase{"Empty", {""}, {}},
                    IdListCase{"SixDigitBasesBesideOthers",
                               {"123456-01 12345a-02 123456-03 1234567-01", "12345a-01 023456-01 1234567-02"},
                               {"123456-03", "12345a-02", "1234567-02", "023456-01"}}),
    [](const testing::TestParamInfo<IdListCase>& p) { return p.param.name; });

TEST(IdList, TabTokenHasTheBaseBeforeTheFirstDash) {
  SortList list;
  // The returned status holds an error when set, so false means the token was accepted. Only
  // spaces separate IDs; the tab leaves one token, whose revision ends at the tab.
  EXPECT_FALSE(addIdsToList("file", &list, "B-01\tC-01"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().base(), "B");
  EXPECT_EQ(list.front().revision, 1);
}

// A kept ID is split as viewUpdateId splits any ID, whether it has the form
// read in one pass or not; a base of six digits is held as its value.
TEST(IdList, EveryFormSplitsAsTheGeneralSplitDoes) {
  // The values vary the base (six digits, a letter among them, five or seven digits, none at all)
  // and the revision (empty, signed, blank first, too large for an int). The last literal is in
  // two parts because a hex escape takes in all hex digits that follow it, and would swallow
  // 23456.
  for (const char* text : {"123456-01", "000000-0", "999999-999999999", "123456-1234567890", "123456-99999999999",
                           "123456-", "123456-1a", "123456- 7", "123456-+7", "123456--7", "12345a-01", "1234567-01",
                           "12345-01", "123456-01-02", "-01", "\xff" "23456-01"}) {
    const UpdateResult<SortId> kept = keptUpdateId("file", text);
    const std::optional<UpdateIdView> view = viewUpdateId(text);
    ASSERT_TRUE(kept.ok() && view) << text;
    EXPECT_EQ(kept.value().base(), view->base()) << text;
    EXPECT_EQ(kept.value().revision, view->revision) << text;
    // Worked out from the general split alone, so that it checks hasSixDigits independently:
    // 12345a has the length but not the digits, 1234567 the digits but not the length.
    const bool sixDigits = view->base().size() == 6 && view->base().find_first_not_of("0123456789") == std::string::npos;
    EXPECT_EQ(kept.value().hasSixDigits(), sixDigits) << text;
    if (sixDigits) {
      // The value drops leading zeros, 000000 being held as 0, so it stands for the base only
      // together with the fixed length of six.
      EXPECT_EQ(kept.value().sixDigitValue(), std::stoul(std::string(view->base()))) << text;
    }
  }
}

// The line with a leading space and the one in lower case must both be passed over. Had either
// been taken as an ID, A-01 would no longer agree with it and the read would fail with a mismatch.
TEST(Pkginfo, KeysMatchOnlyAtTheVeryStartOfTheLine) {
  UpdateTree tree;
  UpdateDraft draft;
  readFile(&draft, tree.write("pkginfo",
                                  " QELM_PATCHID=X-01\nqelm_patchid=Y-01\nQELM_PATCHID=A-01 \n"
                                  "QELM_OBSOLETES=Z-02\nQELM_PATCH_PROPERTIES=\"quoted\"  words\nOTHER=1\n"));
  // The value runs up to the newline, so the trailing space stays in the text, while base and
  // revision come out as if it were not there.
  EXPECT_STREQ(draft.id->text, "A-01 ");
  EXPECT_EQ(draft.id->base(), "A");
  EXPECT_EQ(draft.id->revision, 1);
  EXPECT_EQ(ids(draft.obsoletes), std::vector<std::string>{"Z-02"});
  EXPECT_TRUE(draft.requirements.empty());
  EXPECT_EQ(draft.properties, "\"quoted\"  words");
}

TEST(Pkginfo, AZeroByteEndsTheLineItStandsIn) {
  UpdateTree tree;
  UpdateDraft draft;
  // The length is needed because a string built from the bare literal would end at the first zero
  // byte, after A-01. It is the sum of the six lines, 25 + 19 + 6 + 20 + 21 + 7 = 98 bytes, and
  // must change with them. What follows a zero byte is dropped: B-02 is not required, QELM_P is no
  // key, and the obsoletes value is empty.
  readFile(&draft, tree.write("pkginfo", std::string("QELM_REQUIRES=A-01\0 B-02\nQELM_P\0ATCHID=X-01\nQELM_\n"
                                                     "QELM_PATCHID=C-01\0D\nQELM_OBSOLETES=\0E-01\nQELM_R\n", 98)));
  EXPECT_EQ(ids(draft.requirements), std::vector<std::string>{"A-01"});
  EXPECT_STREQ(draft.id->text, "C-01");
  EXPECT_TRUE(draft.obsoletes.empty());
}

// Unlike the ID lists, which are merged over the files of a draft, the properties are replaced as
// a whole.
TEST(Pkginfo, LastPropertiesLineWins) {
  UpdateTree tree;
  UpdateDraft draft;
  readFile(&draft, tree.write("one", "QELM_PATCH_PROPERTIES=reconfigafter\n"));
  readFile(&draft, tree.write("two", "QELM_PATCH_PROPERTIES=other\n"));
  EXPECT_EQ(draft.properties, "other");
}

TEST(Pkginfo, UnopenableFileReadsNothing) {
  UpdateDraft draft;
  // readFile also expects that there is no error, so a file that cannot be opened counts as absent
  // and does not fail the update.
  EXPECT_EQ(readFile(&draft, "/nonexistent/pkginfo"), 0);
}

TEST(Pkginfo, LastLineWithoutNewlineIsRead) {
  UpdateTree tree;
  UpdateDraft draft;
  readFile(&draft, tree.write("pkginfo", "QELM_PATCHID=A-01"));
  EXPECT_STREQ(draft.id->text, "A-01");
}

TEST(Pkginfo, LineOf4997CharactersAndNewlineIsRead) {
  UpdateTree tree;
  UpdateDraft draft;
  // The key takes 22 characters, which leaves 4975 for the value. With its newline the line has
  // 4998 bytes, the longest that is still read; the next test adds one more.
  const std::string value(4997 - std::string("QELM_PATCH_PROPERTIES=").size(), 'w');
  EXPECT_EQ(readFile(&draft, tree.write("pkginfo", "QELM_PATCH_PROPERTIES=" + value + "\n")), 1);
  EXPECT_EQ(draft.properties, value);
}

// The line is shown with its own newline.
TEST(PkginfoError, LineOf4998CharactersAndNewlineIsTooLong) {
  UpdateTree tree;
  // The valid ID line in front shows that the error comes from the long line, even after an ID has
  // been accepted.
  const std::string file = tree.write("pkginfo", "QELM_PATCHID=A-01\n" + std::string(4998, 'x') + "\n");
  UpdateDraft draft;
  EXPECT_EQ(errorOf(readPkginfo(&draft, file)), Outcome(125, file + ": Line too long: " + std::string(4998, 'x') + "\n"));
}

// The length counts every byte of the line: a zero byte early in a long line
// must not let the rest of it be read as a line of its own.
TEST(PkginfoError, LineWithAZeroByteIsMeasuredInFull) {
  UpdateTree tree;
  std::string line = "QELM_REQUIRES=B-01";
  line += '\0';
  // The 18 visible characters and the zero byte are filled up to 4999 bytes without a newline, so
  // the text QELM_PATCHID=Z-09 appended below still belongs to this line. A reader taking 4999
  // bytes at a time would begin its next piece exactly at that key.
  line.resize(4999, 'x');
  const std::string file = tree.write("pkginfo", line + "QELM_PATCHID=Z-09\n");
  UpdateDraft draft;
  // The message shows the line only up to the zero byte, and so without a newline.
  EXPECT_EQ(errorOf(readPkginfo(&draft, file)), Outcome(125, file + ": Line too long: QELM_REQUIRES=B-01"));
}

TEST(PkginfoError, DifferentIdsOfOneUpdateMismatch) {
  UpdateTree tree;
  UpdateDraft draft;
  readFile(&draft, tree.write("one", "QELM_PATCHID=A-01\n"));
  // Packages of one update repeat its ID, so an equal one is accepted. A different revision of the
  // same base is already a mismatch, reported with the ID read first in front and the file that
  // disagreed.
  readFile(&draft, tree.write("same", "QELM_PATCHID=A-01\n"));
  EXPECT_STREQ(draft.id->text, "A-01");
  const std::string second = tree.write("two", "QELM_PATCHID=A-02\n");
  EXPECT_EQ(errorOf(readPkginfo(&draft, second)), Outcome(125, second + ": Patch ID mismatches: A-01 vs A-02"));
}

struct BadIdCase {
  const char* name;
  const char* line;
  const char* token = "B01";
};

class PkginfoBadId : public testing::TestWithParam<BadIdCase> {};

// Only the offending token is named, not the whole value: for the line requiring A-01 B01 the
// message ends in B01. That token is bad because it has no dash.
TEST_P(PkginfoBadId, IsRefusedWithTheFileAndToken) {
  UpdateTree tree;
  const std::string file = tree.write("pkginfo", GetParam().line);
  UpdateDraft draft;
  EXPECT_EQ(errorOf(readPkginfo(&draft, file)), Outcome(125, file + ": Bad update ID " + GetParam().token));
}

INSTANTIATE_TEST_SUITE_P(Keys, PkginfoBadId,
                         testing::Values(BadIdCase{"PatchId", "QELM_PATCHID=B01\n"},
                                         BadIdCase{"Requires", "QELM_REQUIRES=A-01 B01\n"},
                                         BadIdCase{"Obsoletes", "QELM_OBSOLETES=B01\n"},
                                         // The update's own ID names its staging directory.
                                         BadIdCase{"PatchIdWithSlash", "QELM_PATCHID=../B-01\n", "../B-01"}),
                         [](const testing::TestParamInfo<BadIdCase>& p) { return p.param.name; });

// Both packages feed one draft, so B-01 and B-03 end as B-03. The ID in .hidden would cause a
// mismatch if that entry were read, and README is a plain file, which cannot hold a pkginfo.
TEST(ReadPatchDir, PackagesOfOneUpdateFormOneRecord) {
  UpdateTree tree;
  tree.write("A-01/pkg1/pkginfo", "QELM_PATCHID=A-02\nQELM_REQUIRES=B-01\n");
  tree.write("A-01/pkg2/pkginfo", "QELM_PATCHID=A-02\nQELM_REQUIRES=B-03\n");
  tree.write("A-01/.hidden/pkginfo", "QELM_PATCHID=Z-01\n");
  tree.write("A-01/README", "not a package\n");
  const UpdateRecord* record = readDirectory(tree.path("A-01"));
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->id.text, "A-02");  // the directory's own name is not compared
  EXPECT_EQ(ids(record->requirements()), std::vector<std::string>{"B-03"});
  EXPECT_FALSE(record->archive);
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
  // The order of readdir is up to the file system, so the test takes the expected order from a
  // listing of its own, made after the last package was written.
  DIR* listing = opendir(tree.path("A-01").c_str());
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = readdir(listing))
    if (entry->d_name[0] != '.') listed.push_back(std::string(entry->d_name) + "-01");
  closedir(listing);
  const UpdateRecord* record = readDirectory(tree.path("A-01"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ids(record->requirements()), listed);
  // Each package gives its own one-letter name as its properties, so the first letter of the last
  // listed ID, such as q from q-01, is the value that must remain.
  EXPECT_EQ(record->properties(), listed.back().substr(0, 1));
}

struct NotAnUpdateCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // below the update directory
};

class ReadPatchDirIgnores : public testing::TestWithParam<NotAnUpdateCase> {};

TEST_P(ReadPatchDirIgnores, WithAWarning) {
  UpdateTree tree;
  // Needed for the case without files: with no directory at all the reader would return an error
  // instead of the warning.
  std::filesystem::create_directories(tree.path("A-01"));
  for (const auto& [name, text] : GetParam().files) tree.write("A-01/" + name, text);
  testing::internal::CaptureStderr();
  // readDirectory fails the test on an error, so the null here means that the directory was
  // ignored and the read itself succeeded.
  EXPECT_EQ(readDirectory(tree.path("A-01")), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            tree.path("A-01") + ": does not look like a software patch, ignored\n");
}

// A pkginfo counts only inside a package directory, not directly in the update directory, and a
// pkginfo that is read but names no ID does not make an update either.
INSTANTIATE_TEST_SUITE_P(
    Contents, ReadPatchDirIgnores,
    testing::Values(NotAnUpdateCase{"Empty", {}},
                    NotAnUpdateCase{"PlainFilesOnly", {{"pkginfo", "QELM_PATCHID=A-01\n"}}},
                    NotAnUpdateCase{"PackagesWithoutPkginfo", {{"pkg/other", "QELM_PATCHID=A-01\n"}}},
                    NotAnUpdateCase{"DotEntriesOnly", {{".pkg/pkginfo", "QELM_PATCHID=A-01\n"}}},
                    NotAnUpdateCase{"PkginfoWithoutId", {{"pkg/pkginfo", "QELM_REQUIRES=B-01\n"}}}),
    [](const testing::TestParamInfo<NotAnUpdateCase>& p) { return p.param.name; });

TEST(ReadPatchDirError, UnlistableDirectoryIsNotADirectory) {
  EXPECT_EQ(errorOf(readUpdateDirectory("/nonexistent/A-01")), Outcome(125, "/nonexistent/A-01: not a directory"));
}

TEST(ReadPatchDirError, OverlongCommandLinePathIsRefusedByTheSystem) {
  // A single name of 300 characters is over the usual limit of 255, so the system refuses the path
  // itself. The status is 126 here, against 125 for the directory that does not exist.
  const std::string overlong = "/tmp/" + std::string(300, 'a');
  EXPECT_EQ(errorOf(readUpdateDirectory(overlong)), Outcome(126, overlong + ": File name too long"));
}

// A package's name, read from the update, makes its pkginfo path longer than
// the system takes: that is malformed metadata, not a package without pkginfo.
TEST(ReadPatchDirError, OverlongPkginfoPathFromAPackageNameIsMalformed) {
  UpdateTree tree;
  // The loop adds 201 characters at a time until the path has at least 3900. A slash, the package
  // name of 250 and /pkginfo then bring it to at least 4159, beyond the 4096 that Linux accepts.
  std::string directory = tree.path("A-01");
  while (directory.size() < 3900) directory += "/" + std::string(200, 'd');
  std::filesystem::create_directories(directory);
  // The package's full path is itself too long to pass to mkdir, so it is created by its bare name
  // relative to the open directory.
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(mkdirat(fd, std::string(250, 'p').c_str(), 0755), 0);
  close(fd);
  const std::string pkginfo = directory + "/" + std::string(250, 'p') + "/pkginfo";
  EXPECT_EQ(errorOf(readUpdateDirectory(directory)), Outcome(125, pkginfo + ": File name too long"));
}

// Hands over the directory members below the tree as the archive's
// extraction, and notes when the reader lets it go.
class Extraction {
 public:
  explicit Extraction(const UpdateTree& tree) : directory_(tree.path("members")) {
    std::filesystem::create_directories(directory_);
  }

  // The function returned keeps a pointer to this object, so the Extraction must outlive every use
  // of it. Each call notes the archive's path but does not open the file.
  ArchiveExtractor extractor() {
    return [this](const std::string& archive) -> UpdateResult<std::unique_ptr<ExtractedArchive>> {
      asked_.push_back(archive);
      return std::unique_ptr<ExtractedArchive>(std::make_unique<Held>(directory_, &released_));
    };
  }
  const std::string& directory() const { return directory_; }
  const std::vector<std::string>& asked() const { return asked_; }
  bool released() const { return released_; }

 private:
  // The reader owns this object and deletes it through the base class, whose destructor is
  // virtual. The flag it sets then belongs to the Extraction, which must therefore still exist at
  // that time.
  struct Held : PreparedArchive {
    Held(const std::string& directory, bool* flag) : PreparedArchive(directory), released(flag) {}
    ~Held() override { *released = true; }
    bool* released;
  };
  std::string directory_;
  std::vector<std::string> asked_;
  bool released_ = false;
};

TEST(ReadPatchJar, ReadsTheUpdateDirectoryOfItsName) {
  UpdateTree tree;
  Extraction extraction(tree);
  tree.write("members/A-01/pkg/pkginfo", "QELM_PATCHID=A-01\nQELM_PATCH_PROPERTIES=reconfigafter\n");
  tree.write("members/Other-01/pkg/pkginfo", "QELM_PATCHID=Z-09\n");
  // A-01.jar is never written: its path only goes to the extractor. The second argument picks the
  // directory among the members, so Z-09 in Other-01 is not looked at.
  ReadUpdate read = readUpdateArchive(tree.path("A-01.jar"), "A-01", extraction.extractor());
  ASSERT_TRUE(read.ok() && read.value() != nullptr);
  EXPECT_TRUE(read.value()->archive);
  EXPECT_STREQ(read.value()->id.text, "A-01");
  EXPECT_STREQ(read.value()->properties(), "reconfigafter");
  EXPECT_EQ(extraction.asked(), std::vector<std::string>{tree.path("A-01.jar")});
  // The record is still held here, so it does not keep the extraction alive.
  EXPECT_TRUE(extraction.released());
}

TEST(ReadPatchJar, UpdateDirectoryWithoutPkginfoWarnsAboutTheExtractionDirectory) {
  UpdateTree tree;
  Extraction extraction(tree);
  tree.write("members/A-01/pkg/pkginfo", "NOTHING=1\n");
  testing::internal::CaptureStderr();
  ReadUpdate read = readUpdateArchive(tree.path("A-01.jar"), "A-01", extraction.extractor());
  // The warning names the directory inside the extraction, not the archive. As with a plain
  // directory, the result is a null record without an error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            extraction.directory() + "/A-01: does not look like a software patch, ignored\n");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), nullptr);
}

TEST(ReadPatchJarError, ArchiveWithoutItsUpdateDirectoryIsMalformed) {
  UpdateTree tree;
  Extraction extraction(tree);
  tree.write("members/Other-01/pkg/pkginfo", "QELM_PATCHID=Z-09\n");
  const ReadUpdate read = readUpdateArchive(tree.path("A-01.jar"), "A-01", extraction.extractor());
  EXPECT_EQ(errorOf(read), Outcome(125, extraction.directory() + "/A-01: not a directory"));
  // The extraction is given up on the failing way out as well.
  EXPECT_TRUE(extraction.released());
}

}  // namespace
