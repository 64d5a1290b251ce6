#!/bin/sh
# The pages' speed under the script engine's code tiers (see script-tiers.mjs),
# on a virtual display with a session bus and a window manager, as the
# end-to-end tests run. Needs a test build (WebDriver automation allowed).
#
#   bench/script-tiers.sh [build folder] [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/page-bench.sh" "${1:-}" script-tiers.mjs "${2:-5}"
