// What BeginProgress, ShowProgressItem for each item and EndProgress put on
// the console, for tests of the stages that show their progress. The items
// are bare file names of at most 12 characters.
#pragma once

#include <string>
#include <vector>

namespace tarnway {

inline std::string ProgressText(const std::vector<std::string>& items) {
  std::string text = "  Processing: " + std::string(12, ' ');
  for (const std::string& item : items) {
    text += std::string(12, '\b') + std::string(12 - item.size(), ' ') + item;
  }
  return text + "\n";
}

}  // namespace tarnway
