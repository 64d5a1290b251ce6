#!/bin/sh
# Runs bench/slow-disk-bench.mjs against the program of a build folder
# (default build/test, which allows the WebDriver automation the bench drives
# it by) on a virtual X display with a session bus and a window manager.
#   bench/slow-disk.sh [build folder]
# QUORVEL_BENCH_SYNC_MS (default 0,300,1000: the added wait of each sync) and
# QUORVEL_BENCH_ROUNDS (default 5) change what is measured.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/test}" && pwd)
export QUORVEL_BINARY="$build/src/main/quorvel"
export QUORVEL_DESKTOP_TOOL="$build/tests/e2e/desktop_tool"
export QUORVEL_SLOW_DISK_LIBRARY="$build/bench/libquorvel_slow_disk.so"
export QUORVEL_TEST_ARTIFACTS="$root/test-artifacts"
exec "$root/scripts/with-node" \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- "$root/tests/e2e/with-window-manager.sh" node "$root/bench/slow-disk-bench.mjs"
