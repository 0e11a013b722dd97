// Runs a fuzz target over saved inputs without libFuzzer, so that the seed
// corpora and the inputs of fixed crashes are replayed by every test run.
//
//   <target>_replay [--reach=POINT:SHARE]... FILE_OR_DIR...
//
// Fails when no input was found, or when fewer inputs than a share asked for
// got to a point of the code (fuzz/reach.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/reach.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (tarnway::fuzz::ParseReachOption(argv[i])) continue;
    const std::filesystem::path arg = argv[i];
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else if (std::filesystem::exists(arg)) {
      inputs.push_back(arg);
    }
  }
  // In one order on every file system, so that a failure repeats.
  std::sort(inputs.begin(), inputs.end());
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  const bool reached = tarnway::fuzz::ReportReach();
  return !inputs.empty() && reached ? 0 : 1;
}
