#!/bin/sh
# Runs end-to-end test files against the program on a virtual X display, with
# a session bus and a window manager, so that nothing outlives the run.
#   run.sh <program> <test file>...
set -eu
program=$1
shift
export QUORVEL_BINARY="$program"
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../scripts/with-node" \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- "$here/with-window-manager.sh" node --test --test-concurrency=1 "$@"
