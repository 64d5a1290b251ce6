#!/bin/sh
# Runs bench/records-bench.mjs against the program of a build folder (default
# build/test, which allows the WebDriver automation the bench drives it by)
# on a virtual X display with a session bus and a window manager.
#   bench/records.sh [build folder]
# QUORVEL_BENCH_SIZES (default 2500,10000,20000) and QUORVEL_BENCH_RUNS
# (default 5) change what is measured.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/page-bench.sh" "${1:-}" records-bench.mjs
