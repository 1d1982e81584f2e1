#!/usr/bin/env bash
# Starts a program, waits for its window, prints the window's name and
# size, closes it with SIGTERM (which SDL turns into a quit event) and
# prints the exit status. The program's own output goes to $2.
program=$1
log=$2
"$program" > "$log" 2>&1 &
pid=$!
name=""
size=""
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  # The window is final once the OpenGL context exists (SDL may make and
  # drop helper windows before that).
  if grep -q "OpenGL version" "$log" 2>/dev/null; then
    # Other programs' windows coming and going can upset a query: each
    # try searches afresh.
    wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Kelvo$' 2>/dev/null | head -n 1)
    if [ -n "$wid" ]; then
      name=$(xdotool getwindowname "$wid" 2>/dev/null)
      size=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p')
      [ "$name" = "Kelvo" ] && [ -n "$size" ] && break
    fi
  fi
  sleep 0.1
done
echo "name: $name"
echo "size: $size"
# Let it run a few ticks.
sleep 0.5
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
echo "status: $?"
