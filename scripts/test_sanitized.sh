#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (build dir build-asan) and runs it. Any report of either sanitizer fails the
# test it happened in.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWAY_SANITIZE=ON \
  -DTARNWAY_TESTS=ON -DTARNWAY_WERROR=ON >/dev/null
ninja -C "$build"
# verify_asan_link_order=0: the whole-run tests preload libfaketime ahead of
# the sanitizer runtime. abort_on_error keeps a report from passing for an
# ordinary exit code that a test expects.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:verify_asan_link_order=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}
# As in scripts/test.sh: no semaphore a killed faketime wrapper left is met.
source scripts/sweep_lib.sh
sweep_clean_faketime
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
