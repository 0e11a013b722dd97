#!/usr/bin/env bash
# Checks that the layers depend one way. Every source file of a layer may
# include headers of its own layer and of the layers below it, never of a
# layer above nor of a layer beside it:
#
#   platform < common < config < archive < msgbase, listings < run
#
# Test code (a *_test.cc file, or a file in a layer's testing/ or e2e/
# folder) may also include the test code of its own layer and of the layers
# below; product code never includes test code. The programs around the
# tool (bench/, fuzz/, tools/, scripts/) may include any layer, and no layer
# includes them. A folder with sources that is neither a layer nor one of
# these programs fails the check until it is given a place here. The build
# follows the same order: a layer's CMakeLists.txt links no library of a
# higher layer or of the layer beside it (tarnway_<layer>, its _testing
# library, and tarnway_e2e of run).
#
#   scripts/check_layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A rank=([platform]=0 [common]=1 [config]=2 [archive]=3 [msgbase]=4 [listings]=4 [run]=5)
declare -A program=([bench]=1 [fuzz]=1 [tools]=1 [scripts]=1)

is_test_path() {  # FILE: a test file, or in a testing/ or e2e/ folder
  [[ $1 == *_test.cc || $1 == */testing/* || $1 == */e2e/* ]]
}

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

while IFS= read -r file; do
  layer=${file%%/*}
  if [[ -n ${program[$layer]:-} ]]; then continue; fi
  if [[ -z ${rank[$layer]:-} ]]; then
    fail "$file: the folder $layer/ is neither a layer nor a program (scripts/check_layers.sh)"
    continue
  fi
  while IFS= read -r header; do
    target=${header%%/*}
    [[ $header == */* ]] || { fail "$file: includes \"$header\" without its folder"; continue; }
    if [[ -n ${program[$target]:-} ]]; then
      fail "$file: includes \"$header\": no layer includes $target/"
    elif [[ -z ${rank[$target]:-} ]]; then
      fail "$file: includes \"$header\" from an unknown folder"
    elif ((rank[$target] > rank[$layer])); then
      fail "$file: includes \"$header\" of the higher layer $target"
    elif ((rank[$target] == rank[$layer])) && [[ $target != "$layer" ]]; then
      fail "$file: includes \"$header\" of the layer beside it, $target"
    elif is_test_path "$header" && ! is_test_path "$file"; then
      fail "$file: product code includes the test code \"$header\""
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard -- '*.cc' '*.h')

# The layer of a library of ours: tarnway_msgbase_testing is msgbase's.
library_layer() {
  local name=${1#tarnway_}
  name=${name%_testing}
  [[ $name == e2e ]] && name=run
  echo "$name"
}

while IFS= read -r cmake; do
  layer=${cmake%%/*}
  [[ -n ${rank[$layer]:-} ]] || continue
  while IFS= read -r library; do
    target=$(library_layer "$library")
    [[ -n ${rank[$target]:-} ]] || continue
    if ((rank[$target] > rank[$layer])); then
      fail "$cmake: links $library of the higher layer $target"
    elif ((rank[$target] == rank[$layer])) && [[ $target != "$layer" ]]; then
      fail "$cmake: links $library of the layer beside it, $target"
    fi
  done < <(sed 's/#.*//' "$cmake" | grep -o 'tarnway_[a-z0-9_]*' | sort -u)
done < <(git ls-files --cached --others --exclude-standard -- '*CMakeLists.txt')

if ((failures > 0)); then
  echo "check_layers: $failures include(s) or link(s) against the layers" >&2
  exit 1
fi
echo "check_layers: every include and link points down or within its layer"
