/*
 * Tests how a configuration value is found among a tree of defaults files, a settings file, a
 * secrets file and overrides set at run time. The fixture writes the files first, then init()
 * reads them into a new Configuration, and overrides follow through set(). Lookups go through
 * get(), getBoolean() or find(), and the cases check which source wins. Errors end the process, so
 * those cases run in an EXPECT_EXIT child, as do those that change the user identity or the host
 * name, which leaves the test process as it was.
 */
#include "config/config.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "config/auth.h"
#include "runtime/secrets.h"
#include "support/case_name.h"
#include "support/scratch_dir.h"

namespace {

// The buffer is zeroed and its last byte is withheld from gethostname, so the name is terminated
// even if it had to be cut.
std::string thisHost() {
  char name[HOST_NAME_MAX + 1] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// Defaults below lib/, settings in patch.conf and secret.conf of one scratch directory.
class Config : public testing::Test {
 protected:
  // Creates the root of the defaults even for tests that write none, because a missing root ends
  // the process.
  void SetUp() override { mkdir(dir_.file("lib").c_str(), 0755); }
  void defaults(const std::string& relative, const std::string& text) { dir_.write("lib/" + relative, text); }
  void settings(const std::string& text) { dir_.write("patch.conf", text); }
  void secrets(const std::string& text) { dir_.write("secret.conf", text, 0600); }
  // The paths are stored in members so that the pointers returned here stay valid after the call;
  // those to local strings would dangle. A further call assigns the members anew.
  ConfigFiles files() {
    root_ = dir_.file("lib");
    settings_ = dir_.file("patch.conf");
    secrets_ = dir_.file("secret.conf");
    return {root_.c_str(), "Config.properties", settings_.c_str(), secrets_.c_str()};
  }
  // Reads the files at once, so they have to be written before. It also replaces config_, which
  // drops overrides set earlier.
  void init() { config_ = Configuration(files()); }

  ScratchDir dir_;
  Configuration config_;
  std::string root_, settings_, secrets_;
};

struct ChainCase {
  const char* name;
  std::string defaults;   // Config.properties
  std::string settings;   // patch.conf
  // Null means that set() is not called at all, which differs from an override with an empty
  // value.
  const char* override_;  // -C N=..., or null
  const char* expected;
};

class ConfigChain : public Config, public testing::WithParamInterface<ChainCase> {};

TEST_P(ConfigChain, FindsFirstKeyOfTheChain) {
  defaults("Config.properties", GetParam().defaults);
  settings(GetParam().settings);
  init();
  // Has to follow init(), which would otherwise discard the override.
  if (GetParam().override_ != nullptr) config_.set("N", GetParam().override_);
  EXPECT_STREQ(config_.get("N"), GetParam().expected);
}

// Lookups ask the system for the host name, so the key must carry the real name of the machine
// that runs the test.
const std::string kHostKey = "N@" + thisHost();

// Together the cases fix the order N@host, N/Orvex, N/Orvex.default, N, N.default, where the first
// key found wins. An override replaces the setting of its own key and gains no higher rank: with
// N/Orvex.default=od and N overridden to c, the answer is od, because N is asked later. Keys
// ending in .default count in the defaults files alone, and keys without it in the settings alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConfigChain,
    testing::Values(
        ChainCase{"PlainDefault", "N.default=d\n", "", nullptr, "d"},
        ChainCase{"SettingBeatsDefault", "N.default=d\n", "N=s\n", nullptr, "s"},
        ChainCase{"OverrideBeatsSetting", "N.default=d\n", "N=s\n", "c", "c"},
        ChainCase{"OverrideWithoutSetting", "N.default=d\n", "", "c", "c"},
        ChainCase{"OsDefaultBeatsSetting", "N/Orvex.default=od\nN.default=d\n", "N=s\n", nullptr, "od"},
        ChainCase{"OsDefaultBeatsOverride", "N/Orvex.default=od\n", "N=s\n", "c", "od"},
        ChainCase{"OsSettingBeatsOsDefault", "N/Orvex.default=od\n", "N/Orvex=os\nN=s\n", "c", "os"},
        ChainCase{"HostSettingBeatsAll", "N/Orvex.default=od\nN.default=d\n", kHostKey + "=h\nN/Orvex=os\nN=s\n", "c",
                  "h"},
        ChainCase{"OtherHostIgnored", "N.default=d\n", "N@not-" + thisHost() + "=h\n", nullptr, "d"},
        ChainCase{"PlainKeyInDefaultsIgnored", "N=x\nN.default=d\n", "", nullptr, "d"},
        ChainCase{"DefaultKeyInSettingsIgnored", "N=x\n", "N.default=s\nN=s2\n", nullptr, "s2"},
        ChainCase{"OtherOsIgnored", "N/Other.default=x\nN.default=d\n", "N/Other=y\n", nullptr, "d"}),
    CaseName());

// An override is stored under exactly the key given. Here that is the first key of the chain, so
// it beats the line h for the same key.
TEST_F(Config, OverrideOfTheFullKeyWins) {
  defaults("Config.properties", "N/Orvex.default=od\n");
  settings(kHostKey + "=h\n");
  init();
  config_.set(kHostKey.c_str(), "c");
  EXPECT_STREQ(config_.get("N"), "c");
}

TEST_F(Config, HostNameIsFetchedOnEveryLookup) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to rename the host";
  settings("N@first=1\nN@second=2\nN=plain\n");
  // The child takes a UTS namespace of its own, so renaming does not touch the real host. One
  // Configuration then answers 1 for "first", 2 for "second" and the plain value for "third",
  // which has no line; a name remembered from init() would give 1 each time. Codes 98 and 99 mark
  // a failed preparation.
  EXPECT_EXIT(
      {
        if (unshare(CLONE_NEWUTS) != 0 || sethostname("first", 5) != 0) _exit(99);
        init();
        fprintf(stderr, "%s ", config_.get("N"));
        if (sethostname("second", 6) != 0) _exit(98);
        fprintf(stderr, "%s ", config_.get("N"));
        if (sethostname("third", 5) != 0) _exit(98);
        fprintf(stderr, "%s\n", config_.get("N"));
        exit(0);
      },
      testing::ExitedWithCode(0), "^1 2 plain\n$");
}

