#!/usr/bin/env bash
# Concurrent imports of one BBS: in each round two runs of the tool, each with
# a packet of its own of the BBS DEMO and a work directory of its own, start
# OFFSET milliseconds apart on a stored base large enough that they overlap.
# Each round checks that both runs end with 0, that the stored base then holds
# the messages of the old base and of both packets, each of them once (its
# message digest against that of the two imports run one after the other),
# that both packets are marked as imported and that nothing but the lock file
# is left beside them; and it counts the runs that said they waited.
#
#   scripts/concurrent_runs.sh [--runs N] [--megabytes M] [--messages K]
#       [--build DIR] [--keep] [--quiet]
#
# N rounds (default 50), the offsets spread over the length of one import and
# the run that starts first alternating; M megabytes of stored base (default
# 40); K messages per packet (default 500). DIR: the build directory (default
# $BUILD_DIR, else build), configured when it is not; --keep leaves the cases
# under /tmp/tarnway-concurrent.*; --quiet prints the summary alone.
# Exits 1 when any round lost or doubled a message or failed, or when no run
# ever waited (the runs did not overlap: a larger base is needed).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sweep_lib.sh

runs=50 megabytes=40 messages=500 build=${BUILD_DIR:-build} keep=0 quiet=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --megabytes) megabytes=$2; shift 2 ;;
    --messages) messages=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --quiet) quiet=1; shift ;;
    *) sweep_die "unknown option $1" ;;
  esac
done
sweep_build "$build"
[ -n "$SWEEP_FAKETIME_LIB" ] || sweep_die "libfaketime is not installed"
# A sanitizer build must not refuse to start behind the preloaded library.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

root=$(mktemp -d /tmp/tarnway-concurrent.XXXXXX)
[ $keep -eq 1 ] || trap 'rm -rf "$root"' EXIT
day='1994-03-06 12:00:00'
say() { [ $quiet -eq 1 ] || echo "$@"; }

# --- The fixture: a stored base, its settings, and two packets of the BBS ---
mkdir -p "$root/base" "$root/gen1" "$root/gen2" "$root/fixture/pk"
sweep_install_tool "$build" "$root"
"$build/tools/tarnway-gen" base "$root/base" --megabytes "$megabytes" --bbs DEMO \
  --date 03-05-1994 --seed 3 >/dev/null
"$build/tools/tarnway-gen" packet "$root/gen1" --messages "$messages" --bbs DEMO \
  --date 03-06-1994 --time 08:00:00 --seed 11 >/dev/null
"$build/tools/tarnway-gen" packet "$root/gen2" --messages "$messages" --bbs DEMO \
  --date 03-06-1994 --time 09:00:00 --seed 12 >/dev/null
