#!/usr/bin/env bash
# Full-disk sweep: the import of a QWK packet with the disk filling at every
# step of the run, archivers included, judged like the crash sweep: the
# stored database archive must be byte-identical to the old one or be the
# correct new one, the packet intact or disposed of as asked, the settings
# file whole, and a rerun with room again must complete with every message.
#
# Classes, each tried for N = 1 up to one past the writes the process made in
# an undisturbed import:
#   PROCESS fill    strace gives ENOSPC to every write of that process from
#                   its Nth one on (the disk fills while it runs)
#   PROCESS single  only its Nth write fails (the disk has room again after)
# where PROCESS is one of
#   tool            the tool itself (strace on it alone)
#   unzip:1 unzip:2 the unpacking of the packet, of the database archive
#   zip:1 zip:2     the packing of the database, the marking of the packet
#   all             every process at once (strace -f counts writes per
#                   process, so each fails from its own Nth write on)
# The archivers are reached through stand-ins on PATH that run the chosen
# invocation under strace. Then the calls other than write, each failing
# alone at its Nth call (N from 1 to the calls an undisturbed import makes),
# with the error a dying disk gives (EIO; openat also ENOSPC, EMFILE; rename
# also ENOSPC):
#   calls       openat, rename, renameat2, unlink, unlinkat, fsync,
#               sync_file_range, fchmod and ftruncate of the tool (strace on
#               it alone)
#   callsall    the same calls of every process at once, archivers included
#               (each fails at its own Nth call); the thread by which
#               the tool writes the new archive out is reached only here
# close is left out here: strace fails a call without making it, and a
# close that fails on Linux has still released its descriptor, so a failed
# close that keeps a pipe open tests a state the host never reaches. The
# crash sweep kills the tool on every close, and the file-system double of
# the unit tests fails every Close with the file released.
# And, as root:
#   tmpfs           the packet and work directories on a tmpfs mounted with
#                   room for less and less, from the size an undisturbed
#                   import needs down to what the fixture takes
#
#   scripts/sweep_full_disk.sh [--classes tool,unzip:1,unzip:2,zip:1,zip:2,all,calls,callsall,tmpfs]
#       [--step K] [--sizes S] [--messages M] [--jobs J] [--build DIR] [--keep] [--quiet]
#
# K: try every Kth write or call (default 1, every one); S: tmpfs sizes (default
# 120); M: messages per packet (default 300).
# DIR: the build directory (default $BUILD_DIR, else build), configured when
# it is not; --keep leaves the cases under /tmp/tarnway-*; --quiet prints the
# summary alone.
# Prints one line per case and a summary; exits 1 when any case failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sweep_lib.sh

classes=tool,unzip:1,unzip:2,zip:1,zip:2,all,calls,callsall,tmpfs step=1 sizes=120 messages=300 jobs=$(nproc) build=${BUILD_DIR:-build} keep=0 quiet=0
while [ $# -gt 0 ]; do
  case "$1" in
    --classes) classes=$2; shift 2 ;;
    --step) step=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --messages) messages=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --quiet) quiet=1; shift ;;
    *) sweep_die "unknown option $1" ;;
  esac
done
command -v strace >/dev/null || sweep_die "strace is not installed"
sweep_build "$build"

top=$(mktemp -d /tmp/tarnway-disk.XXXXXX)
cleanup() {
  # Unmount whatever a case left mounted before anything is removed.
  local m
  for m in $(awk -v top="$top" 'index($2, top) == 1 { print $2 }' /proc/mounts); do
    umount "$m" 2>/dev/null || true
  done
  [ "$keep" = 1 ] || rm -rf "$top"
}
trap cleanup EXIT

# strace cases: TARGET is tool, all or PROGRAM:INVOCATION, KIND fill or
# single, N the write that fails first; or TARGET is calls:SYSCALL or
# callsall:SYSCALL, KIND the error, N the call that fails.
strace_case() {
  local root=$1 target=$2 kind=$3 n=$4
  source scripts/sweep_lib.sh
  SWEEP_ROOT=$root SWEEP_DAY2='1994-03-06 12:00:00'
  local case_dir=$root/case-${target/:/}-$kind-$n when=$n
  [ "$kind" = fill ] && when="$n+"
  rm -rf "$case_dir" && cp -a "$root/fixture" "$case_dir" && mkdir -p "$case_dir/w"
  local tracer=()
  case "$target" in
    tool) tracer=(strace -qq -o /dev/null -e trace=write -e inject=write:error=ENOSPC:when="$when") ;;
    all) tracer=(strace -f -qq -o /dev/null -e trace=write -e inject=write:error=ENOSPC:when="$when") ;;
    calls:*) tracer=(strace -qq -o /dev/null -e trace="${target#*:}"
                     -e inject="${target#*:}":error="$kind":when="$n") ;;
    callsall:*) tracer=(strace -f -qq -o /dev/null -e trace="${target#*:}"
                        -e inject="${target#*:}":error="$kind":when="$n") ;;
    *) export SWEEP_INJECT_TARGET=$target SWEEP_INJECT_WHEN=$when ;;
  esac
  local rc=0
  # A run that hangs is killed (exit code 137) and judged like any other.
  (cd "$case_dir" && timeout -s KILL 120 "${tracer[@]}" env FAKETIME="$SWEEP_DAY2" \
     LD_PRELOAD="$SWEEP_FAKETIME_LIB" "$root/bin/tarnway" pk/DEMO.QWK w/ </dev/null >log 2>&1) ||
    rc=$?
  unset SWEEP_INJECT_TARGET SWEEP_INJECT_WHEN
  printf '%s/%s/%s rc=%d %s\n' "$target" "$kind" "$n" "$rc" "$(sweep_judge "$case_dir")"
  [ "$keep_cases" = 1 ] || rm -rf "$case_dir"
}

