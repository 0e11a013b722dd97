# Shared parts of the crash and full-disk sweeps (sourced, not run).
#
# A sweep works on a fixture: the packet directory of the BBS "DEMO" after a
# first import (the old database archive DEMO.TWY, the settings file DEMO.SET)
# holding the next day's packet DEMO.QWK, and the reference: the state that an
# uninterrupted import of that packet leaves. Each case copies the fixture,
# disturbs one import of the packet, and then judges what is on disk:
#   archive  old | new | absent | damaged   (DEMO.TWY against the fixture and the reference)
#   packet   intact | marked | deleted | damaged
#   settings old | new | damaged
# and, where the packet is still there, reruns the import undisturbed into a
# fresh work directory, as a reader would, and compares the messages of the
# database archive it leaves with those of the reference.

sweep_die() { echo "sweep: $*" >&2; exit 2; }

# sweep_build BUILD_DIR: configures BUILD_DIR with the developers' programs
# (keeping what else it was configured with) and builds the tool and the
# programs the sweeps run beside it.
sweep_build() {
  cmake -S . -B "$1" -G Ninja -DTARNWAY_TOOLS=ON >/dev/null
  ninja -C "$1" tarnway tarnway-gen base_digest >/dev/null
}

# Runs a command with libfaketime preloaded and the clock stopped at DATE.
# The faketime wrapper is not used: it keeps a named semaphore per process,
# which a killed run leaves behind for a later process of the same id to trip
# over.
SWEEP_FAKETIME_LIB=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
sweep_at() {
  local date=$1; shift
  FAKETIME="$date" LD_PRELOAD="$SWEEP_FAKETIME_LIB" "$@"
}

# sweep_install_tool BUILD_DIR ROOT
# Copies the tool and base_digest into ROOT/bin and gives the runs a
# configuration directory of their own, ROOT/config (XDG_CONFIG_HOME), with
# the default configuration file the package ships; ROOT/scratch is for work
# directories. SWEEP_BINARY: another build of the tool to run (a sanitizer
# build: its reports fail the case).
sweep_install_tool() {
  local build=$1 root=$2
  mkdir -p "$root/bin" "$root/scratch" "$root/config/tarnway"
  cp "${SWEEP_BINARY:-$build/run/tarnway}" "$root/bin/tarnway"
  cp "$build/tools/base_digest" "$root/bin/"
  cp "$(dirname "${BASH_SOURCE[0]}")/../config/tarnway.CFG" "$root/config/tarnway/"
  export XDG_CONFIG_HOME="$root/config"
}

