#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each one for the given time,
# starting from its seed corpus with its dictionary, in the build directory
# DIR (build-fuzz by default). New inputs go to DIR/corpus/<target>/; an
# input that crashes a target is saved under DIR/artifacts/<target>/, with
# the target's output in DIR/artifacts/<target>.log.
#
#   fuzz/run_fuzzers.sh [TARGET...|all] [--seconds N] [--parallel N] [--check]
#                       [--build DIR]
#
# TARGET is a name such as import_fuzzer (or import); every target (all) by
# default. --parallel runs that many targets at once (default: the number of
# processors). --check then replays each target's whole corpus and fails
# when too few of its inputs get far into the code (fuzz/reach.h): a target
# that went dead fails as a crash does. Prints, per target, the executions
# and executions per second, the time it ran, the coverage at the end and
# the second of the run it last grew; exits non-zero when any target crashed
# or failed its check. A second run beside a long one takes a --build of its
# own: the same directory would rebuild the running targets and clear their
# logs.
set -euo pipefail
cd "$(dirname "$0")/.."

# What share of a target's corpus, seeds and what the run added, must get
# how far.
declare -A corpus_reach=(
  [run_fuzzer]="--reach=import:0.5 --reach=stored:0.3"
)

all=()
for dir in fuzz/corpus/*/; do all+=("$(basename "$dir")"); done
seconds=60
parallel=$(nproc)
build=build-fuzz
check=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    --check) check=1; shift ;;
    --build) build=$2; shift 2 ;;
    all) targets+=("${all[@]}"); shift ;;
    *_fuzzer) targets+=("$1"); shift ;;
    *) targets+=("$1_fuzzer"); shift ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

# The build's own output stays on the screen: a failing build says why.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTARNWAY_FUZZ=ON -DTARNWAY_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$build" "${targets[@]}"

run_target() {
  local t=$1 log="$build/artifacts/$1.log" dict=() rc=0 start end execs rate cov grew verdict
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  [ -f "fuzz/dictionaries/$t.dict" ] && dict=("-dict=fuzz/dictionaries/$t.dict")
  start=$(date +%s.%N)
  # Each line of coverage gets the second of the run it came in, so that the
  # summary can say when the coverage last grew.
  : >"$log"
  set +e
  "$build/fuzz/$t" "$build/corpus/$t" "fuzz/corpus/$t" "${dict[@]}" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=1024 \
    -artifact_prefix="$build/artifacts/$t/" 2>&1 |
    {
      begun=$SECONDS
      while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        case "$line" in
          *" cov: "*) printf '%s %s\n' $((SECONDS - begun)) "${line#* cov: }" ;;
        esac
      done >"$log.coverage"
    }
  rc=${PIPESTATUS[0]}
  set -e
  end=$(date +%s.%N)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # The coverage at the end, and the second it was first reached.
  read -r cov grew < <(awk '{ if ($2 + 0 != last) { last = $2 + 0; at = $1 } }
                           END { if (NR) print last, at }' "$log.coverage") || true
  verdict="ok"
  [ $rc -ne 0 ] && verdict="CRASH (see $log)"
  if [ $rc -eq 0 ] && [ $check -eq 1 ]; then
    # -runs=0: every input of both corpora once, nothing new.
    # shellcheck disable=SC2086
    if ! "$build/fuzz/$t" -runs=0 "$build/corpus/$t" "fuzz/corpus/$t" ${corpus_reach[$t]:-} \
         >"$build/artifacts/$t.check.log" 2>&1; then
      rc=1
      verdict="FAILED ITS CHECK (see $build/artifacts/$t.check.log)"
    fi
    grep '^reach ' "$build/artifacts/$t.check.log" | sed "s/^/  $t: /" || true
  fi
  printf '%-28s %11s executions %8s/s %7.1f s  coverage %5s, last grew at %5s s  %s\n' "$t" \
    "${execs:-?}" "${rate:-?}" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
    "${cov:-?}" "${grew:-?}" "$verdict"
  # A crash says what broke, the seed that replays the run and the input
  # kept, so that a log holding only this summary is enough to go on.
  if [ "$verdict" = "CRASH (see $log)" ]; then
    grep -a -E '^(INFO: Seed:|property broken:|==[0-9]+==ERROR|SUMMARY:|artifact_prefix=)' "$log" |
      sed "s/^/  $t: /" || true
  fi
  return $rc
}

failed=0
running=0
for t in "${targets[@]}"; do
  if [ $running -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
