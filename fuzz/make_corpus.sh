#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ from
# packets and bases made by the project's generator and packet builder.
#
#   fuzz/make_corpus.sh [BUILD_DIR]     (default: $BUILD_DIR or build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD_DIR:-build}}
cmake -S . -B "$build" -G Ninja -DTARNWAY_TOOLS=ON >/dev/null
ninja -C "$build" make_corpus >/dev/null
rm -rf fuzz/corpus
"$build/fuzz/make_corpus" fuzz/corpus
find fuzz/corpus -type f | sort | sed 's/^/  /'
