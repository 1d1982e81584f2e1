#!/usr/bin/env bash
# Starts a program, waits for its window, prints the window's name and
# size, closes it with SIGTERM (which SDL turns into a quit event) and
# prints the exit status. The program's own output goes to $2.
program=$1
log=$2
"$program" > "$log" 2>&1 &
pid=$!
wid=""
for _ in $(seq 1 200); do
  # The window is final once the OpenGL context exists (SDL may make
  # and drop helper windows before that).
  if ! grep -q "OpenGL version" "$log" 2>/dev/null; then
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    continue
  fi
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Kelvo$' 2>/dev/null | head -n 1)
  if [ -n "$wid" ] && [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "Kelvo" ]; then
    break
  fi
  wid=""
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$wid" ]; then
  # Other programs' windows coming and going can upset a query: retry.
  for _ in 1 2 3 4 5; do
    name=$(xdotool getwindowname "$wid" 2>/dev/null) &&
      size=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p') &&
      [ -n "$size" ] && break
    sleep 0.1
  done
  echo "name: $name"
  echo "size: $size"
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
