// For tests: what a search finds, with a failed search failing the test.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace tarnway {

inline std::vector<std::string> FoundNames(FileSystem& fs, const std::string& pattern) {
  std::vector<std::string> names;
  EXPECT_EQ(fs.Find(pattern, &names), kOk) << pattern;
  return names;
}

inline bool Matches(FileSystem& fs, const std::string& pattern) {
  return !FoundNames(fs, pattern).empty();
}

}  // namespace tarnway
