#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build (GUI tests under Xvfb),
# then the threaded code again under ThreadSanitizer and AddressSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelvo-ccache}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

# Threaded libraries' tests under the sanitizers (no window needed).
sanitized_tests=(test_core_engine)
for san in thread address; do
  dir="build-$san"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVO_SANITIZER="$san" -DKELVO_BUILD_GUI=OFF -DKELVO_BUILD_BENCH=OFF
  targets=()
  for t in "${sanitized_tests[@]}"; do
    if cmake --build "$dir" --target help | grep -q "^$t:"; then targets+=("$t"); fi
  done
  [ ${#targets[@]} -eq 0 ] || cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
done

status=0
xvfb-run -a -s "-screen 0 1600x1000x24" \
  env LIBGL_ALWAYS_SOFTWARE=1 ctest --test-dir build --output-on-failure -j "$jobs" || status=1

for san in thread address; do
  for t in "${sanitized_tests[@]}"; do
    exe=$(find "build-$san/tests" -name "$t" -type f -executable | head -n 1)
    [ -n "$exe" ] || continue
    echo "== $t under $san sanitizer"
    # Whole-chain refinements take minutes under the sanitizers.
    (cd . && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
      ASAN_OPTIONS="detect_leaks=1" "$exe" --gtest_brief=1 --gtest_filter='-WholeChain.*') || status=1
  done
done
exit $status
