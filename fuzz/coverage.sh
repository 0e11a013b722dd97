#!/usr/bin/env bash
# How much of the product code the fuzz corpora reach: builds the replay
# programs with clang's source-based coverage (build-cov/), replays each
# target's seeds and what its runs found (fuzz/corpus/<target>/ and
# build-fuzz/corpus/<target>/), and prints, per target and for all of them
# together, the lines of product code covered. Product code is every source
# of the tool outside test code (fuzz/, */testing/, *_test.cc, run/e2e/),
# counted over the files of the tool itself (build-cov/run/tarnway), so that
# code no target links counts as not covered.
#
#   fuzz/coverage.sh [TARGET...]        (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
for arg in "$@"; do
  case "$arg" in
    *_fuzzer) targets+=("$arg") ;;
    *) targets+=("${arg}_fuzzer") ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

build=build-cov
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWAY_TESTS=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
replays=()
for t in "${targets[@]}"; do replays+=("${t}_replay"); done
ninja -C "$build" tarnway "${replays[@]}" >/dev/null

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
ignore='(/fuzz/|/testing/|_test\.cc$|/e2e/|^/usr/)'
# The line-coverage columns of llvm-cov's TOTAL row: lines, missed, cover.
lines_of() {
  llvm-cov-14 report "$build/run/tarnway" "${@/#/-object=}" -instr-profile="$profiles/now.profdata" \
    -ignore-filename-regex="$ignore" 2>/dev/null | awk '/^TOTAL/ { print $8, $9, $10 }'
}
printf '%-30s %8s %8s %8s\n' target lines covered share
objects=()
for t in "${targets[@]}"; do
  dirs=("fuzz/corpus/$t")
  [ -d "build-fuzz/corpus/$t" ] && dirs+=("build-fuzz/corpus/$t")
  LLVM_PROFILE_FILE="$profiles/$t.profraw" "$build/fuzz/${t}_replay" "${dirs[@]}" >/dev/null 2>&1 || true
  llvm-profdata-14 merge -sparse "$profiles/$t.profraw" -o "$profiles/now.profdata" 2>/dev/null
  read -r lines missed cover <<<"$(lines_of "$build/fuzz/${t}_replay")"
  printf '%-30s %8s %8s %8s\n' "$t" "$lines" $((lines - missed)) "$cover"
  objects+=("$build/fuzz/${t}_replay")
done
llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/now.profdata"
read -r lines missed cover <<<"$(lines_of "${objects[@]}")"
printf '%-30s %8s %8s %8s\n' "all together" "$lines" $((lines - missed)) "$cover"
