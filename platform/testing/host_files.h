// Whole files and directory listings on the host, for tests that set up or
// look at real directories around the file layer. A file that cannot be read
// (missing, or a directory) reads as ""; a write that does not go through
// fails the running test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarnway {

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// Creates the file or replaces what it held.
inline void WriteHostFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out.good()) ADD_FAILURE() << "cannot write " << path;
}

// Bare names of every entry of the directory (links and hidden files
// included), sorted. A directory that cannot be read throws.
inline std::vector<std::string> HostEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnway
