#!/usr/bin/env bash
# Crash sweep: runs a whole import of a QWK packet with the real archivers and
# kills its whole process group (SIGKILL) at instants spread over the run,
# then checks that the database archive is the whole old one or the whole new
# one, that the packet is intact or disposed of as its settings ask, that the
# same command run again in the same work directory completes with a
# database archive holding every message of an uninterrupted run, and that
# nothing but the BBS's own files is left beside the packet after it (no
# zip temporary file, no run directory).
#
# Three classes of kill instants:
#   timed    the group is killed N instants spread evenly over the run (its
#            length calibrated on runs as loaded as the sweep's), reaching
#            the archivers while they run as well as the tool
#   syscall  the tool is killed (strace inject=...:signal=KILL) on entering
#            its Nth call of each system call that changes or reads what is
#            on disk or starts and awaits an archiver (openat, write, close,
#            fsync, unlink, unlinkat, rename, renameat2, link, ftruncate,
#            fchmod, fchown, clone, wait4), every one of them in turn; the
#            rest of its group is killed right after
#   archiver the whole group is killed when zip, packing the new base or
#            marking the kept packet, enters its Nth call of each kind that
#            changes what is on disk (openat, write, close, unlink, rename,
#            fchmod, utimensat), every one in turn: zip replaces an archive
#            by removing it and renaming its temporary file to the name
#
#   scripts/sweep_crash.sh [--kills N] [--no-syscalls] [--no-archivers] [--syscall-step K] [--jobs J]
#       [--messages M] [--build DIR] [--keep] [--quiet]
#
# Both classes run with a packet that is deleted once imported and with one
# that is marked; N timed instants in all (default 300); M messages per packet
# (default 300); K: only every Kth call of each kind (default 1, every call).
# DIR: the build directory (default $BUILD_DIR, else build), configured when
# it is not; --keep leaves the cases under /tmp/tarnway-*; --quiet prints the
# summary alone.
# Prints one line per case and a summary; exits 1 when any case failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sweep_lib.sh

kills=300 syscalls=1 archivers=1 syscall_step=1 jobs=$(nproc) messages=300 build=${BUILD_DIR:-build} keep=0 quiet=0
while [ $# -gt 0 ]; do
  case "$1" in
    --kills) kills=$2; shift 2 ;;
    --no-syscalls) syscalls=0; shift ;;
    --no-archivers) archivers=0; shift ;;
    --syscall-step) syscall_step=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --messages) messages=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --quiet) quiet=1; shift ;;
    *) sweep_die "unknown option $1" ;;
  esac
done
sweep_build "$build"

top=$(mktemp -d /tmp/tarnway-crash.XXXXXX)
[ $keep -eq 1 ] || trap 'rm -rf "$top"' EXIT

# One case: copy the fixture, start the import in its own process group, kill
# the group after DELAY_US microseconds, judge (unless MODE is "calibrate":
# then only whether the run was killed or had completed is told).
crash_case() {
  local root=$1 index=$2 delay_us=$3 mode=${4:-judge}
  source scripts/sweep_lib.sh
  SWEEP_ROOT=$root SWEEP_DAY2='1994-03-06 12:00:00'
  local case_dir=$root/case$index
  rm -rf "$case_dir" && cp -a "$root/fixture" "$case_dir" && mkdir -p "$case_dir/w"
  set -m
  (cd "$case_dir" && FAKETIME="$SWEEP_DAY2" LD_PRELOAD="$SWEEP_FAKETIME_LIB" \
    exec "$root/bin/tarnway" pk/DEMO.QWK w/ </dev/null >log 2>&1) &
  local pid=$!
  set +m
  sleep "$(awk -v us="$delay_us" 'BEGIN { printf "%.6f", us / 1e6 }')"
  local killed=killed
  kill -KILL -- "-$pid" 2>/dev/null || killed=completed
  local rc=0
  wait "$pid" 2>/dev/null || rc=$?
  [ "$killed" = killed ] && [ $rc -ne 137 ] && killed=completed
  sweep_clean_faketime
  if [ "$mode" = calibrate ]; then
    echo "$delay_us $killed"
    rm -rf "$case_dir"
    return
  fi
  printf '%s t=%dus run=%s:%d %s\n' "$index" "$delay_us" "$killed" "$rc" "$(sweep_judge "$case_dir")"
  [ "$keep_cases" = 1 ] || rm -rf "$case_dir"
}
export -f crash_case

