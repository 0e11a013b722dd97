// Where the tool finds its configuration file, in whole runs of the binary:
// the user's own, made with the defaults when there is none (and no system
// file either); never anything beside the tool itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/arc_config.h"
#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

// Imports a packet of `date` and tells whether the stored base of the BBS
// now carries `extension`.
void ImportDay(Sandbox& box, const std::vector<std::string>& env, const std::string& date,
               const std::string& extension) {
  const std::string packet = box.MakeZipPacket(DayPacket(date, date.substr(3, 2)),
                                               box.down() + "DEMO.QWK");
  RunOptions options;
  options.args = {packet, box.work()};
  options.extra_env = env;
  const RunResult run = box.Run(options);
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_TRUE(Exists(box.down() + "DEMO" + extension)) << Describe(run);
  box.ClearWork();
}

TEST(ConfigurationE2eTest, AUserWithoutAFileGetsOneWithTheDefaultsAndTheToolsDirectoryStays) {
  if (Exists(kSystemArcConfigPath)) {
    GTEST_SKIP() << kSystemArcConfigPath << " is installed here: a user without a file reads it";
  }
  struct Case {
    const char* what;
    std::vector<std::string> env;  // with "@" for the sandbox
    const char* user_file;         // below the sandbox
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME", {"XDG_CONFIG_HOME=@xdg", "HOME=@home"}, "xdg/tarnway/tarnway.CFG"},
      {"HOME", {"XDG_CONFIG_HOME=", "HOME=@home"}, "home/.config/tarnway/tarnway.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    std::vector<std::string> env;
    for (std::string entry : c.env) {
      if (const std::size_t at = entry.find('@'); at != std::string::npos) {
        entry.replace(at, 1, box.root());
      }
      env.push_back(entry);
    }
    box.MakeDir("home");
    box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
    const std::vector<std::string> tools_directory = ListDir(box.bin());

    // The first run creates the user's file, its directories included, with
    // the defaults.
    ImportDay(box, env, "03-05-2026", ".TWY");
    const std::string user_file = box.root() + c.user_file;
    const std::string file = ReadFile(user_file);
    ASSERT_EQ(file.rfind("[1] Database extension.\r\n.TWY\r\n", 0), 0u) << file;
    EXPECT_EQ(TextLines(user_file).size(), 14u);

    // What the user makes of it is what the next run does.
    std::string own = file;
    own.replace(own.find(".TWY"), 4, ".TWZ");
    WriteFile(user_file, own);
    ImportDay(box, env, "03-06-2026", ".TWZ");
    // Nothing was ever written beside the tool, though it could have been.
    EXPECT_EQ(ListDir(box.bin()), tools_directory);
  }
}

}  // namespace
}  // namespace tarnway::e2e
