#!/usr/bin/env bash
# Builds Tarnway with everything there is to build (the test suite, the
# developers' programs, the benchmark) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWAY_TESTS=ON -DTARNWAY_TOOLS=ON -DTARNWAY_BENCH=ON -DTARNWAY_WERROR=ON >/dev/null
ninja -C "$build"
# The faketime wrapper, which the clock test, the demo and a few whole runs
# use, keeps a semaphore named by its process number in /dev/shm; one that a
# killed wrapper left (a sweep, the soak, a stopped session) makes a later
# wrapper of the same number fail at its start. Those of processes that are
# gone are removed first.
source scripts/sweep_lib.sh
sweep_clean_faketime
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
