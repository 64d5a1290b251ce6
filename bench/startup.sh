#!/bin/sh
# Prints the time from exec to the main page's first call over the bridge
# (median of several starts) and the memory of the running program summed
# over its processes (PSS). Needs a build (build/ by default) and Xvfb.
#
#   bench/startup.sh [program] [runs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/src/main/quorvel}
runs=${2:-7}

if [ -z "${BENCH_INNER:-}" ]; then
  BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$program" "$runs"
fi

pss_of_tree() {  # summed PSS in kB of a process and all its descendants
  total=0
  for pid in $1 $(pgrep -P "$1"; for child in $(pgrep -P "$1"); do pgrep -P "$child"; done); do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

times=""
memory=""
for run in $(seq 1 "$runs"); do
  home=$(mktemp -d)
  mkdir -p "$home/run" && chmod 700 "$home/run"
  log="$home/log"
  # A warm first run: the page cache holds the binary and the web engine.
  APPDATA="$home" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1 \
    QUORVEL_TRACE_START=$(date +%s%N) "$program" 2>"$log" &
  pid=$!
  for _ in $(seq 1 100); do
    grep -q 'first call from the main page' "$log" && break
    sleep 0.1
  done
  sleep 3
  memory="$memory $(pss_of_tree $pid)"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  ms=$(sed -n 's/.*first call from the main page after \([0-9.]*\) ms.*/\1/p' "$log")
  times="$times ${ms:-nan}"
  rm -rf "$home"
done

median() { printf '%s\n' $1 | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "exec to the main page's first call: median $(median "$times") ms (runs:$times)"
echo "memory, summed PSS of all processes: median $(( $(median "$memory") / 1024 )) MB"