# tmpfs case: the case directory is a tmpfs of SIZE bytes.
tmpfs_case() {
  local root=$1 size=$2
  source scripts/sweep_lib.sh
  SWEEP_ROOT=$root SWEEP_DAY2='1994-03-06 12:00:00'
  local case_dir=$root/tmpfs$size
  mkdir -p "$case_dir"
  mount -t tmpfs -o size="$size" tmpfs "$case_dir"
  cp -a "$root/fixture/." "$case_dir/" && mkdir -p "$case_dir/w"
  local rc=0
  (cd "$case_dir" && sweep_at "$SWEEP_DAY2" "$root/bin/tarnway" pk/DEMO.QWK w/ \
     </dev/null >log 2>&1) || rc=$?
  # Room again for judging and for the rerun.
  mount -o remount,size=512m "$case_dir"
  printf 'tmpfs%s rc=%d %s\n' "$size" "$rc" "$(sweep_judge "$case_dir")"
  umount "$case_dir"
  rmdir "$case_dir"
}
export -f strace_case tmpfs_case
export keep_cases=$keep

results=$top/results
: >"$results"
# The case lines, also on standard output unless --quiet.
show() { if [ "$quiet" = 1 ]; then cat >>"$results"; else tee -a "$results"; fi; }
root=$top/fixture-N
sweep_setup "$build" "$root" N "$messages"

# Stand-ins for the archivers: the chosen invocation of a program runs under
# strace, every other one as it is. The count of invocations is kept in the
# case directory, where the run starts.
mkdir -p "$root/shim"
for program in zip unzip; do
  real=$(command -v "$program")
  cat >"$root/shim/$program" <<SHIM
#!/bin/bash
[ -n "\${SWEEP_INJECT_TARGET:-}" ] || exec $real "\$@"
count=\$(( \$(cat .shim-$program 2>/dev/null || echo 0) + 1 ))
echo "\$count" >.shim-$program
if [ "$program:\$count" = "\$SWEEP_INJECT_TARGET" ]; then
  exec strace -qq -o /dev/null -e trace=write -e inject=write:error=ENOSPC:when="\$SWEEP_INJECT_WHEN" $real "\$@"
fi
exec $real "\$@"
SHIM
  chmod +x "$root/shim/$program"
done
export PATH="$root/shim:$PATH"

# The writes and the other calls each process of an undisturbed import makes.
calls=openat,rename,renameat2,unlink,unlinkat,fsync,sync_file_range,fchmod,ftruncate
rm -rf "$root/count" && cp -a "$root/fixture" "$root/count" && mkdir -p "$root/count/w"
(cd "$root/count" && strace -f -qq -o "$root/writes.trace" -e trace=write,execve,$calls \
   env FAKETIME="$SWEEP_DAY2" LD_PRELOAD="$SWEEP_FAKETIME_LIB" \
   "$root/bin/tarnway" pk/DEMO.QWK w/ </dev/null >"$root/count.log" 2>&1) ||
  sweep_die "the counting run failed (see $root/count.log)"
