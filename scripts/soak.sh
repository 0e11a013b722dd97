#!/usr/bin/env bash
# Soak: a year of daily packets for three BBSes with different settings, each
# packet imported by the built tool with the real archivers and its clock set
# to the day by libfaketime, and the stored base checked every day against a
# model computed from the generated packets and the rules (tools/soak/):
# which messages each conference index, PERSONAL.NDX and the old-replies index
# list and in which order, CONTROL.DAT's conference list, MESSAGES.DAT's
# messages byte for byte and its size, the repack date of the settings file,
# and the packet kept, marked or deleted as the settings ask.
#
#   ALPHA    zip packets, header dates as written (some late), the defaults,
#            bursts above the limit of 200, the packet marked
#   BRAVO    arj packets now and then, headers stamped with the day, limits
#            and ages per conference, a repack every 3 days, the packet deleted
#   CHARLIE  PCBoard-style packets (two-digit years, lower-case names),
#            conferences above 999, settings typed by hand, a limit of 40,
#            the old-replies conference 77
#
# Conferences come and go, some days bring no packet, and about one run in
# six is disturbed: the whole process group killed at a random instant, a
# full disk (strace ENOSPC from some write on), a call failing (strace EIO),
# or, as root, a tmpfs too small for the run. After a disturbed run the base
# must be the whole old one or the whole new one, and the user's rerun of the
# packet must bring it to the model's state. The three BBSes run side by side.
#
#   scripts/soak.sh [--days N] [--seed S] [--start YYYY-MM-DD] [--bbs LIST]
#       [--break limit-oldest|age-off-by-one|formula-days] [--rule NAME=VALUE]...
#       [--old-rules] [--no-disturbances] [--build DIR] [--keep] [--verbose] [--quiet]
#
# N days (default 365) from YYYY-MM-DD (default 2023-07-01, so that the year
# holds a leap day); LIST: some of ALPHA,BRAVO,CHARLIE. --break runs the
# model with a rule broken on purpose, to show how the soak reports it;
# --rule sets one of the model's assumptions (tools/soak/soak_rules.h).
# --quiet prints only disagreements and the summary. Exits 1 when the base
# disagreed with the model on any day.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sweep_lib.sh

days=365 seed=1 start=2023-07-01 bbses=ALPHA,BRAVO,CHARLIE build=${BUILD_DIR:-build}
keep=0 verbose=0 quiet=0 model=()
while [ $# -gt 0 ]; do
  case "$1" in
    --days) days=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --start) start=$2; shift 2 ;;
    --bbs) bbses=$2; shift 2 ;;
    --break|--rule) model+=("$1" "$2"); shift 2 ;;
    --old-rules|--no-disturbances) model+=("$1"); shift ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --verbose) verbose=1; shift ;;
    --quiet) quiet=1; shift ;;
    *) sweep_die "unknown option $1" ;;
  esac
done
[ -n "$SWEEP_FAKETIME_LIB" ] || sweep_die "libfaketime is not installed"
command -v strace >/dev/null || sweep_die "strace is not installed"
sweep_build "$build"
ninja -C "$build" tarnway-soak >/dev/null

top=$(mktemp -d /tmp/tarnway-soak.XXXXXX)
[ $keep -eq 1 ] || trap 'rm -rf "$top"' EXIT
sweep_install_tool "$build" "$top"
[ $verbose -eq 1 ] && model+=(--verbose)

started=$(date +%s)
pids=()
for bbs in ${bbses//,/ }; do
  "$build/tools/tarnway-soak" --bbs "$bbs" --tool "$top/bin/tarnway" --dir "$top/bbs" \
    --faketime "$SWEEP_FAKETIME_LIB" --days "$days" --seed "$seed" --start "$start" \
    "${model[@]}" >"$top/$bbs.out" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
elapsed=$(( $(date +%s) - started ))

for bbs in ${bbses//,/ }; do
  if [ $quiet -eq 1 ]; then
    grep -e '^DISAGREE' -e '^soak:' "$top/$bbs.out" || true
  else
    grep -v '^FIGURES' "$top/$bbs.out" || true
  fi
done
[ $keep -eq 1 ] && echo "soak: the BBSes' directories and logs are in $top/bbs"

# The figures of the BBSes, summed.
cat "$top"/*.out | awk -v days="$days" -v seconds="$elapsed" -v bbses="$bbses" '
  /^FIGURES/ { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] != "bbs") f[kv[1]] += kv[2] }
               n++ }
  function num(x,   s, out) {
    s = sprintf("%d", x); out = ""
    while (length(s) > 3) { out = "," substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
    return s out
  }
  END {
    gsub(",", " ", bbses)
    printf "soak: %d days x %d BBSes (%s) in %d min %d s\n", days, n, bbses, seconds / 60, seconds % 60
    printf "  runs %s: %s packets (%s packed by arj), %s reruns after a disturbance; %s days without a packet\n",
      num(f["runs"]), num(f["packets"]), num(f["arj"]), num(f["reruns"]), num(f["skipped"])
    printf "  disturbances %s: %s kills (%s before the run ended), %s full disks (strace ENOSPC), %s failed calls (strace EIO), %s full tmpfs\n",
      num(f["kills"] + f["full_disks"] + f["failed_calls"] + f["tmpfs"]), num(f["kills"]),
      num(f["kills_in_time"]), num(f["full_disks"]), num(f["failed_calls"]), num(f["tmpfs"])
    printf "    %s disturbed runs failed; the base after a disturbed run: %s times the old one, %s times the new one\n",
      num(f["disturbed_failed"]), num(f["left_old"]), num(f["left_new"])
    if (f["unpruned"] > 0)
      printf "    %s disturbed runs left an index they could not cut to its limit for the next run to prune\n",
        num(f["unpruned"])
    if (f["lost_while_marked"] > 0)
      printf "    %s packets lost while zip marked them (killed between its removal and its rename)\n",
        num(f["lost_while_marked"])
    printf "  messages: %s imported, %s cut by limits, %s purged as too old; %s repacks; %s days with O_REPLIES moved off a conference'"'"'s number\n",
      num(f["imported"]), num(f["unlisted"]), num(f["purged"]), num(f["repacks"]),
      num(f["old_replies_moved"])
    printf "  checks: %s lists and sizes, %s index records against the model\n",
      num(f["checks_lists"]), num(f["checks_messages"])
    printf "  disagreements: %s\n", num(f["disagreements"])
  }'
exit $status
