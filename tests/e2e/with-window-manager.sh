#!/bin/sh
# Starts a window manager on the display, runs the command, stops the manager.
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
# The manager sets the active-window property once it runs.
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
status=0
"$@" || status=$?
kill "$manager" 2>/dev/null || true
exit $status
