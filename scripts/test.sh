#!/usr/bin/env bash
# Builds Tarnway with everything there is to build (the test suite, the
# developers' programs, the benchmark) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWAY_TESTS=ON -DTARNWAY_TOOLS=ON -DTARNWAY_BENCH=ON -DTARNWAY_WERROR=ON >/dev/null
ninja -C "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
