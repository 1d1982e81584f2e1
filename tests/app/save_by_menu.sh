#!/usr/bin/env bash
# Starts a program with the given arguments, waits for its window and for
# the line $3 in its output, clicks "Menu" at (1420,100) and then its
# first option, "Save", at (1405,140); waits for kelvo.json in the working
# folder, closes the window with SIGTERM and prints the exit status. The
# program's own output goes to $2.
program=$1
log=$2
ready=$3
shift 3
# Line-buffered, so the ready line is seen as soon as it is printed.
stdbuf -oL "$program" "$@" > "$log" 2>&1 &
pid=$!
wid=""
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  if grep -q "OpenGL version" "$log" 2>/dev/null && grep -q "$ready" "$log" 2>/dev/null; then
    wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Kelvo$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
  fi
  sleep 0.1
done
sleep 0.5
xdotool mousemove --window "$wid" 1420 100 click 1
sleep 0.5
xdotool mousemove --window "$wid" 1405 140 click 1
for _ in $(seq 1 100); do
  [ -s kelvo.json ] && break
  sleep 0.1
done
[ -s kelvo.json ] && echo "saved"
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
echo "status: $?"
