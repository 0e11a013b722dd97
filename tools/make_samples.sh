#!/bin/sh
# Rebuilds the sample packets of the BBS "DEMO" and its settings file:
#
#   tools/make_samples.sh PATH/TO/tarnway-gen [OUT_DIR]
#
# OUT_DIR defaults to the samples/ directory of the source tree. The output
# is the same byte for byte on every run: fixed seeds, fixed file times (the
# generator stamps every file from the packet date), files packed in name
# order without extra attributes (zip -X).
set -eu

gen=${1:?usage: make_samples.sh PATH/TO/tarnway-gen [OUT_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
out=${2:-$here/../samples}

export TZ=UTC LC_ALL=C
umask 022
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# make_packet NAME SEED DATE TIME MESSAGES NEWFILES
make_packet() {
  dir=$tmp/$1
  "$gen" packet "$dir" --messages "$5" --conferences 3 --user "JOHN SMITH" --bbs DEMO \
    --date "$3" --time "$4" --newfiles "$6" --bulletins 1 --seed "$2" >/dev/null
  chmod 644 "$dir"/*
  mkdir -p "$out/$1"
  rm -f "$out/$1/DEMO.QWK"
  (cd "$dir" && zip -jqX "$out/$1/DEMO.QWK" $(ls))
}

make_packet day1 1994 03-05-1994 21:30:44 36 12
make_packet day2 1995 03-06-1994 20:15:10 30 10

# The settings of the sample BBS: the defaults, except that no question is
# asked and the packet is kept (marked) after its import.
"$gen" settings "$out/DEMO.SET" --date 03-05-1994 --prompt-import N --prompt-repack N \
  --prompt-news N --prompt-bulletins N --delete-packet N