pk=$root/fixture/pk
(cd "$root/base" && zip -qX0 "$pk/DEMO.TWY" ./*)
(cd "$root/gen1" && zip -qX "$root/ONE.QWK" ./*)
(cd "$root/gen2" && zip -qX "$root/TWO.QWK" ./*)
# The settings file as a first run writes it, but with no questions, no
# repack, no index limit that would push messages out, and packets kept and
# marked.
"$build/tools/tarnway-gen" settings "$pk/DEMO.SET" --date 03-06-1994 --repack-days 30000 \
  --max-msgs 30000 --prompt-import N --prompt-repack N --delete-packet N ||
  sweep_die "the settings file could not be written"
cp "$root/ONE.QWK" "$pk/ONE.QWK"
cp "$root/TWO.QWK" "$pk/TWO.QWK"

# One import of PACKET into the case's work directory W; its log is W.log.
import() {
  local case_dir=$1 packet=$2 w=$3
  mkdir -p "$case_dir/$w"
  (cd "$case_dir" && sweep_at "$day" ../bin/tarnway "pk/$packet" "$w/" </dev/null \
    >"$w.log" 2>&1)
}

digest() {
  local case_dir=$1
  rm -rf "$case_dir/x" && mkdir -p "$case_dir/x"
  unzip -qo "$case_dir/pk/DEMO.TWY" -d "$case_dir/x" >/dev/null
  "$root/bin/base_digest" "$case_dir/x/" | sort
}

# --- The reference: the two imports one after the other, in both orders ---
for order in "ONE TWO" "TWO ONE"; do
  ref=$root/ref-${order// /-}
  cp -a "$root/fixture" "$ref"
  set -- $order
  start=$(date +%s%N)
  import "$ref" "$1.QWK" w1 || sweep_die "the reference import of $1 failed (see $ref/w1.log)"
  end=$(date +%s%N)
  import "$ref" "$2.QWK" w2 || sweep_die "the reference import of $2 failed (see $ref/w2.log)"
  digest "$ref" >"$ref.digest"
  run_ms=$(( (end - start) / 1000000 ))
done
cmp -s "$root/ref-ONE-TWO.digest" "$root/ref-TWO-ONE.digest" ||
  sweep_die "the digest depends on the order of the imports"
expected=$(wc -l <"$root/ref-ONE-TWO.digest")
[ "$expected" -gt $((2 * messages)) ] || sweep_die "the reference base holds too few messages"
say "base: $megabytes MB, packets: $messages messages each, one import: ${run_ms} ms," \
    "reference: $expected messages"

# --- The rounds ---
failed=0 lost_total=0 twice_total=0 waited_rounds=0
for i in $(seq 1 "$runs"); do
  case_dir=$root/case$i
  cp -a "$root/fixture" "$case_dir"
  # Offsets from 0 to the length of one import, in steps that do not repeat
  # with the period of the alternation.
  offset_ms=$(( (i - 1) * 37 % (run_ms + 1) ))
  first=ONE second=TWO
  [ $((i % 2)) -eq 0 ] && { first=TWO; second=ONE; }
  rc1=0 rc2=0
  import "$case_dir" "$first.QWK" w1 &
  pid1=$!
  sleep "$(awk -v ms="$offset_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
  import "$case_dir" "$second.QWK" w2 &
  pid2=$!
  wait "$pid1" || rc1=$?
  wait "$pid2" || rc2=$?
  digest "$case_dir" >"$case_dir/digest" || true
  lost=$(comm -23 "$root/ref-ONE-TWO.digest" "$case_dir/digest" | wc -l)
  twice=$(comm -13 "$root/ref-ONE-TWO.digest" "$case_dir/digest" | wc -l)
  waited=$(cat "$case_dir/w1.log" "$case_dir/w2.log" |
           grep -c "Waiting for another Tarnway run of DEMO to end..." || true)
  [ "$waited" -gt 0 ] && waited_rounds=$((waited_rounds + 1))
  left=$(cd "$case_dir/pk" && ls | grep -v -x -e DEMO.LCK -e DEMO.SET -e DEMO.TWY \
         -e ONE.QWK -e TWO.QWK | tr '\n' ',' || true)
  marked=0
  for p in ONE TWO; do
    names=$(unzip -Z1 "$case_dir/pk/$p.QWK" 2>/dev/null || true)
    grep -qx PACKED <<<"$names" && marked=$((marked + 1))
  done
  verdict=ok
  if [ $rc1 -ne 0 ] || [ $rc2 -ne 0 ] || [ "$lost" -ne 0 ] || [ "$twice" -ne 0 ] ||
     [ $marked -ne 2 ] || [ -n "$left" ]; then
    verdict=FAIL failed=$((failed + 1))
  fi
  lost_total=$((lost_total + lost)) twice_total=$((twice_total + twice))
  say "$i offset=${offset_ms}ms first=$first exit=$rc1,$rc2 waited=$waited lost=$lost" \
      "twice=$twice marked=$marked leftovers=${left:-none} $verdict"
  [ $keep -eq 1 ] || [ "$verdict" != ok ] || rm -rf "$case_dir"
done

echo "concurrent runs: $runs rounds, $waited_rounds with a run that waited," \
     "$lost_total messages lost, $twice_total doubled, $failed rounds failed"
[ $waited_rounds -gt 0 ] || { echo "the runs never overlapped: a larger base is needed"; exit 1; }
[ $failed -eq 0 ]