TEST_F(Config, DefaultsAtAnyDepthWithTheExactName) {
  defaults("Config.properties", "top.default=1\n");
  defaults("a/b/c/Config.properties", "deep.default=2\n");
  defaults("a/config.properties", "lower.default=3\n");
  defaults("a/Config.properties.bak", "backup.default=4\n");
  mkdir(dir_.file("lib/d/Config.properties").c_str(), 0755);  // a directory of that name is no file
  settings("");
  init();
  EXPECT_STREQ(config_.get("top"), "1");
  EXPECT_STREQ(config_.get("deep"), "2");
  // get() ends the process for an undefined key, so each of these needs a child of its own.
  EXPECT_EXIT(config_.get("lower"), testing::ExitedWithCode(1), "undefined parameter lower\n$");
  EXPECT_EXIT(config_.get("backup"), testing::ExitedWithCode(1), "undefined parameter backup\n$");
}

TEST_F(Config, DefaultsReachedThroughSymbolicLinks) {
  defaults("real/Config.properties", "linked.default=1\n");
  ASSERT_EQ(symlink(dir_.file("lib/real").c_str(), dir_.file("lib/link").c_str()), 0);
  // Moving the directory out of lib leaves lib/link dangling, so the file can be reached through
  // lib/link2 alone.
  ASSERT_EQ(rename(dir_.file("lib/real").c_str(), dir_.file("real").c_str()), 0);
  ASSERT_EQ(symlink(dir_.file("real").c_str(), dir_.file("lib/link2").c_str()), 0);
  settings("");
  init();
  EXPECT_STREQ(config_.get("linked"), "1");
}