# Runs the import of a fresh copy of the fixture, CASE_DIR, with its command
# line after the arguments (a tracer and the tool's environment ahead of the
# tool) in a process group of its own, kills what is left of the group once
# the tool ends, and prints LABEL, how the run ended and the judgement.
killed_case() {
  local root=$1 case_dir=$2 label=$3
  shift 3
  rm -rf "$case_dir" && cp -a "$root/fixture" "$case_dir" && mkdir -p "$case_dir/w"
  set -m
  (cd "$case_dir" && exec "$@" FAKETIME="$SWEEP_DAY2" LD_PRELOAD="$SWEEP_FAKETIME_LIB" \
     "$root/bin/tarnway" pk/DEMO.QWK w/ </dev/null >log 2>&1) &
  local pid=$!
  set +m
  local rc=0
  wait "$pid" 2>/dev/null || rc=$?
  kill -KILL -- "-$pid" 2>/dev/null || true
  sweep_clean_faketime
  local run=killed
  [ $rc -eq 137 ] || run=completed
  printf '%s run=%s:%d %s\n' "$label" "$run" "$rc" "$(sweep_judge "$case_dir")"
  [ "$keep_cases" = 1 ] || rm -rf "$case_dir"
}
export -f killed_case

# One case of the syscall class: the tool is killed on entering its Nth call
# of SYSCALL, then the rest of its process group.
syscall_case() {
  local root=$1 mode=$2 syscall=$3 n=$4
  source scripts/sweep_lib.sh
  SWEEP_ROOT=$root SWEEP_DAY2='1994-03-06 12:00:00'
  killed_case "$root" "$root/case-$syscall-$n" "$mode $syscall:$n" \
    strace -qq -o /dev/null -e trace="$syscall" -e inject="$syscall":signal=KILL:when="$n" env
}
export -f syscall_case

# One case of the archiver class: the group is killed when the INVOCATIONth
# zip of the run enters its Nth call of SYSCALL (the stand-in for zip on PATH
# runs it under strace, and kills its own process group, the tool's, once
# zip is killed).
archiver_case() {
  local root=$1 mode=$2 invocation=$3 syscall=$4 n=$5
  source scripts/sweep_lib.sh
  SWEEP_ROOT=$root SWEEP_DAY2='1994-03-06 12:00:00'
  killed_case "$root" "$root/case-$invocation-$syscall-$n" "$mode $invocation:$syscall:$n" \
    env PATH="$root/shim:$PATH" SWEEP_KILL_AT="$invocation $syscall $n"
}
export -f archiver_case
export keep_cases=$keep

results=$top/results
: >"$results"
# The case lines, also on standard output unless --quiet.
show() { if [ "$quiet" = 1 ]; then cat >>"$results"; else tee -a "$results"; fi; }
half=$(( kills / 2 ))
for mode in Y N; do
  root=$top/delete-$mode
  sweep_setup "$build" "$root" "$mode" "$messages"
  count=$half
  [ "$mode" = N ] && count=$(( kills - half ))
  parallel=$(( count < jobs ? count : jobs ))
  sweep_measure "$parallel"
  # How long a run takes as the cases run it, many at once: kills spread over
  # twice the measured time tell; the run ends before the first instant at
  # which a run had already completed.
  calibration=$(( parallel * 2 ))
  for i in $(seq 0 $(( calibration - 1 ))); do
    echo "$root cal$i $(( SWEEP_RUN_MS * 2000 * i / calibration + 1000 )) calibrate"
  done | xargs -r -P "$jobs" -L 1 bash -c 'crash_case "$@"' _ >"$root/calibration"
  end_us=$(awk '$2 == "completed" && (m == "" || $1 < m) { m = $1 } END { print m }' \
    "$root/calibration")
  [ -n "$end_us" ] || end_us=$(( SWEEP_RUN_MS * 2000 ))
  echo "packet disposal $mode: an undisturbed import alone ${SWEEP_RUN_MS} ms, in the sweep" \
       "about $(( end_us / 1000 )) ms; $count kill instants"
  # Instants spread evenly from the start to a little past that end.
  span_us=$(( end_us * 11 / 10 ))
  for i in $(seq 0 $(( count - 1 ))); do
    echo "$root $mode$i $(( span_us * i / count + span_us / (2 * count) ))"
  done | xargs -r -P "$jobs" -L 1 bash -c 'crash_case "$@"' _ | show

  if [ "$syscalls" = 1 ]; then
    # The calls of each kind the tool makes in an undisturbed import.
    rm -rf "$root/count" && cp -a "$root/fixture" "$root/count" && mkdir -p "$root/count/w"
    (cd "$root/count" && strace -qq -c -o "$root/syscalls" \
       -e trace=openat,write,close,fsync,unlink,unlinkat,rename,renameat2,link,ftruncate,fchmod,fchown,clone,wait4 \
       env FAKETIME="$SWEEP_DAY2" LD_PRELOAD="$SWEEP_FAKETIME_LIB" \
       "$root/bin/tarnway" pk/DEMO.QWK w/ </dev/null >"$root/count.log" 2>&1) ||
      sweep_die "the counting run failed (see $root/count.log)"
    awk '$NF ~ /^[a-z0-9_]+$/ && $NF != "total" && $NF != "syscall" { print $NF, $4 }' \
      "$root/syscalls" >"$root/syscall_counts"
    echo "packet disposal $mode: the tool's calls: $(tr '\n' ' ' <"$root/syscall_counts")"
    while read -r syscall calls; do
      seq 1 "$syscall_step" "$calls" | sed "s|^|$root $mode $syscall |"
    done <"$root/syscall_counts" | xargs -r -P "$jobs" -L 1 bash -c 'syscall_case "$@"' _ | show
  fi

  [ "$archivers" = 1 ] || continue
  # The stand-in for zip: the invocation named in SWEEP_KILL_AT runs under
  # strace and is killed at its Nth call, and then the whole group with it;
  # with SWEEP_COUNT set each invocation's calls are written down instead.
  mkdir -p "$root/shim"
  real_zip=$(command -v zip)
  cat >"$root/shim/zip" <<SHIM
