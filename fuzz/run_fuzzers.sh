#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each one for the given time, all at
# once, starting from its seed corpus. New inputs go to build-fuzz/corpus/;
# an input that crashes a target is saved under build-fuzz/artifacts/<target>/.
#
#   fuzz/run_fuzzers.sh [TARGET...|all] [--seconds N]
#
# TARGET is a name such as import_fuzzer (or import). Prints, per target, the
# executions and the time it ran; exits non-zero when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(control_file_fuzzer settings_fuzzer conf_rules_fuzzer import_fuzzer repack_fuzzer
     new_files_fuzzer dates_text_fuzzer run_fuzzer)
seconds=60
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    all) targets+=("${all[@]}"); shift ;;
    *_fuzzer) targets+=("$1"); shift ;;
    *) targets+=("$1_fuzzer"); shift ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

build=build-fuzz
# The build's own output stays on the screen: a failing build says why.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTARNWAY_FUZZ=ON -DTARNWAY_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$build" "${targets[@]}"

for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  (
    start=$(date +%s.%N)
    set +e
    "$build/fuzz/$t" "$build/corpus/$t" "fuzz/corpus/$t" \
      -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=512 \
      -artifact_prefix="$build/artifacts/$t/" >"$build/artifacts/$t.log" 2>&1
    rc=$?
    set -e
    end=$(date +%s.%N)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/artifacts/$t.log" | tail -1)
    printf '%-22s %12s executions %7.1f s  %s\n' "$t" "${execs:-?}" \
      "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$([ $rc -eq 0 ] && echo ok || echo "CRASH (see $build/artifacts/$t.log)")"
    exit $rc
  ) &
done
failed=0
for job in $(jobs -p); do wait "$job" || failed=1; done
exit $failed
