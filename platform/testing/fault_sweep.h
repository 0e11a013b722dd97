// For tests: fails every call a stage makes, one at a time. The stage runs
// once through a counting FaultyFileSystem to learn how many calls of each
// kind it makes, then once per call of every kind with that call failing,
// each time from the state `reset` lays down. `judge` looks at what each
// failure left. Returns the number of failing runs.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/testing/faulty_file_system.h"

namespace tarnway {

// reset():                       lays down the stage's input in `fs`
// stage(FileSystem&) -> Status:  runs the stage (a run stopped by the stage
//                                itself gives its exit code)
// judge(FaultyFileSystem&, Status): checks the failing run's outcome
template <typename Reset, typename Stage, typename Judge>
int SweepEveryCall(FileSystem& fs, Reset reset, Stage stage, Judge judge) {
  reset();
  FaultyFileSystem counting(fs);
  stage(counting).IgnoreError();  // the undisturbed run: only its counts matter
  std::vector<int> counts;
  for (const auto kind : FaultyFileSystem::kAllCalls) counts.push_back(counting.calls(kind));
  int runs = 0;
  for (std::size_t k = 0; k < FaultyFileSystem::kCallKinds; ++k) {
    for (int n = 1; n <= counts[k]; ++n) {
      reset();
      FaultyFileSystem faulty(fs);
      faulty.FailNth(FaultyFileSystem::kAllCalls[k], n);
      const Status status = stage(faulty);
      judge(faulty, status);
      ++runs;
    }
  }
  return runs;
}

}  // namespace tarnway
