/*
 * Runs FindProgramOnPath against the file system and environment of a TestEnv. One table varies
 * PATH and the places of unzip and expects either a full name or kFileNotFound; a second one
 * varies what stands at three fixed places and also expects kAccessDenied. A last test covers a
 * name with its own directory that may not be executed. Each case builds a fresh TestEnv, so no
 * file or PATH carries over to the next.
 */
#include "archive/program_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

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
    // Nothing here stands for kFileNotFound, the one failure these cases expect.
    std::optional<std::string> found;
  } kCases[] = {
      {"single directory", "/a", {"/a/unzip"}, "unzip", "/a/unzip"},
      {"in the last directory", "/x:/a:/b", {"/b/unzip"}, "unzip", "/b/unzip"},
      {"first directory wins", "/a:/b", {"/a/unzip", "/b/unzip"}, "unzip", "/a/unzip"},
      {"empty entry is skipped", "/x::/b", {"./unzip", "/b/unzip"}, "unzip", "/b/unzip"},
      {"empty last entry is skipped", "/x:", {"./unzip"}, "unzip", std::nullopt},
      {"empty first entry is skipped", ":/b", {"./unzip"}, "unzip", std::nullopt},
      {"relative entries are skipped", ".:bin:./bin", {"./unzip", "bin/unzip"}, "unzip",
       std::nullopt},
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
    // Left out when the case has none, so that an unset PATH is tested apart from an empty one.
    if (c.path) t.environment.Set("PATH", *c.path);
    for (const std::string& program : c.programs) t.fs.WriteFile(program, "#!");
    std::string full_name = "unset";
    const Status found = FindProgramOnPath(t.env, c.name, &full_name);
    EXPECT_EQ(found, c.found ? kOk : kFileNotFound) << c.what;
    if (c.found) {
      EXPECT_EQ(full_name, *c.found) << c.what;
    }
  }
}

// /a/unzip, /b/unzip and /c/unzip are what each case makes them.
TEST(FindProgramOnPathTest, WhatIsNotRunnable) {
  // Only kMissing puts no entry into its directory; the directory itself is made for every kind.
  enum Kind { kMissing, kLink, kNotExecutable, kProgram };
  const struct {
    const char* what;
    Kind a, b, c;
    Status status;
    // Given for a refusal too. With kNotExecutable at a and c the name is /a/unzip, because the
    // later refusal does not replace the first.
    std::string found;
  } kCases[] = {
      {"a link or directory is passed over", kLink, kProgram, kMissing, kOk, "/b/unzip"},
      {"an executable further on wins", kNotExecutable, kProgram, kMissing, kOk, "/b/unzip"},
      {"only without execute permission", kNotExecutable, kMissing, kNotExecutable,
       kAccessDenied, "/a/unzip"},
      {"after something that is not a file", kLink, kNotExecutable, kMissing, kAccessDenied,
       "/b/unzip"},
  };
  for (const auto& c : kCases) {
    TestEnv t;
    t.environment.Set("PATH", "/a:/b:/c");
    for (const auto& [dir, kind] : {std::pair{"/a/", c.a}, {"/b/", c.b}, {"/c/", c.c}}) {
      t.fs.AddDirectory(dir);
      const std::string name = std::string(dir) + "unzip";
      if (kind == kLink) t.fs.AddSpecialEntry(name);
      if (kind == kNotExecutable || kind == kProgram) t.fs.WriteFile(name, "#!");
      // Written like a program first, so that the missing permission is the only difference from
      // kProgram.
      if (kind == kNotExecutable) t.fs.SetExecutable(name, false);
    }
    std::string full_name;
    EXPECT_EQ(FindProgramOnPath(t.env, "unzip", &full_name), c.status) << c.what;
    EXPECT_EQ(full_name, c.found) << c.what;
  }
}

TEST(FindProgramOnPathTest, NameWithDirectoryWithoutExecutePermission) {
  TestEnv t;
  t.fs.AddDirectory("/a/");
  t.fs.WriteFile("/a/unzip", "#!");
  t.fs.SetExecutable("/a/unzip", false);
  std::string full_name;
  EXPECT_EQ(FindProgramOnPath(t.env, "/a/unzip", &full_name), kAccessDenied);
  // The name is filled in although the status is an error, so a caller can say which file was
  // refused.
  EXPECT_EQ(full_name, "/a/unzip");
}

}  // namespace
}  // namespace tarnway
