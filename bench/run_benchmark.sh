#!/bin/sh
# Builds Tarnway for speed (Release) in build-bench/ and runs its benchmark:
#
#   bench/run_benchmark.sh [--quick] [--rounds N] [--dir DIR] [--keep] [--pairs]
#
# It needs cmake, ninja, a C++20 compiler and Debian's zip and unzip; strace
# adds the system-call counts of a whole run. --dir names where the generated
# packets, bases and runs go (the system's temporary directory by default;
# about 5 GB are needed for a moment, 1 GB with --quick). --quick runs
# smaller data sets and fewer rounds; --pairs prints every pair's times under
# each figure. The figures go to standard output.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNWAY_BENCH_BUILD:-$here/build-bench}

for tool in cmake ninja zip unzip; do
  command -v "$tool" >/dev/null || { echo "run_benchmark.sh: $tool is needed" >&2; exit 1; }
done

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWAY_BENCH=ON >/dev/null
ninja -C "$build" tarnway tarnway-bench >/dev/null

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
echo "machine: ${cpu:-unknown CPU}, $(nproc) CPUs, $memory; $(uname -sr)"
echo "archivers: $(zip -v | sed -n 2p | sed 's/^ *//'); $(unzip -v | head -n 1 | cut -c1-40)"
exec "$build/bench/tarnway-bench" --tarnway "$build/run/tarnway" "$@"