# "TARGET WRITES" for the tool and each archiver invocation, in the order run.
awk '$2 ~ /^execve\("\// && $0 ~ /= 0$/ {
       split($2, a, "\""); n = split(a[2], parts, "/"); prog[$1] = parts[n] }
     $2 ~ /^write\(/ { writes[$1]++ }
     END { for (p in prog) print p, prog[p], writes[p] + 0 }' "$root/writes.trace" |
  sort -n | awk '$2 == "tarnway" { print "tool", $3; next }
                 $2 == "zip" || $2 == "unzip" { print $2 ":" ++seen[$2], $3 }' >"$root/writes"
max_writes=$(awk '$1 == "tool" || $1 ~ /:/ { if ($2 > m) m = $2 } END { print m }' "$root/writes")
echo "an undisturbed import, writes per process: $(tr '\n' ' ' <"$root/writes")"

# "CLASS SYSCALL CALLS": the tool's calls of each kind (calls), and the most
# calls of each kind any one process makes (callsall).
awk -v calls="$calls" 'BEGIN { n = split(calls, c, ","); for (i = 1; i <= n; i++) want[c[i]] = 1 }
     $2 ~ /^execve\("\// && $0 ~ /= 0$/ {
       split($2, a, "\""); k = split(a[2], parts, "/"); prog[$1] = parts[k] }
     { name = $2; sub(/\(.*/, "", name)
       if (name in want) count[$1 " " name]++ }
     END { for (key in count) { split(key, pk, " ")
             if (prog[pk[1]] == "tarnway") print "calls", pk[2], count[key]
             if (count[key] > most[pk[2]]) most[pk[2]] = count[key] }
           for (s in most) print "callsall", s, most[s] }' "$root/writes.trace" |
  sort >"$root/calls"
echo "an undisturbed import, the tool's other calls: $(awk '$1 == "calls" { printf "%s %s ", $2, $3 }' "$root/calls")"
echo "the most by any one process: $(awk '$1 == "callsall" { printf "%s %s ", $2, $3 }' "$root/calls")"

# The errors each call is given: EIO for all, and what a full disk or a full
# descriptor table gives where the call can meet one.
call_errors() {
  case "$1" in
    openat) echo EIO ENOSPC EMFILE ;;
    rename|renameat2|sync_file_range) echo EIO ENOSPC ;;
    *) echo EIO ;;
  esac
}

{
  for target in $(awk '{ print $1 }' "$root/writes") all; do
    [[ ",$classes," == *",$target,"* ]] || continue
    count=$(awk -v t="$target" '$1 == t { print $2 }' "$root/writes")
    [ "$target" = all ] && count=$max_writes
    for kind in fill single; do
      seq 1 "$step" $(( count + 1 )) | sed "s|^|$root $target $kind |"
    done
  done
  while read -r class syscall count; do
    [[ ",$classes," == *",$class,"* ]] || continue
    for error in $(call_errors "$syscall"); do
      seq 1 "$step" "$count" | sed "s|^|$root $class:$syscall $error |"
    done
  done <"$root/calls"
} | xargs -r -P "$jobs" -L 1 bash -c 'strace_case "$@"' _ | show

if [[ ",$classes," == *",tmpfs,"* ]]; then
  mkdir -p "$root/probe"
  if ! mount -t tmpfs -o size=64k tmpfs "$root/probe" 2>/dev/null; then
    echo "tmpfs class skipped: a tmpfs cannot be mounted here (mounting needs root)"
  else
    umount "$root/probe"
    # Room the fixture takes on a tmpfs, and the room an undisturbed import
    # needs (found by halving), then sizes spread between them.
    probe() {
      local size=$1 dir=$root/probe
      mkdir -p "$dir" && mount -t tmpfs -o size="$size" tmpfs "$dir"
      local ok=0
      if cp -a "$root/fixture/." "$dir/" 2>/dev/null && mkdir -p "$dir/w"; then
        (cd "$dir" && sweep_at "$SWEEP_DAY2" "$root/bin/tarnway" pk/DEMO.QWK w/ \
           </dev/null >/dev/null 2>&1) && [ "$(sweep_archive_state "$dir/pk/DEMO.TWY" \
           "$root/probe_x")" = new ] && ok=1
      fi
      umount "$dir"
      [ $ok -eq 1 ]
    }
    low=$(( $(du -s --block-size=4096 "$root/fixture" | cut -f1) * 4096 ))
    high=$(( low * 8 ))
    probe "$high" || sweep_die "an import does not fit in $high bytes"
    lo=$low hi=$high
    while [ $(( hi - lo )) -gt 4096 ]; do
      mid=$(( (lo + hi) / 2 / 4096 * 4096 ))
      if probe "$mid"; then hi=$mid; else lo=$mid; fi
    done
    echo "tmpfs: the fixture takes $low bytes; an undisturbed import needs $hi bytes"
    for i in $(seq 0 $(( sizes - 1 ))); do
      echo "$root $(( (low + (hi + 8192 - low) * i / sizes) / 4096 * 4096 ))"
    done | sort -u | xargs -r -P "$jobs" -L 1 bash -c 'tmpfs_case "$@"' _ | show
  fi
fi
sweep_clean_faketime

echo
echo "== full-disk sweep: $(wc -l <"$results") cases"
awk '{ split($1, a, "/"); print (a[1] ~ /^tmpfs/ ? "tmpfs" : a[1] " " a[2]) }' "$results" |
  sort | uniq -c
awk '{ split($1, a, "/"); $1 = (a[1] ~ /^tmpfs/ ? "tmpfs" : a[1] "/" a[2]); print }' "$results" |
  sed 's/leftovers=zi[^ ]*/leftovers=zip-temp/; s/twice:[0-9]*/twice/' | sort | uniq -c |
  sort -k2,2 -k1,1rn
failed=$(grep -c 'verdict=FAIL' "$results" || true)
echo "sweep: $(( $(wc -l <"$results") - failed )) passed, $failed failed"
if [ "$failed" -gt 0 ]; then
  echo "FAILED cases:"; grep 'verdict=FAIL' "$results"
  exit 1
fi