# sweep_setup BUILD_DIR ROOT DELETE_PACKET MESSAGES
# DELETE_PACKET is the settings value [18]: Y deletes the packet, N marks it.
sweep_setup() {
  local build=$1 root=$2 delete=$3 messages=${4:-300}
  SWEEP_BUILD=$build
  SWEEP_ROOT=$root
  mkdir -p "$root"
  echo "$delete" >"$root/disposal"
  SWEEP_DAY1='1994-03-05 12:00:00'
  SWEEP_DAY2='1994-03-06 12:00:00'
  [ -n "$SWEEP_FAKETIME_LIB" ] || sweep_die "libfaketime is not installed"
  for tool in run/tarnway tools/tarnway-gen tools/base_digest; do
    [ -x "$build/$tool" ] || sweep_die "$build/$tool is not built"
  done
  mkdir -p "$root/fixture/pk" "$root/gen1" "$root/gen2"
  sweep_install_tool "$build" "$root"

  "$build/tools/tarnway-gen" packet "$root/gen1" --messages "$messages" --bbs DEMO \
    --date 03-05-1994 --newfiles 20 --bulletins 3 --seed 1 >/dev/null
  "$build/tools/tarnway-gen" packet "$root/gen2" --messages "$messages" --bbs DEMO \
    --date 03-06-1994 --time 20:15:00 --newfiles 20 --bulletins 2 --seed 2 >/dev/null
  local pk=$root/fixture/pk
  (cd "$root/gen1" && zip -qX "$pk/DEMO.QWK" ./*)

  # The settings file as a first run writes it, but with no questions, a
  # repack on every run, no index limit that a packet imported twice would
  # push older messages out by, and the packet's disposal as asked.
  "$build/tools/tarnway-gen" settings "$pk/DEMO.SET" --date 03-05-1994 --repack-days 0 \
    --max-msgs 30000 --prompt-import N --prompt-repack N --delete-packet "$delete" ||
    sweep_die "the settings file could not be written"

  mkdir -p "$root/scratch/w1"
  (cd "$root/fixture" && sweep_at "$SWEEP_DAY1" ../bin/tarnway pk/DEMO.QWK ../scratch/w1/ \
    </dev/null >/dev/null 2>&1) || sweep_die "the first import failed"
  [ -f "$pk/DEMO.TWY" ] || sweep_die "the first import stored no database archive"
  rm -f "$pk/DEMO.QWK"
  (cd "$root/gen2" && zip -qX "$pk/DEMO.QWK" ./*)

  # The reference: the same import, undisturbed.
  cp -a "$root/fixture" "$root/ref"
  mkdir -p "$root/ref/w"
  (cd "$root/ref" && sweep_at "$SWEEP_DAY2" ../bin/tarnway pk/DEMO.QWK w/ \
    </dev/null >log 2>&1) || sweep_die "the reference import failed (see $root/ref/log)"
  sweep_unpack "$root/fixture/pk/DEMO.TWY" "$root/old_x"
  sweep_unpack "$root/ref/pk/DEMO.TWY" "$root/ref_x"
  sweep_tree_hashes "$root/old_x" >"$root/old_files"
  sweep_tree_hashes "$root/ref_x" >"$root/ref_files"
  "$root/bin/base_digest" "$root/ref_x/" | sort >"$root/ref_digest"
  sweep_unpack "$root/fixture/pk/DEMO.QWK" "$root/packet_x"
  sweep_tree_hashes "$root/packet_x" >"$root/packet_files"
  # The rerun of an import that completed finds its packet marked: the
  # reference packet state.
  if [ "$delete" = Y ]; then
    [ ! -e "$root/ref/pk/DEMO.QWK" ] || sweep_die "the reference run kept its packet"
  else
    [ "$(sweep_packet_state "$root/ref/pk/DEMO.QWK")" = marked ] ||
      sweep_die "the reference run did not mark its packet"
  fi
  [ -s "$root/ref_digest" ] || sweep_die "the reference base holds no message"
}

# sweep_measure JOBS: SWEEP_RUN_MS := the median time of JOBS undisturbed
# imports run at once, as the cases of a sweep run.
sweep_measure() {
  local jobs=$1 i
  for i in $(seq 1 "$jobs"); do
    (
      local dir=$SWEEP_ROOT/measure$i
      rm -rf "$dir" && cp -a "$SWEEP_ROOT/fixture" "$dir" && mkdir -p "$dir/w"
      local start end
      start=$(date +%s%N)
      (cd "$dir" && sweep_at "$SWEEP_DAY2" ../bin/tarnway pk/DEMO.QWK w/ </dev/null \
        >/dev/null 2>&1) || true
      end=$(date +%s%N)
      echo $(( (end - start) / 1000000 ))
      rm -rf "$dir"
    ) &
  done | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }' >"$SWEEP_ROOT/measured"
  wait
  SWEEP_RUN_MS=$(cat "$SWEEP_ROOT/measured")
}

# libfaketime keeps a shared-memory object and a semaphore per process in
# /dev/shm and removes them when the process exits; a killed process leaves
# them behind. Removes those whose process is gone.
sweep_clean_faketime() {
  local f pid
  for f in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
    [ -e "$f" ] || continue
    pid=${f##*_}
    kill -0 "$pid" 2>/dev/null || rm -f "$f"
  done
}

# Unpacks a zip archive into a new directory; false when unzip fails.
sweep_unpack() {
  rm -rf "$2" && mkdir -p "$2" && unzip -qq -o "$1" -d "$2" >/dev/null 2>&1
}

# "NAME HASH" for every file of a directory, names upper-cased, sorted.
sweep_tree_hashes() {
  (cd "$1" && for f in *; do
     [ -f "$f" ] && printf '%s %s\n' "${f^^}" "$(sha256sum <"$f" | cut -c1-64)"
   done) | sort
}

sweep_archive_state() {
  local archive=$1 x=$2
  [ -e "$archive" ] || { echo absent; return; }
  cmp -s "$archive" "$SWEEP_ROOT/fixture/pk/DEMO.TWY" && { echo old; return; }
  sweep_unpack "$archive" "$x" || { echo damaged; return; }
  if cmp -s <(sweep_tree_hashes "$x") "$SWEEP_ROOT/ref_files"; then echo new
  elif cmp -s <(sweep_tree_hashes "$x") "$SWEEP_ROOT/old_files"; then echo old
  else echo damaged; fi
}

sweep_packet_state() {
  local packet=$1 x=${2:-$(mktemp -d)}
  [ -e "$packet" ] || { echo deleted; return; }
  cmp -s "$packet" "$SWEEP_ROOT/fixture/pk/DEMO.QWK" && { echo intact; return; }
  sweep_unpack "$packet" "$x" || { echo damaged; return; }
  [ -f "$x/PACKED" ] || { echo damaged; return; }
  rm -f "$x/PACKED"
  cmp -s <(sweep_tree_hashes "$x") "$SWEEP_ROOT/packet_files" && echo marked || echo damaged
}

sweep_settings_state() {
  if cmp -s "$1" "$SWEEP_ROOT/fixture/pk/DEMO.SET"; then echo old
  elif cmp -s "$1" "$SWEEP_ROOT/ref/pk/DEMO.SET"; then echo new
  else echo damaged; fi
}

# Reruns the same command in the same work directory, as a user or a script
# would after the run was stopped (in a fresh one after a run that
# completed), with the day's packet back where it was deleted (the base then
# holds it already), and judges the database archive it leaves against the
# reference:
#   same        the reference's files exactly
#   twice:N     every message of the reference, N of them more than once
#               (a failure: the packet was imported a second time)
#   lost:N      N messages of the reference missing (a failure)
#   failed:RC   the rerun did not complete (a failure)
sweep_rerun() {
  local case_dir=$1 w=w
  mkdir -p "$case_dir/w"
  # A run that completed showed its base there: a reader gives a fresh work
  # directory for the next open, and the same one would be refused.
  if [ -n "$(ls -A "$case_dir/w")" ] && [ ! -e "$case_dir/w/TARNWAY.RUN" ] &&
     [ ! -d "$case_dir/w/TARNWAY.PAK" ]; then
    w=w2
    rm -rf "$case_dir/w2" && mkdir -p "$case_dir/w2"
  fi
  [ -e "$case_dir/pk/DEMO.QWK" ] || cp "$SWEEP_ROOT/fixture/pk/DEMO.QWK" "$case_dir/pk/"
  local rc=0
  (cd "$case_dir" && sweep_at "$SWEEP_DAY2" "$SWEEP_ROOT/bin/tarnway" pk/DEMO.QWK "$w/" \
    </dev/null >rerun.log 2>&1) || rc=$?
  [ $rc -eq 0 ] || { echo "failed:$rc"; return; }
  sweep_unpack "$case_dir/pk/DEMO.TWY" "$case_dir/rerun_x" || { echo "failed:unzip"; return; }
  if cmp -s <(sweep_tree_hashes "$case_dir/rerun_x") "$SWEEP_ROOT/ref_files"; then
    echo same; return
  fi
  "$SWEEP_ROOT/bin/base_digest" "$case_dir/rerun_x/" | sort >"$case_dir/rerun_digest" ||
    { echo "failed:digest"; return; }
  local lost extra
  lost=$(comm -23 "$SWEEP_ROOT/ref_digest" "$case_dir/rerun_digest" | wc -l)
  extra=$(comm -13 "$SWEEP_ROOT/ref_digest" "$case_dir/rerun_digest" | wc -l)
  if [ "$lost" -gt 0 ]; then echo "lost:$lost"
  elif [ "$extra" -gt 0 ]; then echo "twice:$extra"
  else echo "same-messages"; fi
}

# What a disturbed run may leave beside the packet: the run's own directory
# (with the new archive, a marked copy, zip's temporary files in it), the
# settings file's temporary name. The lock file stays by design.
sweep_leftovers() {
  local pk=$1 found=()
  for f in "$pk"/*; do
    case "${f##*/}" in
      DEMO.QWK|DEMO.TWY|DEMO.SET|DEMO.LCK) ;;
      *) found+=("${f##*/}") ;;
    esac
  done
  [ ${#found[@]} -eq 0 ] && echo none || echo "${found[*]}"
}

# Judges one case after its disturbed run; prints one line:
#   archive=.. packet=.. settings=.. leftovers=.. rerun=.. after=.. verdict=ok|FAIL(why)
# Failures: a damaged archive, packet or settings file; a packet deleted while
# the archive is not the new one, or that the settings keep; settings that
# record a repack over the old archive; a rerun that fails, loses messages or
# imports the packet again; anything but the BBS's own files beside the
# packet after the rerun (after=).
sweep_judge() {
  local case_dir=$1 archive packet settings leftovers rerun=none after=- verdict=ok
  # A failure injected into the loader's open of libfaketime leaves the run
  # on the host's clock, a day the reference was not made for: nothing of it
  # can be judged against the reference.
  if grep -q 'from LD_PRELOAD cannot be preloaded' "$case_dir/log" 2>/dev/null; then
    echo "archive=- packet=- settings=- leftovers=- rerun=none verdict=skipped(no fake clock)"
    return
  fi
  archive=$(sweep_archive_state "$case_dir/pk/DEMO.TWY" "$case_dir/archive_x")
  packet=$(sweep_packet_state "$case_dir/pk/DEMO.QWK" "$case_dir/packet_x")
  settings=$(sweep_settings_state "$case_dir/pk/DEMO.SET")
  leftovers=$(sweep_leftovers "$case_dir/pk")
  case "$archive" in damaged|absent) verdict="FAIL(archive $archive)" ;; esac
  [ "$packet" = damaged ] && verdict="FAIL(packet damaged)"
  [ "$settings" = damaged ] && verdict="FAIL(settings damaged)"
  if [ "$packet" = deleted ] && [ "$archive" != new ]; then
    verdict="FAIL(packet deleted, archive $archive)"
  fi
  if [ "$packet" = deleted ] && [ "$(cat "$SWEEP_ROOT/disposal")" != Y ]; then
    verdict="FAIL(packet deleted, the settings keep it)"
  fi
  # The fixture repacks on every run: new settings over the old archive claim
  # a repack the stored base does not have.
  if [ "$settings" = new ] && [ "$archive" = old ]; then
    verdict="FAIL(settings new, archive old)"
  fi
  if [ "$verdict" = ok ]; then
    rerun=$(sweep_rerun "$case_dir")
    case "$rerun" in lost:*|failed:*|twice:*) verdict="FAIL(rerun $rerun)" ;; esac
    after=$(sweep_leftovers "$case_dir/pk")
    [ "$after" = none ] || [ "$verdict" != ok ] || verdict="FAIL(left beside the packet: $after)"
  fi
  # A sanitizer build of the tool (SWEEP_BINARY) reports on standard error.
  if cat "$case_dir/log" "$case_dir/rerun.log" 2>/dev/null |
       grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer'; then
    verdict="FAIL(sanitizer report)"
  fi
  echo "archive=$archive packet=$packet settings=$settings leftovers=${leftovers// /,} rerun=$rerun after=${after// /,} verdict=$verdict"
}

# Counts the outcome lines of a sweep (field 3 onward) and prints them, the
# leftovers named by kind: zip's temporary files (zi*), the pending archive
# (.NEW), the settings file's temporary name (.$ST).
sweep_summary() {
  cut -d' ' -f3- "$1" |
    awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^leftovers=/ && $i != "leftovers=none") {
             n = split(substr($i, 11), f, ","); out = ""
             for (k = 1; k <= n; k++) {
               kind = f[k]
               if (kind ~ /^zi/) kind = "zip-temp"
               else if (kind ~ /\.\$RN$/) kind = "run-directory"
               else if (kind ~ /\.NEW$/) kind = "pending-archive"
               else if (kind ~ /\.\$ST$/) kind = "settings-temp"
               out = out (out == "" ? "" : ",") kind }
             $i = "leftovers=" out }
           sub(/twice:[0-9]+/, "twice"); print }' | sort | uniq -c | sort -rn
}
