#include "config/arc_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/testing/faulty_file_system.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

// The user's file, in the configuration directory of the tests' user.
const std::string kConfigPath = "/opt/tarnway/tarnway.CFG";

// The default file, as a person reading it sees it.
const char kDefaultFile[] =
    "[1] Database extension.\r\n"
    ".TWY\r\n"
    "[2] Dummy pack file.\r\n"
    "PACKED\r\n"
    "[3] zip unpacker and command line.\r\n"
    "unzip -joq %1 -d %2.\r\n"
    "[4] Arj unpacker and command line.\r\n"
    "arj e -y -i -+ %1 %2\r\n"
    "[5] Lha unpacker and command line.\r\n"
    "lhasa xfiqw=%2. %1\r\n"
    "[6] Default packer and command line. For adding dummy file.\r\n"
    "zip -jq %1 %2PACKED\r\n"
    "[7] Database packer and command line.\r\n"
    "zip -j0qr %1 %2. -x *SLMR.$$$ *OLX.$$$\r\n";

void ExpectDefaults(const ArcConfig& config) {
  EXPECT_EQ(config.DatabaseExt, ".TWY");
  EXPECT_EQ(config.DummyPackFile, "PACKED");
  EXPECT_EQ(config.ZipUnpacker, "unzip -joq %1 -d %2.");
  EXPECT_EQ(config.ArjUnpacker, "arj e -y -i -+ %1 %2");
  EXPECT_EQ(config.LhaUnpacker, "lhasa xfiqw=%2. %1");
  EXPECT_EQ(config.DefaultPacker, "zip -jq %1 %2PACKED");
  EXPECT_EQ(config.DatabasePacker, "zip -j0qr %1 %2. -x *SLMR.$$$ *OLX.$$$");
}

// The user's own file, with no system-wide one beside it.
class ArcConfigTest : public ::testing::Test {
 protected:
  ArcConfigTest() {
    t_.environment.Set("XDG_CONFIG_HOME", "/opt");
    t_.fs.AddDirectory("/etc/");
    t_.fs.AddDirectory("/opt/");
    t_.fs.AddDirectory("/opt/tarnway/");
  }
  TestEnv t_;
};

TEST_F(ArcConfigTest, MissingFileIsWrittenWithDefaultsAndReadBack) {
  ArcConfig config;
  EXPECT_EQ(LoadArcConfig(t_.env, config), kConfigPath);
  EXPECT_EQ(t_.fs.ReadFile(kConfigPath), kDefaultFile);
  ExpectDefaults(config);
  // Nothing but the configuration file is left in its directory.
  EXPECT_EQ(t_.fs.List("/opt/tarnway/"), std::vector<std::string>{"tarnway.CFG"});
}

TEST_F(ArcConfigTest, ExistingFileIsReadVerbatimAndNotRewritten) {
  // Description lines of any kind, LF line ends, blanks and letter case kept.
  const std::string file =
      "\n.qwk\nanything at all\n pk \n\n"
      "/usr/local/bin/unzip -o %1 -d %2\n"
      "x\narj x %1\nx\nlha e %1\nx\nzip %1\nx\nzip -r %1 %2.\n";
  t_.fs.WriteFile(kConfigPath, file);
  ArcConfig config;
  EXPECT_EQ(LoadArcConfig(t_.env, config), kConfigPath);
  EXPECT_EQ(config.DatabaseExt, ".qwk");
  EXPECT_EQ(config.DummyPackFile, " pk ");
  EXPECT_EQ(config.ZipUnpacker, "/usr/local/bin/unzip -o %1 -d %2");
  EXPECT_EQ(config.ArjUnpacker, "arj x %1");
  EXPECT_EQ(config.LhaUnpacker, "lha e %1");
  EXPECT_EQ(config.DefaultPacker, "zip %1");
  EXPECT_EQ(config.DatabasePacker, "zip -r %1 %2.");
  EXPECT_EQ(t_.fs.ReadFile(kConfigPath), file);
}

// A search of the directory that fails tells nothing about the file: the
// user's configuration is read, never written over with the defaults.
TEST_F(ArcConfigTest, AFailedSearchNeverWritesTheDefaultsOverTheFile) {
  std::string own = kDefaultFile;
  own.replace(own.find("unzip -joq"), 5, "/opt/unzip");
  t_.fs.WriteFile(kConfigPath, own);
  FaultyFileSystem blind(t_.fs);
  blind.FailEvery(FaultyFileSystem::Call::kFind, kDiskReadError);
  Env env{blind, t_.clock, t_.console, t_.runner, t_.environment};
  ArcConfig config;
  LoadArcConfig(env, config);
  EXPECT_EQ(config.ZipUnpacker, "/opt/unzip -joq %1 -d %2.");
  EXPECT_EQ(t_.fs.ReadFile(kConfigPath), own);
}

