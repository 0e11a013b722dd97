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
{
  printf '%s\r\n' \
    "[1] Number of days to purge messages.                                  def=7" "7" \
    "[2] Number of days to purge bulletins.                                 def=7" "7" \
    "[3] Number of days to Purge news file.                                 def=2" "2" \
    "[4] File description processing? R:C (Replace/Cycle)                   def=R" "R" \
    "[5] If cycle, number of days to purge file descriptions.               def=7" "7" \
    "[6] Number of days between message base repacking.                     def=7" "7" \
    "[7] Date of last message repack." "03-05-1994" \
    "[8] Old Replies conference number.                                      def=5000" "5000" \
    "[9] Maximum number of messages per conference.                          def=200" "200" \
    "[10] Extra conference settings. [Conference:Max-Msg:D-Purge:Msg-Type]" "" \
    "[11] Date stamp new messages?   N|C:P (No/Current Date/Packet Date)     def=C" "P" \
    "[12] Date stamp new bulletins?  N:C   (No/Current Date)                 def=N" "N" \
    "[13] Date stamp news file?  N:C   (No/Current Date)                     def=N" "N" \
    "[14] Prompt on importing messages?     Y:N (Yes/NO)                     def=Y" "N" \
    "[15] Prompt on repacking message base? Y:N (Yes/No)                     def=Y" "N" \
    "[16] Prompt on deleting news file?     Y:N (Yes/No)                     def=Y" "N" \
    "[17] Prompt on deleting old bulletins? Y:N (Yes/No)                     def=Y" "N" \
    "[18] Delete QWK packet once successfully imported? Y:N:P (Yes/No/Prompt)def=P" "N"
} >"$out/DEMO.SET"
