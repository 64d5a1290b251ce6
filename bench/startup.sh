#!/bin/sh
# Prints the time from exec to the main page's first call over the bridge
# (median of several starts) and the memory of the running program summed
# over its processes (PSS), once for a first start (the location picker, which
# loads the city catalogue) and once for a user who has chosen a city (Today).
# Needs a build (build/ by default), Xvfb and the sqlite3 tool.
#
#   bench/startup.sh [program] [runs]
set -eu
program=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/src/main/quorvel}
runs=${2:-7}

if [ -z "${BENCH_INNER:-}" ]; then
  BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$program" "$runs"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pss_of_tree() {  # summed PSS in kB of a process and its descendants
  total=0
  for pid in $1 $(pgrep -P "$1"; for child in $(pgrep -P "$1"); do pgrep -P "$child"; done); do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# start <home> <seconds to stay>: starts the program with its folders in
# <home>, prints "<ms to first call> <PSS kB>" and ends it.
start() {
  home=$1
  mkdir -p "$home/run" && chmod 700 "$home/run"
  APPDATA="$home" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1 \
    QUORVEL_TRACE_START=$(date +%s%N) "$program" 2>"$home/log" &
  pid=$!
  for _ in $(seq 1 100); do
    grep -q 'first call from the main page' "$home/log" && break
    sleep 0.1
  done
  sleep "$2"
  kb=$(pss_of_tree $pid)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  ms=$(sed -n 's/.*first call from the main page after \([0-9.]*\) ms.*/\1/p' "$home/log")
  echo "${ms:-nan} $kb"
}

# A database that holds a chosen city, made once and copied for every start.
start "$work/template" 1 >/dev/null
template="$work/template/Quorvel/quorvel.db"
sqlite3 "$template" "INSERT INTO location VALUES('London','GB',51.50853,-0.12574,'Europe/London',
  'manual','{\"countryCode\":\"GB\",\"detail\":\"England, United Kingdom\",\"id\":2643743,
  \"latitude\":51.50853,\"longitude\":-0.12574,\"method\":\"muslimWorldLeague\",\"name\":\"London\",
  \"timezone\":\"Europe/London\"}','01890a5d-ac96-774b-bcce-b302099a8057',1,NULL);
  PRAGMA wal_checkpoint(TRUNCATE);"

median() { printf '%s\n' $1 | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for kind in first-start with-city; do
  times=""
  memory=""
  for run in $(seq 1 "$runs"); do
    home="$work/$kind-$run"
    mkdir -p "$home/Quorvel"
    [ "$kind" = with-city ] && cp "$template" "$home/Quorvel/quorvel.db"
    set -- $(start "$home" 3)
    times="$times $1"
    memory="$memory $2"
    rm -rf "$home"
  done
  echo "$kind: exec to the main page's first call: median $(median "$times") ms (runs:$times)"
  echo "$kind: memory, summed PSS of all processes: median $(( $(median "$memory") / 1024 )) MB"
done
