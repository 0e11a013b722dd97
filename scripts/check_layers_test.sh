#!/usr/bin/env bash
# Runs check_layers.sh on small source trees, one include or one link each,
# and checks that it passes those that point down and fails the others.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
# check_case pass|fail FILE TEXT: a tree of that one file
check_case() {
  local want=$1 file=$2 text=$3 dir got
  dir=$(mktemp -d "$scratch/case.XXXX")
  git -C "$dir" init -q
  mkdir -p "$dir/$(dirname "$file")"
  printf '%s\n' "$text" >"$dir/$file"
  if bash "$check" "$dir" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [[ $got != "$want" ]]; then
    echo "FAILED: $file holding \"$text\": expected $want, got $got" >&2
    failures=$((failures + 1))
  fi
}

# expect pass|fail FILE INCLUDE
expect() {
  check_case "$1" "$2" "$(printf '#include <string>\n\n#include "%s"' "$3")"
}

# expect_link pass|fail FOLDER LIBRARY: FOLDER/CMakeLists.txt links LIBRARY
expect_link() {
  check_case "$1" "$2/CMakeLists.txt" "target_link_libraries(x PUBLIC $3)"
}

expect pass platform/status.cc      platform/status.h
expect pass common/dates.h          platform/clock.h
expect pass listings/x.cc           common/packet_names.h
expect pass run/entry.cc            msgbase/repack.h
expect pass msgbase/x_test.cc       msgbase/testing/packet_builder.h
expect pass msgbase/x_test.cc       platform/testing/fake_clock.h
expect pass msgbase/testing/x.cc    platform/testing/memory_file_system.h
expect pass run/e2e/x_test.cc       msgbase/testing/packet_builder.h
expect pass bench/x.cc              run/e2e/sandbox.h
expect pass tools/x.cc              msgbase/testing/qwk_generator.h

expect fail platform/x.cc           common/dates.h
expect fail platform/x_test.cc      common/text_file.h
expect fail platform/testing/x.h    common/dates.h
expect fail msgbase/x.cc            run/console.h
expect fail listings/x.cc           msgbase/packet_names.h
expect fail msgbase/x.cc            listings/new_files_listing.h
expect fail msgbase/x_test.cc       run/e2e/sandbox.h
expect fail msgbase/x.cc            msgbase/testing/packet_builder.h
expect fail common/x.cc             platform/testing/fake_clock.h
expect fail msgbase/x.cc            tools/qwk_generator.h
expect fail run/x.cc                bench/measure.h
expect fail msgbase/x.cc            records.h
expect fail newfolder/x.cc          platform/status.h

expect_link pass listings            tarnway_common
expect_link pass msgbase             tarnway_platform_testing
expect_link pass run/e2e             tarnway_msgbase_testing
expect_link pass fuzz                tarnway_run
expect_link fail platform            tarnway_common
expect_link fail listings            tarnway_msgbase
expect_link fail msgbase             tarnway_e2e
expect_link fail config              tarnway_msgbase_testing

if ((failures > 0)); then exit 1; fi
echo "check_layers_test: every case as expected"