TEST_F(ArcConfigTest, ValuesAreCutToTheirFieldLengths) {
  const std::string long_line(100, 'c');
  t_.fs.WriteFile(kConfigPath,
                  "d\r\n.TWYX\r\nd\r\nPACKED.MARKER\r\nd\r\n" + long_line + "\r\n" +
                      "d\r\n" + std::string(80, 'a') + "\r\n");
  ArcConfig config;
  LoadArcConfig(t_.env, config);
  EXPECT_EQ(config.DatabaseExt, ".TWY");
  EXPECT_EQ(config.DummyPackFile, "PACKED.MARKE");
  EXPECT_EQ(config.ZipUnpacker, std::string(80, 'c'));
  EXPECT_EQ(config.ArjUnpacker, std::string(80, 'a'));
}

TEST_F(ArcConfigTest, MissingLinesGiveEmptyValues) {
  // Five lines: the first two values, then the description of the third.
  t_.fs.WriteFile(kConfigPath, "d\r\n.DB\r\nd\r\nMARK\r\nd\r\n");
  ArcConfig config = DefaultArcConfig();
  LoadArcConfig(t_.env, config);
  EXPECT_EQ(config.DatabaseExt, ".DB");
  EXPECT_EQ(config.DummyPackFile, "MARK");
  EXPECT_EQ(config.ZipUnpacker, "");
  EXPECT_EQ(config.LhaUnpacker, "");
  EXPECT_EQ(config.DatabasePacker, "");
}

TEST_F(ArcConfigTest, UnusableNameGivesTheBuiltInValues) {
  // A directory stands where the file should be: it can be neither read nor
  // created, and the run goes on with the built-in values.
  t_.fs.AddSpecialEntry(kConfigPath);
  ArcConfig config;
  LoadArcConfig(t_.env, config);
  ExpectDefaults(config);
  EXPECT_TRUE(t_.fs.List("/opt/tarnway/").empty());
}

TEST_F(ArcConfigTest, FullDiskLeavesNoHalfWrittenFile) {
  // A cut-off file would be read on every later run with empty command
  // lines; none is left, and this run uses the built-in values.
  t_.fs.SetCapacity(100);
  ArcConfig config;
  LoadArcConfig(t_.env, config);
  EXPECT_TRUE(t_.fs.List("/opt/tarnway/").empty());
  ExpectDefaults(config);
}

// A user whose home is /home/user/, on a host with an /etc.
void HomeOfUser(TestEnv& t) {
  t.environment.Set("HOME", "/home/user");
  t.fs.AddDirectory("/home/");
  t.fs.AddDirectory("/home/user/");
  t.fs.AddDirectory("/etc/");
}

const std::string kUserPath = "/home/user/.config/tarnway/tarnway.CFG";
// Configurations whose database extension tells which file was read.
const std::string kOwnFile = "d\r\n.OWN\r\n";
const std::string kSystemFile = "d\r\n.SYS\r\n";

class LoadArcConfigTest : public ::testing::Test {
 protected:
  LoadArcConfigTest() { HomeOfUser(t_); }
  void WriteSystemFile(const std::string& content = kSystemFile) {
    t_.fs.AddDirectory("/etc/tarnway/");
    t_.fs.WriteFile(kSystemArcConfigPath, content);
  }
  void WriteUserFile(const std::string& content = kOwnFile) {
    t_.fs.AddDirectory("/home/user/.config/");
    t_.fs.AddDirectory("/home/user/.config/tarnway/");
    t_.fs.WriteFile(kUserPath, content);
  }

  TestEnv t_;
};

TEST_F(LoadArcConfigTest, TheUsersFileComesFirst) {
  WriteSystemFile();
  WriteUserFile();
  ArcConfig config;
  EXPECT_EQ(LoadArcConfig(t_.env, config), kUserPath);
  EXPECT_EQ(config.DatabaseExt, ".OWN");
  EXPECT_EQ(t_.fs.ReadFile(kSystemArcConfigPath), kSystemFile);
}

