#!/bin/sh
# Runs bench/slow-disk-bench.mjs against the program of a build folder
# (default build/test, which allows the WebDriver automation the bench drives
# it by) on a virtual X display with a session bus and a window manager.
#   bench/slow-disk.sh [build folder]
# QUORVEL_BENCH_SYNC_MS (default 0,300,1000: the added wait of each sync) and
# QUORVEL_BENCH_ROUNDS (default 5) change what is measured.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/test}" && pwd)
export QUORVEL_SLOW_DISK_LIBRARY="$build/bench/libquorvel_slow_disk.so"
exec "$here/page-bench.sh" "$build" slow-disk-bench.mjs
