#!/bin/sh
# Sets the program's start beside the bare engine's (bench/engine_baseline.cpp:
# the same web context and view settings, one trivial page in a shown view
# and, as the program's overlay, a related view in a hidden window: the
# floor for a program with two views), started alternately, each with fresh
# folders, and prints medians and their ratios:
#
#   - exec to the first screen painted (the location picker or Today on the
#     screen, not merely the page's first call), and
#   - the memory of the whole process tree once idle: summed PSS, and the
#     same as if nothing else ran (see alone_of_tree),
#
# for a first start (the location picker), a start with a chosen city (Today)
# and a first start after choosing a city there (typed into the picker); and,
# when asked for (with-city-answered), a start with a chosen city whose
# prayers are all marked, so that the overlay shows nothing.
# Needs a build with the benchmark's engine (`cmake --build build/app --target
# quorvel quorvel_engine_baseline`), Xvfb, xdotool and the sqlite3 tool.
#
#   bench/startup.sh [build folder] [runs] [seconds to idle] [kinds]
#
# kinds: some of first-start, with-city, after-choosing (default these three)
# and with-city-answered, as in `bench/startup.sh build 3 120 with-city` for
# the long idle alone.
set -eu
build=$(cd "${1:-$(dirname "$0")/../build/app}" && pwd)
runs=${2:-7}
idle=${3:-8}
kinds=${4:-first-start with-city after-choosing}
program="$build/src/main/quorvel"
engine="$build/bench/quorvel_engine_baseline"
for binary in "$program" "$engine"; do
  [ -x "$binary" ] || { echo "missing $binary" >&2; exit 1; }
done

if [ -z "${BENCH_INNER:-}" ]; then
  BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

descendants() {
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

pss_of_tree() {  # summed PSS in kB of a process and all its descendants
  total=0
  for pid in $1 $(descendants "$1"); do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# alone_of_tree: the memory of a process and all its descendants as if
# nothing else ran, in kB: every process's anonymous pages, and each file's
# pages (libraries, fonts, shared memory) once, as many as the process that
# touched most of them holds. Summed PSS splits a library's pages with every
# other process that maps it, so on a machine where other WebKit programs run
# it comes out smaller than the program would cost on its own.
alone_of_tree() {
  for pid in $1 $(descendants "$1"); do cat "/proc/$pid/smaps" 2>/dev/null; echo "@end"; done | awk '
    /^[0-9a-f]+-[0-9a-f]+ / { file = $6 == "" ? "" : $6; next }
    /^Rss:/ { rss = $2; next }
    /^Anonymous:/ {
      anon += $2
      if (file != "") used[file] += rss - $2
      next
    }
    /^@end/ { for (f in used) if (used[f] > most[f]) most[f] = used[f]; delete used }
    END { total = anon; for (f in most) total += most[f]; print total }'
}

web_anonymous() {  # the web process's own (anonymous) memory in kB
  for child in $(descendants "$1"); do
    case $(cat "/proc/$child/comm" 2>/dev/null) in
      WebKitWebProces*) awk '/^Anonymous:/ {print $2}' "/proc/$child/smaps_rollup" && return ;;
    esac
  done
  echo 0
}

wait_for_line() {  # wait_for_line <file> <pattern>: up to 20 s
  for _ in $(seq 1 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The first screen is on the screen once it is painted and, for a window
# that waits for it offscreen, once the window is shown with it.
painted_ms() {
  sed -n 's/.*\(first screen painted\|window shown with its first screen\) after \([0-9.]*\) ms.*/\2/p' "$1" |
    tail -n 1
}

# launch <home> <command...>: starts a program with its folders in <home>.
# The program's update check (about 30 s after start) goes through a proxy
# port on this machine where nothing listens: it runs as it would offline,
# fails at once and never leaves the machine.
launch() {
  home=$1
  shift
  mkdir -p "$home/run" && chmod 700 "$home/run"
  APPDATA="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1 \
    https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 no_proxy= NO_PROXY= \
    QUORVEL_TRACE_START=$(date +%s%N) "$@" 2>"$home/log" >/dev/null &
  pid=$!
}

# finish <home>: prints "<ms to the first screen painted> <PSS kB once idle>
# <kB once idle, as if alone> <windows on the screen then> <the web process's
# own kB>" of the program started last, and ends it. A second window is the
# overlay showing something (a reminder of the open prayer, or the catch-up
# review of the days before, which with-city leaves unanswered), whose page
# then holds memory of its own.
finish() {
  wait_for_line "$1/log" 'first screen painted' || true
  sleep "$idle"
  kb=$(pss_of_tree "$pid")
  alone=$(alone_of_tree "$pid")
  shown=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
  web=$(web_anonymous "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  ms=$(painted_ms "$1/log")
  echo "${ms:-nan} $kb $alone $shown $web"
}

engine_run() {
  launch "$1" "$engine" "$1/web"
  finish "$1"
}

# Types a city into the first-run picker and chooses the first result.
choose_city() {
  window=$(xdotool search --sync --onlyvisible --name '^Quorvel$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 1
  xdotool type --delay 30 'london'
  sleep 1
  # From the search field: the method, start at login, then the first result.
  xdotool key Tab Tab Tab Return
}

quorvel_run() {  # quorvel_run <home> <kind>
  home=$1
  mkdir -p "$home/Quorvel"
  case $2 in
    with-city) cp "$template" "$home/Quorvel/quorvel.db" ;;
    with-city-answered)
      cp "$template" "$home/Quorvel/quorvel.db"
      sqlite3 "$home/Quorvel/quorvel.db" "$answered" >/dev/null
      ;;
  esac
  launch "$home" "$program"
  if [ "$2" = after-choosing ]; then
    wait_for_line "$home/log" 'first screen painted' || true
    choose_city
    for _ in $(seq 1 50); do
      [ "$(sqlite3 "$home/Quorvel/quorvel.db" 'SELECT count(*) FROM location' 2>/dev/null)" = 1 ] &&
        break
      sleep 0.1
    done
    [ "$(sqlite3 "$home/Quorvel/quorvel.db" 'SELECT count(*) FROM location' 2>/dev/null)" = 1 ] ||
      echo "no city was chosen in $home" >&2
  fi
  finish "$home"
}

# A database that holds a chosen city, made once and copied for every start.
mkdir -p "$work/template/Quorvel"
launch "$work/template" "$program"
finish "$work/template" >/dev/null
template="$work/template/Quorvel/quorvel.db"
sqlite3 "$template" "INSERT INTO location VALUES('London','GB',51.50853,-0.12574,'Europe/London',
  'manual','{\"countryCode\":\"GB\",\"detail\":\"England, United Kingdom\",\"id\":2643743,
  \"latitude\":51.50853,\"longitude\":-0.12574,\"method\":\"muslimWorldLeague\",\"name\":\"London\",
  \"timezone\":\"Europe/London\"}','01890a5d-ac96-774b-bcce-b302099a8057',1,NULL);
  PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null

# Every prayer from four days ago to the day after tomorrow marked and the
# catch-up review put off for a day: nothing shows on the overlay (the main
# page alone), whatever the time of day.
answered="WITH RECURSIVE days(n) AS (SELECT -4 UNION ALL SELECT n + 1 FROM days WHERE n < 2),
  stamp(ms) AS (SELECT CAST(strftime('%s','now') AS INTEGER) * 1000)
  INSERT INTO prayer_log SELECT date('now', n || ' days'), prayer.column1, 'on_time', ms, ms,
    lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) ||
    '-a' || substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6))), ms, NULL
  FROM days, stamp, (VALUES ('fajr'), ('dhuhr'), ('asr'), ('maghrib'), ('isha')) AS prayer;
  INSERT INTO meta(key, value)
    VALUES ('catch_up_deferred_until', (CAST(strftime('%s','now') AS INTEGER) + 86400) * 1000)
    ON CONFLICT(key) DO UPDATE SET value = excluded.value;
  PRAGMA wal_checkpoint(TRUNCATE);"

