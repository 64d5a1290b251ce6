#!/bin/sh
# Runs a page benchmark (a node script of bench/) against a test build, on a
# virtual display with a session bus and a window manager, as the end-to-end
# tests run. Shared by the benchmarks that drive the real program.
#
#   bench/page-bench.sh [test build folder] SCRIPT [ARGUMENTS...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/test}" && pwd)
script=$2
shift 2
export QUORVEL_BINARY="$build/src/main/quorvel"
export QUORVEL_DESKTOP_TOOL="$build/tests/e2e/desktop_tool"
export QUORVEL_TEST_ARTIFACTS="${QUORVEL_TEST_ARTIFACTS:-$here/../test-artifacts}"
[ -x "$QUORVEL_BINARY" ] || { echo "missing $QUORVEL_BINARY" >&2; exit 1; }
exec "$here/../scripts/with-node" \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- "$here/../tests/e2e/with-window-manager.sh" node "$here/$script" "$@"
