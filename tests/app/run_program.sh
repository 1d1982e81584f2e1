#!/usr/bin/env bash
# Starts a program, waits for its window, prints the window's name and
# size, closes it with SIGTERM (which SDL turns into a quit event) and
# prints the exit status. The program's own output goes to $2.
program=$1
log=$2
"$program" > "$log" 2>&1 &
pid=$!
wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --pid "$pid" --name '^Kelvo$' 2>/dev/null | head -n 1)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$wid" ]; then
  echo "name: $(xdotool getwindowname "$wid")"
  xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: /size: /p'
  # Let it run a few ticks.
  sleep 0.5
fi
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
echo "status: $?"
