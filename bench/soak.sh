#!/bin/sh
# Weeks in the tray, compressed: the test build (`build/test`, which a
# WebDriver session may drive) shows 200 reminders, rebuilds its tray menu
# 1,000 times, changes its language 50 times on the settings screen and
# rolls the day over 30 times on a test clock, then idles for 70 s; prints the
# memory of its process tree as if alone (and each process's anonymous
# memory and PSS) at the start, after each stage (and each round of the
# languages) and at the end, and the growth per 100 showings.
#
#   bench/soak.sh [test build folder]
#
# QUORVEL_SOAK_SCALE=0.2 shortens every stage; QUORVEL_SOAK_LANGUAGE=reload
# changes the language by storing it and starting the page again.
#
# Needs Xvfb, openbox, WebKitWebDriver and the sqlite3 tool; takes about
# five minutes. Not a test: it prints figures.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/page-bench.sh" "${1:-}" soak.mjs
