/*
 * Prints the broken property to stderr, then aborts, which libFuzzer records as a crash.
 */
#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace tarnway::fuzz {

void Fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace tarnway::fuzz