// A user without a file of their own gets the administrator's, and is given
// none: a copy would hide every later change to the system's file.
TEST_F(LoadArcConfigTest, ThenTheSystemFileAndNoCopyOfIt) {
  WriteSystemFile();
  ArcConfig config;
  EXPECT_EQ(LoadArcConfig(t_.env, config), kSystemArcConfigPath);
  EXPECT_EQ(config.DatabaseExt, ".SYS");
  EXPECT_FALSE(t_.fs.Exists(kUserPath));
  EXPECT_FALSE(t_.fs.Exists("/home/user/.config/"));

  // A user's file that is there but cannot be read leaves the system's.
  t_.fs.AddDirectory("/home/user/.config/");
  t_.fs.AddDirectory("/home/user/.config/tarnway/");
  t_.fs.AddSpecialEntry(kUserPath);
  EXPECT_EQ(LoadArcConfig(t_.env, config), kSystemArcConfigPath);
}

TEST_F(LoadArcConfigTest, WithNeitherTheUsersFileIsCreatedWithItsDirectoriesAndRead) {
  ArcConfig config;
  EXPECT_EQ(LoadArcConfig(t_.env, config), kUserPath);
  EXPECT_EQ(t_.fs.ReadFile(kUserPath), kDefaultFile);
  ExpectDefaults(config);
  EXPECT_TRUE(t_.fs.List("/etc/").empty());
  // A later run reads what the user made of it.
  t_.fs.WriteFile(kUserPath, kOwnFile);
  EXPECT_EQ(LoadArcConfig(t_.env, config), kUserPath);
  EXPECT_EQ(config.DatabaseExt, ".OWN");
}

TEST(LoadArcConfigFallbackTest, TheBuiltInValuesOnlyWhenNoFileCanBeUsed) {
  const struct {
    const char* what;
    std::function<void(TestEnv&)> setup;
  } kCases[] = {
      {"no HOME", [](TestEnv& t) { t.environment.Unset("HOME"); }},
      {"an empty HOME", [](TestEnv& t) { t.environment.Set("HOME", ""); }},
      {"a relative HOME", [](TestEnv& t) { t.environment.Set("HOME", "home/user"); }},
      {"a HOME that does not exist", [](TestEnv& t) { t.environment.Set("HOME", "/nowhere"); }},
      {"a file where the directory would be",
       [](TestEnv& t) { t.fs.WriteFile("/home/user/.config", "x"); }},
      {"a user's file that cannot be read",
       [](TestEnv& t) {
         t.fs.AddDirectory("/home/user/.config/");
         t.fs.AddDirectory("/home/user/.config/tarnway/");
         t.fs.AddSpecialEntry(kUserPath);
       }},
      {"a full disk", [](TestEnv& t) { t.fs.SetCapacity(100); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TestEnv t;
    HomeOfUser(t);
    c.setup(t);
    ArcConfig config;
    config.DatabaseExt = ".OLD";
    EXPECT_EQ(LoadArcConfig(t.env, config), "");
    ExpectDefaults(config);
    EXPECT_FALSE(t.fs.Exists(kUserPath));
  }
}

// The file the package installs in /etc is the one the tool would write.
TEST(ShippedArcConfigTest, IsTheDefaultFile) {
  std::ifstream shipped(SHIPPED_ARC_CONFIG, std::ios::binary);
  ASSERT_TRUE(shipped) << SHIPPED_ARC_CONFIG;
  const std::string content((std::istreambuf_iterator<char>(shipped)),
                            std::istreambuf_iterator<char>());
  EXPECT_EQ(content, kDefaultFile);
}

TEST(UserArcConfigPathTest, XdgConfigHomeWhenAbsoluteElseDotConfigInHome) {
  const struct {
    const char* xdg;   // nullptr: not set
    const char* home;  // nullptr: not set
    const char* path;
  } kCases[] = {
      {"/xdg", "/home/user", "/xdg/tarnway/tarnway.CFG"},
      {"/xdg/", "/home/user", "/xdg/tarnway/tarnway.CFG"},
      {nullptr, "/home/user", "/home/user/.config/tarnway/tarnway.CFG"},
      {"", "/home/user/", "/home/user/.config/tarnway/tarnway.CFG"},
      {"xdg", "/home/user", "/home/user/.config/tarnway/tarnway.CFG"},
      {"/xdg", nullptr, "/xdg/tarnway/tarnway.CFG"},
      {nullptr, nullptr, ""},
      {"xdg", "home", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    TestEnv t;
    if (c.xdg) t.environment.Set("XDG_CONFIG_HOME", c.xdg);
    if (c.home) t.environment.Set("HOME", c.home);
    EXPECT_EQ(UserArcConfigPath(t.env), c.path);
  }
}

}  // namespace
}  // namespace tarnway