#!/bin/bash
count=\$(( \$(cat .zip-runs 2>/dev/null || echo 0) + 1 ))
echo "\$count" >.zip-runs
calls=openat,write,close,unlink,rename,fchmod,utimensat
if [ -n "\${SWEEP_COUNT:-}" ]; then
  exec strace -qq -o "\$SWEEP_COUNT/zip:\$count" -e trace=\$calls $real_zip "\$@"
fi
read -r invocation syscall n <<<"\${SWEEP_KILL_AT:-}"
[ "zip:\$count" = "\$invocation" ] || exec $real_zip "\$@"
strace -qq -o /dev/null -e trace=\$syscall -e inject=\$syscall:signal=KILL:when=\$n $real_zip "\$@"
rc=\$?
[ \$rc -eq 137 ] && kill -KILL 0
exit \$rc
SHIM
  chmod +x "$root/shim/zip"
  rm -rf "$root/acount" "$root/zipcalls" && cp -a "$root/fixture" "$root/acount" &&
    mkdir -p "$root/acount/w" "$root/zipcalls"
  (cd "$root/acount" && PATH="$root/shim:$PATH" SWEEP_COUNT="$root/zipcalls" \
     FAKETIME="$SWEEP_DAY2" LD_PRELOAD="$SWEEP_FAKETIME_LIB" \
     "$root/bin/tarnway" pk/DEMO.QWK w/ </dev/null >"$root/acount.log" 2>&1) ||
    sweep_die "the counting run of the archivers failed (see $root/acount.log)"
  # "INVOCATION SYSCALL CALLS" for each zip the run started.
  for trace in "$root"/zipcalls/zip:*; do
    awk -v inv="${trace##*/}" '{ name = $1; sub(/\(.*/, "", name); if (name ~ /^[a-z0-9_]+$/) n[name]++ }
         END { for (s in n) print inv, s, n[s] }' "$trace"
  done | sort >"$root/archiver_counts"
  echo "packet disposal $mode: zip's calls: $(awk '{ printf "%s %s %s, ", $1, $2, $3 }' "$root/archiver_counts")"
  while read -r invocation syscall calls; do
    seq 1 "$syscall_step" "$calls" | sed "s|^|$root $mode $invocation $syscall |"
  done <"$root/archiver_counts" | xargs -r -P "$jobs" -L 1 bash -c 'archiver_case "$@"' _ | show
done

echo
echo "== crash sweep: $(wc -l <"$results") kill instants"
class_of() { awk '{ print ($2 ~ /^t=/) ? "timed" : ($2 ~ /^zip:/) ? "archiver" : "syscall" }'; }
paste -d' ' <(class_of <"$results") <(awk '{ split($3, r, ":"); print r[1] }' "$results") |
  sed 's/run=//' | sort | uniq -c
for class in timed syscall archiver; do
  echo "-- $class"
  paste -d' ' <(class_of <"$results") "$results" | { grep "^$class " || true; } | cut -d' ' -f2- \
    >"$top/class_results"
  sweep_summary "$top/class_results"
done
# Where the windows that remain open lie: the kill points after which the
# rerun imported the packet a second time, or the settings file said the
# base was repacked while the stored archive was the old one.
for window in "rerun=twice" "archive=old packet=intact settings=new"; do
  # A window no kill point fell into is no failure: grep finding nothing
  # must not end the script under pipefail.
  points=$({ grep -v -e ' t=' -e ' zip:' "$results" || true; } | { grep -- "$window" || true; } |
             awk '{ print $1 ":" $2 }' |
             sort -t: -k1,1 -k2,2 -k3,3n | tr '\n' ' ')
  if [ -n "$points" ]; then echo "syscall kill points with $window: $points"; fi
done
failed=$(grep -c 'verdict=FAIL' "$results" || true)
echo "sweep: $(( $(wc -l <"$results") - failed )) passed, $failed failed"
if [ "$failed" -gt 0 ]; then
  echo "FAILED cases:"; grep 'verdict=FAIL' "$results"
  exit 1
fi
