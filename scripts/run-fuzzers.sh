#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the file readers and the state file (fuzz/) with clang,
# AddressSanitizer and UBSan, and runs each for a short time on its seed
# corpus. Fails when a harness finds a crash, a leak, a hang or undefined
# behaviour; the input that did it is left in build-fuzz/artifacts/.
# Skips with a message when clang (with libFuzzer) is not installed.
#
#   scripts/run-fuzzers.sh [harness...]     default: all of them
#   FUZZ_SECONDS   seconds per harness (default 30)
#   FUZZ_JOBS      build jobs, and harnesses run side by side (default:
#                  the number of cores)
#   FUZZ_BUILD_DIR a clang AddressSanitizer tree configured with
#                  KELVO_BUILD_FUZZERS=ON (the tests' tree): the harnesses
#                  are built and run there instead of in build-fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

harnesses=(pdb mmcif dictionary mtz ring state)
[ $# -eq 0 ] || harnesses=("$@")
cxx=$(command -v clang++-14 || command -v clang++ || true)
cc=$(command -v clang-14 || command -v clang || true)
if [ -z "$cxx" ] || [ -z "$cc" ]; then
  echo "run-fuzzers: clang is not installed; the fuzzers are skipped"
  exit 0
fi

seconds="${FUZZ_SECONDS:-30}"
jobs="${FUZZ_JOBS:-$(nproc)}"
dir="${FUZZ_BUILD_DIR:-build-fuzz}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelvo-ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstdint>' '#include <cstddef>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }' \
  > "$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "run-fuzzers: $cxx cannot build libFuzzer programs (libclang-rt missing?); the fuzzers are skipped"
  exit 0
fi

if [ -z "${FUZZ_BUILD_DIR:-}" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DKELVO_SANITIZER=address -DKELVO_BUILD_FUZZERS=ON \
    -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_BENCH=OFF -DKELVO_BUILD_GUI=OFF
elif ! grep -q '^KELVO_BUILD_FUZZERS:BOOL=ON' "$dir/CMakeCache.txt" 2>/dev/null; then
  echo "run-fuzzers: $dir is not a tree configured with KELVO_BUILD_FUZZERS=ON"
  exit 1
fi
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
mkdir -p "$dir/artifacts"
# Each harness is one process on one core for the same seconds; they run
# side by side, each into its own log, printed whole when it ends.
fuzz_one() {
  local h=$1
  # New inputs go to a scratch corpus; the committed seeds are only read.
  local work="$dir/corpus/$h"
  mkdir -p "$work"
  "$dir/fuzz/fuzz_$h" "$work" "fuzz/corpus/$h" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$h-" > "$dir/logs/$h.log" 2>&1
}
mkdir -p "$dir/logs"
declare -A pids=()
status=0
report() {
  local h=$1 pid=${pids[$1]}
  local rc=0
  wait "$pid" || rc=$?
  echo "== fuzz_$h for ${seconds}s"
  cat "$dir/logs/$h.log"
  if [ $rc -ne 0 ]; then
    echo "fuzz_$h FAILED; see $dir/artifacts/"
    status=1
  fi
}
running=()
for h in "${harnesses[@]}"; do
  if [ ${#running[@]} -ge "$jobs" ]; then
    report "${running[0]}"
    running=("${running[@]:1}")
  fi
  fuzz_one "$h" &
  pids[$h]=$!
  running+=("$h")
done
for h in "${running[@]}"; do
  report "$h"
done
exit $status