median() { printf '%s\n' $1 | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "nan" }'; }

echo "$runs runs of each, alternating with the bare engine (two views); memory after $idle s idle"
for kind in $kinds; do
  engine_ms="" engine_kb="" engine_alone="" engine_web=""
  quorvel_ms="" quorvel_kb="" quorvel_alone="" quorvel_shown="" quorvel_web=""
  for run in $(seq 1 "$runs"); do
    set -- $(engine_run "$work/engine-$kind-$run")
    engine_ms="$engine_ms $1" engine_kb="$engine_kb $2" engine_alone="$engine_alone $3"
    engine_web="$engine_web $5"
    rm -rf "$work/engine-$kind-$run"
    set -- $(quorvel_run "$work/$kind-$run" "$kind")
    quorvel_ms="$quorvel_ms $1" quorvel_kb="$quorvel_kb $2" quorvel_alone="$quorvel_alone $3"
    quorvel_shown="$quorvel_shown $4" quorvel_web="$quorvel_web $5"
    rm -rf "$work/$kind-$run"
  done
  em=$(median "$engine_ms") qm=$(median "$quorvel_ms")
  ek=$(median "$engine_kb") qk=$(median "$quorvel_kb")
  ea=$(median "$engine_alone") qa=$(median "$quorvel_alone")
  echo "$kind: exec to first screen painted: Quorvel $qm ms, engine $em ms, ratio $(ratio "$qm" "$em")"
  echo "$kind:   runs: Quorvel$quorvel_ms; engine$engine_ms"
  echo "$kind: summed PSS once idle: Quorvel $((qk / 1024)) MB, engine $((ek / 1024)) MB, ratio $(ratio "$qk" "$ek")"
  echo "$kind: memory once idle as if alone: Quorvel $((qa / 1024)) MB, engine $((ea / 1024)) MB, ratio $(ratio "$qa" "$ea")"
  echo "$kind:   runs (kB): Quorvel$quorvel_alone; engine$engine_alone"
  ew=$(median "$engine_web") qw=$(median "$quorvel_web")
  echo "$kind: the web process's own (anonymous) memory: Quorvel $((qw / 1024)) MB, engine $((ew / 1024)) MB, ratio $(ratio "$qw" "$ew")"
  echo "$kind:   Quorvel's windows on the screen then:$quorvel_shown (2: the overlay showed)"
done
