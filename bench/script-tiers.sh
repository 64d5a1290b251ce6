#!/bin/sh
# The pages' speed under the script engine's code tiers (see script-tiers.mjs),
# on a virtual display with a session bus and a window manager, as the
# end-to-end tests run. Needs a test build (WebDriver automation allowed).
#
#   bench/script-tiers.sh [build folder] [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/test}" && pwd)
export QUORVEL_BINARY="$build/src/main/quorvel"
[ -x "$QUORVEL_BINARY" ] || { echo "missing $QUORVEL_BINARY" >&2; exit 1; }
exec "$here/../scripts/with-node" \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- "$here/../tests/e2e/with-window-manager.sh" node "$here/script-tiers.mjs" "${2:-5}"
