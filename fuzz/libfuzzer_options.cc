// The options of the fuzz harnesses themselves in a libFuzzer run, which
// leaves every argument that begins with "--" to the target: "--reach="
// (fuzz/reach.h), checked when the run ends.
#include <cstdlib>

#include "fuzz/reach.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  bool any = false;
  for (int i = 1; i < *argc; ++i) any = tarnway::fuzz::ParseReachOption((*argv)[i]) || any;
  if (any) {
    std::atexit([] {
      if (!tarnway::fuzz::ReportReach()) std::_Exit(1);
    });
  }
  return 0;
}
