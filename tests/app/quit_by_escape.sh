#!/usr/bin/env bash
# Starts a program, waits for its window, presses Escape twice (the quit
# question opens and closes), then Escape again and clicks "Yes" at
# (1120,650); prints whether the question was still open after the clicks
# and the exit status. The program's own output goes to $2.
program=$1
log=$2
"$program" > "$log" 2>&1 &
pid=$!
wid=""
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  if grep -q "OpenGL version" "$log" 2>/dev/null; then
    wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Kelvo$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
  fi
  sleep 0.1
done
sleep 0.5
xdotool mousemove --window "$wid" 10 10
xdotool key --window "$wid" Escape
sleep 0.3
xdotool key --window "$wid" Escape
sleep 0.3
kill -0 "$pid" 2>/dev/null && echo "alive after two escapes"
xdotool key --window "$wid" Escape
sleep 0.3
xdotool mousemove --window "$wid" 1120 650 click 1
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && { echo "still running"; kill -KILL "$pid"; }
wait "$pid"
echo "status: $?"
