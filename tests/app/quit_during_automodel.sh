#!/usr/bin/env bash
# Starts a program in folder $2 on "get-files-native-app automodel", waits
# until the first chain is assigned, closes it with SIGTERM (a quit event)
# and prints how long it took to end, in milliseconds, and its status. The
# program's own output goes to $3.
program=$1
dir=$2
log=$3
cd "$dir" || exit 1
"$program" get-files-native-app automodel > "$log" 2>&1 &
pid=$!
for _ in $(seq 1 1200); do
  grep -q "becomes\|remains unassigned" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
start=$(date +%s%N)
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 1500); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.02
done
end=$(date +%s%N)
kill -0 "$pid" 2>/dev/null && { echo "still running"; kill -KILL "$pid"; }
wait "$pid"
status=$?
echo "ms: $(( (end - start) / 1000000 ))"
echo "status: $status"
