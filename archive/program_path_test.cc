#include "archive/program_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

// Programs lie in /a/, /b/ and the current directory, as each case says.
TEST(FindProgramOnPathTest, SearchesPathOnly) {
  const struct {
    const char* what;
    std::optional<std::string> path;
    std::vector<std::string> programs;
    std::string name;
    std::optional<std::string> found;
  } kCases[] = {
      {"single directory", "/a", {"/a/unzip"}, "unzip", "/a/unzip"},
      {"in the last directory", "/x:/a:/b", {"/b/unzip"}, "unzip", "/b/unzip"},
      {"first directory wins", "/a:/b", {"/a/unzip", "/b/unzip"}, "unzip", "/a/unzip"},
      {"empty entry is the current directory", "/x::/b", {"./unzip", "/b/unzip"},
       "unzip", "./unzip"},
      {"empty last entry", "/x:", {"./unzip"}, "unzip", "./unzip"},
      {"empty first entry", ":/b", {"./unzip"}, "unzip", "./unzip"},
      {"current directory is not searched first", "/b", {"unzip", "/b/unzip"},
       "unzip", "/b/unzip"},
      {"not on PATH, only in the current directory", "/b", {"unzip"}, "unzip",
       std::nullopt},
      {"PATH not set", std::nullopt, {"unzip", "/a/unzip"}, "unzip", std::nullopt},
      {"PATH empty", "", {"unzip", "/a/unzip"}, "unzip", std::nullopt},
      {"name with its own directory", "/b", {"/a/unzip", "/b/unzip"}, "/a/unzip",
       "/a/unzip"},
      {"relative name with a directory", "/b", {"./unzip", "/b/unzip"}, "./unzip",
       "./unzip"},
      {"name with a directory is not looked for on PATH", "/b", {"/b/unzip"},
       "/a/unzip", std::nullopt},
      {"empty name", "/a", {"/a/unzip"}, "", std::nullopt},
  };
  for (const auto& c : kCases) {
    TestEnv t;
    t.fs.AddDirectory("/a/");
    t.fs.AddDirectory("/b/");
    t.fs.AddDirectory("./");
    if (c.path) t.environment.Set("PATH", *c.path);
    for (const std::string& program : c.programs) t.fs.WriteFile(program, "#!");
    std::string full_name = "unset";
    const bool found = FindProgramOnPath(t.env, c.name, &full_name);
    EXPECT_EQ(found, c.found.has_value()) << c.what;
    if (c.found) {
      EXPECT_EQ(full_name, *c.found) << c.what;
    }
  }
}

TEST(FindProgramOnPathTest, SkipsWhatIsNotAProgram) {
  TestEnv t;
  t.fs.AddDirectory("/a/");
  t.fs.AddDirectory("/b/");
  t.fs.AddSpecialEntry("/a/unzip");
  t.fs.WriteFile("/b/unzip", "#!");
  t.environment.Set("PATH", "/a:/b");
  std::string full_name;
  ASSERT_TRUE(FindProgramOnPath(t.env, "unzip", &full_name));
  EXPECT_EQ(full_name, "/b/unzip");
}

}  // namespace
}  // namespace tarnway
