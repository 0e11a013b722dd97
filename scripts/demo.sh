#!/usr/bin/env bash
# Imports the two sample packets of the BBS "DEMO" (samples/) the way a mail
# reader would have Tarnway do it, and shows what the reader then sees:
#   1. installs what is needed (Debian packages) and builds the tool, unless
#      TARNWAY_BIN names a built tool to use;
#   2. copies the tool, the day-1 and day-2 packets and the BBS's settings
#      file (which asks no questions) into a scratch directory, so that the
#      shipped files are never changed; the tool's configuration file, the
#      shipped defaults, lies there too (scratch/config), not in the home;
#   3. imports the day-1 packet into a fresh work directory and shows the
#      message base there and the database archive stored beside the packet;
#   4. imports the day-2 packet into a fresh work directory and shows the
#      base grown by it.
# The packets are dated 03-05-1994 and 03-06-1994; each import runs with the
# clock set to the packet's evening by libfaketime. The scratch directory is
# kept for a look around (its path is printed at the end), unless
# DEMO_REMOVE_SCRATCH=1.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

tool=${TARNWAY_BIN:-}
if [ -z "$tool" ]; then
  bash scripts/install-deps.sh
  build=${BUILD_DIR:-build}
  cmake -S . -B "$build" -G Ninja >/dev/null
  ninja -C "$build" tarnway >/dev/null
  tool=$build/run/tarnway
fi
shipped=$(cat samples/DEMO.SET samples/day1/DEMO.QWK samples/day2/DEMO.QWK | sha256sum)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnway-demo-XXXXXX")
if [ "${DEMO_REMOVE_SCRATCH:-}" = 1 ]; then
  trap 'rm -rf "$scratch"' EXIT
fi
mkdir "$scratch/bin" "$scratch/mail" "$scratch/day2" "$scratch/work"
cp "$tool" "$scratch/bin/tarnway"
# The demo's configuration file is its own, the defaults the package ships,
# whatever the user's or the system's file says.
mkdir -p "$scratch/config/tarnway"
cp config/tarnway.CFG "$scratch/config/tarnway/"
export XDG_CONFIG_HOME=$scratch/config
cp samples/DEMO.SET samples/day1/DEMO.QWK "$scratch/mail/"
cp samples/day2/DEMO.QWK "$scratch/day2/"
cd "$scratch"

# --- A reader's view of the message base in a directory ---

# The block number an index record holds (its first four bytes, MSBIN).
msbin_block() {
  local b0=$1 b1=$2 b2=$3 b3=$4
  if [ "$b3" -eq 0 ]; then echo 0; return; fi
  local e=$((b3 - 129)) m=$(( ((b2 | 128) << 16) | (b1 << 8) | b0 ))
  if [ "$e" -le 23 ]; then echo $((m >> (23 - e))); else echo $((m << (e - 23))); fi
}

# A field of the message header at `block` of MESSAGES.DAT, blanks trimmed.
header_field() {
  local dir=$1 block=$2 offset=$3 width=$4
  dd if="$dir/MESSAGES.DAT" bs=1 skip=$(( (block - 1) * 128 + offset )) count="$width" \
    2>/dev/null | sed -e 's/ *$//'
}

# One line per message the index lists: date, from, to, subject.
list_index() {
  local dir=$1 index=$2
  [ -f "$dir/$index" ] || return 0
  od -An -v -tu1 -w5 "$dir/$index" | while read -r b0 b1 b2 b3 _; do
    local block
    block=$(msbin_block "$b0" "$b1" "$b2" "$b3")
    printf '      %s  %-20s -> %-20s %s\n' "$(header_field "$dir" "$block" 8 8)" \
      "$(header_field "$dir" "$block" 46 20)" "$(header_field "$dir" "$block" 21 20)" \
      "$(header_field "$dir" "$block" 71 25)"
  done
}

# The conferences CONTROL.DAT lists, each with the messages its index holds.
show_base() {
  local dir=$1
  echo "  Conferences listed in CONTROL.DAT, with the messages of their index:"
  # Line 11 holds the number of conferences minus one.
  local count
  count=$(( $(sed -n '11p' "$dir/CONTROL.DAT" | tr -d '\r') + 1 ))
  local i=0
  while [ "$i" -lt "$count" ]; do
    local number name index
    number=$(sed -n "$((12 + 2 * i))p" "$dir/CONTROL.DAT" | tr -d '\r')
    name=$(sed -n "$((13 + 2 * i))p" "$dir/CONTROL.DAT" | tr -d '\r')
    if [ "$number" -lt 1000 ] 2>/dev/null; then index=$(printf '%03d.NDX' "$number"); else index="$number.NDX"; fi
    local messages=0
    [ -f "$dir/$index" ] && messages=$(( $(stat -c %s "$dir/$index") / 5 ))
    printf '    %-5s %-14s %4d messages (%s)\n' "$number" "$name" "$messages" "$index"
    i=$((i + 1))
  done
  echo "  O_REPLIES, the messages written by the user (5000.NDX):"
  list_index "$dir" 5000.NDX
  echo "  Messages to the user (PERSONAL.NDX):"
  list_index "$dir" PERSONAL.NDX
}

import() {
  local packet=$1 when=$2
  rm -rf work && mkdir work
  echo
  echo "=== tarnway $packet work/   (the date set to $when) ==="
  local status=0
  NO_FAKE_STAT=1 faketime "$when" bin/tarnway "$packet" work/ </dev/null || status=$?
  echo "=== exit code $status ==="
  [ "$status" -eq 0 ] || exit "$status"
  echo
  echo "What the reader finds in work/:"
  ls -l work | sed -e 's/^/    /'
  show_base work
  echo
  echo "Stored beside the packet ($(dirname "$packet")/):"
  ls -l "$(dirname "$packet")" | sed -e 's/^/    /'
}

import mail/DEMO.QWK '1994-03-05 22:00:00'
day1_messages=$(( $(stat -c %s work/MESSAGES.DAT) / 128 ))

# The second day's packet arrives where the first one was downloaded.
mv day2/DEMO.QWK mail/DEMO.QWK
rmdir day2
import mail/DEMO.QWK '1994-03-06 21:00:00'
day2_messages=$(( $(stat -c %s work/MESSAGES.DAT) / 128 ))

echo
echo "The rolling base grew from $day1_messages to $day2_messages blocks of MESSAGES.DAT."
if [ "$(cd "$source_dir" && cat samples/DEMO.SET samples/day1/DEMO.QWK samples/day2/DEMO.QWK | sha256sum)" = "$shipped" ]; then
  echo "The sample files in $source_dir/samples are unchanged."
else
  echo "The sample files in $source_dir/samples changed!" >&2
  exit 1
fi
[ "${DEMO_REMOVE_SCRATCH:-}" = 1 ] || echo "Scratch directory: $scratch"