// A link back up the tree would walk it forever; a dangling link and an
// unreadable directory hold nothing to read.
TEST_F(Config, DefaultsTreeWithALoopIsWalkedOnce) {
  defaults("a/Config.properties", "k.default=a\n");
  // The target is relative to lib/a, so this link leads back to lib, as the absolute one below
  // does.
  ASSERT_EQ(symlink("..", dir_.file("lib/a/up").c_str()), 0);
  ASSERT_EQ(symlink(dir_.file("lib").c_str(), dir_.file("lib/a/root").c_str()), 0);
  ASSERT_EQ(symlink("/no/such/place", dir_.file("lib/dangling").c_str()), 0);
  defaults("closed/Config.properties", "k.default=closed\n");
  // Closed after its file is written. Were the directory read all the same, k could come out as
  // "closed".
  chmod(dir_.file("lib/closed").c_str(), 0);
  settings("");
  // Root ignores directory modes, so a child started as root first becomes an unprivileged user.
  EXPECT_EXIT(
      {
        if (getuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(99);
        init();
        fprintf(stderr, "k=%s\n", config_.get("k"));
        exit(0);
      },
      testing::ExitedWithCode(0), "^k=a\n$");
  // Reopened so that a user other than root can remove the scratch directory with its contents.
  chmod(dir_.file("lib/closed").c_str(), 0755);
}

struct BooleanCase {
  const char* value;
  int expected;
};

class ConfigBoolean : public Config, public testing::WithParamInterface<BooleanCase> {};

TEST_P(ConfigBoolean, TrueInAnyCaseOnly) {
  settings("");
  init();
  // Set as an override to keep the value exactly as given. Read from a file, "true " would lose
  // its trailing blank and count as true.
  config_.set("flag", GetParam().value);
  EXPECT_EQ(config_.getBoolean("flag"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigBoolean,
                         testing::Values(BooleanCase{"true", 1}, BooleanCase{"TRUE", 1}, BooleanCase{"True", 1},
                                         BooleanCase{"tRuE", 1}, BooleanCase{"yes", 0}, BooleanCase{"1", 0},
                                         BooleanCase{"", 0}, BooleanCase{"true ", 0}, BooleanCase{"false", 0}));

TEST_F(Config, UndefinedParameterEndsWithOneNewline) {
  settings("");
  init();
  EXPECT_EXIT(config_.get("fixwise.none"), testing::ExitedWithCode(1),
              "^Internal error:  attempt to retrieve undefined parameter fixwise.none\n$");
}

// settings() is deliberately not called: unlike secret.conf, patch.conf must exist.
TEST_F(Config, MissingSettingsFileEnds) {
  EXPECT_EXIT(init(), testing::ExitedWithCode(1), "^" + dir_.file("patch.conf") + ": No such file or directory\n$");
}

TEST_F(Config, MissingDefaultsRootEnds) {
  settings("");
  // rmdir works because this test puts nothing below lib. The settings exist, so the missing root
  // is the only possible complaint, and it has its own exit status, 127 instead of 1.
  rmdir(dir_.file("lib").c_str());
  EXPECT_EXIT(init(), testing::ExitedWithCode(127), "^nftw: No such file or directory\n$");
}

// A defaults file that cannot be opened is fatal, whereas a directory that cannot be opened is
// passed over.
TEST_F(Config, UnreadableDefaultsFileEnds) {
  dir_.write("lib/sub/Config.properties", "a.default=1\n", 0000);
  settings("");
  // Root reads any file: take an identity that the mode applies to.
  EXPECT_EXIT(
      {
        if (getuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(99);
        init();
      },
      testing::ExitedWithCode(1), "^" + dir_.file("lib/sub/Config.properties") + ": Permission denied\n$");
}

struct BrokenFileCase {
  const char* name;
  const char* file;  // relative to the scratch directory
};

class ConfigSyntaxError : public Config, public testing::WithParamInterface<BrokenFileCase> {};

TEST_P(ConfigSyntaxError, EndsWithPathAndLine) {
  defaults("Config.properties", "a.default=1\n");
  settings("a=1\n");
  dir_.write(GetParam().file, "# fine\n\nbroken line\n");
  EXPECT_EXIT(init(), testing::ExitedWithCode(1), "^" + dir_.file(GetParam().file) + ": error on line 3\n$");
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigSyntaxError,
                         testing::Values(BrokenFileCase{"Defaults", "lib/x/Config.properties"},
                                         BrokenFileCase{"Settings", "patch.conf"}),
                         CaseName());

// secret.conf is read with the privileged identity, for writers only. The
// child starts as a set-user-ID program run by nobody would.
struct SecretCase {
  const char* name;
  // Text of the authorization database that the child consults, not a path.
  const char* database;
  const char* expected;
};

class ConfigSecrets : public Config, public testing::WithParamInterface<SecretCase> {};

TEST_P(ConfigSecrets, SeenOnlyByWriters) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to play a set-user-ID start";
  // The same key stands in both files, so the value printed tells whether secret.conf was read;
  // where it was, it shadows the setting.
  settings("key=plain\n");
  secrets("key=secret\nonly.secret=s\n");
  const std::string database = dir_.write("authorizations", GetParam().database);
  // The real user becomes 65534 while the effective and saved ones stay root. Authorizations are
  // set up before init(), which depends on them when it decides about secret.conf. The printed
  // euid shows that the privileged identity is no longer in effect after loading. The lines name
  // the user nobody, so uid 65534 must carry that name on the host.
  EXPECT_EXIT(
      {
        if (setresuid(65534, 0, 0) != 0) _exit(99);
        setUpAuthorizationsFrom(database.c_str());
        init();
        fprintf(stderr, "key=%s euid=%d\n", config_.get("key"), static_cast<int>(geteuid()));
        exit(0);
      },
      testing::ExitedWithCode(0), std::string("^key=") + GetParam().expected + " euid=65534\n$");
}

// Only the write authorization opens the secrets; the read authorization alone leaves the plain
// setting.
INSTANTIATE_TEST_SUITE_P(
    Holders, ConfigSecrets,
    testing::Values(SecretCase{"Writer", "tarvos.admin.mendkit.write: nobody\n", "secret"},
                    SecretCase{"Both", "tarvos.admin.mendkit.read: nobody\ntarvos.admin.mendkit.write: nobody\n",
                               "secret"},
                    SecretCase{"Reader", "tarvos.admin.mendkit.read: nobody\n", "plain"},
                    SecretCase{"Nobody", "", "plain"}),
    CaseName());

// The user may read the secrets but no such file was written, so the lookup falls back to
// patch.conf without a message.
TEST_F(Config, MissingSecretsAreNoError) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to play a set-user-ID start";
  settings("key=plain\n");
  const std::string database = dir_.write("authorizations", "tarvos.admin.mendkit.write: nobody\n");
  EXPECT_EXIT(
      {
        if (setresuid(65534, 0, 0) != 0) _exit(99);
        setUpAuthorizationsFrom(database.c_str());
        init();
        fprintf(stderr, "key=%s\n", config_.get("key"));
        exit(0);
      },
      testing::ExitedWithCode(0), "^key=plain\n$");
}

}  // namespace

namespace {

// Values handed out from secret.conf are masked in messages; a -C override of
// the same key is not secret, nor is a switch, which is never shown.
TEST_F(Config, ValuesFromTheSecretsAreRecordedAsSecretWhenHandedOut) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to play a set-user-ID start";
  settings("dir=/plain\n");
  secrets("dir=/var/hidden\nflag=true\nother=/var/other\n");
  const std::string database = dir_.write("authorizations", "tarvos.admin.mendkit.write: nobody\n");
  // secretClear() empties the record after loading, so only the lookups that follow can fill it.
  // "dir" comes from secret.conf and is masked as eight asterisks. "other" is answered by the
  // override, so the same text stays visible although secret.conf holds it too, and the "true" of
  // the switch also stays.
  EXPECT_EXIT(
      {
        if (setresuid(65534, 0, 0) != 0) _exit(99);
        setUpAuthorizationsFrom(database.c_str());
        init();
        secretClear();
        config_.getBoolean("flag");
        const std::string found = config_.find("dir", {{"other", "/var/other"}});
        config_.find("other", {{"other", "/var/other"}});
        fprintf(stderr, "%s %s\n", found.c_str(), secretMasked("/var/hidden /var/other true").c_str());
        exit(0);
      },
      testing::ExitedWithCode(0), "^/var/hidden \\*{8} /var/other true\n$");
}

// When a key is given twice the later entry wins. An entry for another key has no effect, and
// find() returns null for an undefined key where get() would end the process.
TEST_F(Config, OverridesOfALookupShadowTheSettingsOfTheirKey) {
  settings("dir=/plain\n");
  init();
  EXPECT_STREQ(config_.find("dir", {{"dir", "/first"}, {"dir", "/second"}}), "/second");
  EXPECT_STREQ(config_.find("dir", {{"other", "/x"}}), "/plain");
  EXPECT_EQ(config_.find("missing", {}), nullptr);
}

}  // namespace
