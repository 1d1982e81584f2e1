#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   build           the full build; every test, the GUI ones under Xvfb
#   build-asan      every headless test under AddressSanitizer, UBSan and
#                   leak checks (no window library is built); with clang,
#                   the fuzzers too
#   build-tsan      every headless test under ThreadSanitizer
#   build-asan-gui  the GUI tests and both programs under AddressSanitizer
#   build-tsan-gui  the display tests under ThreadSanitizer
# then the fuzzers, when scripts/run-fuzzers.sh is there. Any failure fails
# the run. Uses every core it is given (taskset limits that).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# One compiler cache for every build and every clone on this machine: paths
# inside the clone are hashed relative to it, so a fresh clone hits too.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelvo-ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
mkdir -p "$CCACHE_DIR"

# Mesa's software renderer, dbus and glibc keep allocations of their own
# past exit, and Mesa's worker threads race on locks of their own; the files
# name system libraries only.
lsan_suppressions="$PWD/scripts/lsan-suppressions.txt"
tsan_suppressions="$PWD/scripts/tsan-suppressions.txt"
xvfb=(xvfb-run -a -s "-screen 0 1600x1000x24" env LIBGL_ALWAYS_SOFTWARE=1)

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$tsan_suppressions"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$lsan_suppressions:print_suppressions=0"

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

status=0
run() {
  local what=$1
  shift
  echo "== $what"
  local start=$SECONDS
  "$@" || { echo "== FAILED: $what"; status=1; }
  echo "== $what: $((SECONDS - start)) s"
}

timed_build() {
  local start=$SECONDS
  cmake --build "$@"
  echo "== build $1: $((SECONDS - start)) s"
}

# Line tables only and test sources compiled eight at a time: the same code,
# built in a third of the time.
configure build -DKELVO_DEBUG_INFO=-g1 -DKELVO_TEST_UNITY_ALWAYS=ON
timed_build build -j "$jobs"
run "all tests" "${xvfb[@]}" \
  ctest --test-dir build --output-on-failure -j "$jobs"

# With clang (and its libFuzzer runtime) this one tree also holds the
# fuzzers, linked to the same instrumented libraries as the tests.
asan_compiler=()
fuzz_dir=""
clang_cxx=$(command -v clang++-14 || command -v clang++ || true)
clang_cc=$(command -v clang-14 || command -v clang || true)
if [ -n "$clang_cxx" ] && [ -n "$clang_cc" ] && [ -f scripts/run-fuzzers.sh ]; then
  probe=$(mktemp -d)
  printf '%s\n' '#include <cstdint>' '#include <cstddef>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }' \
    > "$probe/probe.cpp"
  if "$clang_cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" \
       -o "$probe/probe" 2>/dev/null; then
    asan_compiler=(-DCMAKE_C_COMPILER="$clang_cc" -DCMAKE_CXX_COMPILER="$clang_cxx"
                   -DKELVO_BUILD_FUZZERS=ON)
    fuzz_dir=build-asan
  fi
  rm -rf "$probe"
fi
configure build-asan -DKELVO_SANITIZER=address -DKELVO_BUILD_GUI=OFF \
  -DKELVO_BUILD_BENCH=OFF "${asan_compiler[@]}"
timed_build build-asan -j "$jobs"
run "headless tests under AddressSanitizer and UBSan" \
  ctest --test-dir build-asan -L 'unit|slow' --output-on-failure -j "$jobs"

configure build-tsan -DKELVO_SANITIZER=thread -DKELVO_BUILD_GUI=OFF \
  -DKELVO_BUILD_BENCH=OFF
timed_build build-tsan -j "$jobs"
run "headless tests under ThreadSanitizer" \
  ctest --test-dir build-tsan -L 'unit|slow' --output-on-failure -j "$jobs"

# Only the GUI test programs and the programs they start. Mesa unloads its
# driver before the leak check, which leaves the driver's own leaks without
# a library name to suppress them by: preloading keeps it resident.
configure build-asan-gui -DKELVO_SANITIZER=address -DKELVO_BUILD_BENCH=OFF
timed_build build-asan-gui -j "$jobs" --target kelvo_gui_tests
gui_env=()
libs="/usr/lib/$(gcc -print-multiarch)"
mesa_driver="$libs/dri/swrast_dri.so"
if [ -f "$mesa_driver" ]; then
  # The window library also loads and unloads GL and the X extensions
  # itself: kept resident, their leaks keep their names too.
  preload="$mesa_driver"
  for lib in libGL.so.1 libGLX.so.0 libXext.so.6 libXcursor.so.1 libXi.so.6 \
             libXfixes.so.3 libXrandr.so.2 libXss.so.1; do
    if [ -f "$libs/$lib" ]; then
      preload="$preload:$libs/$lib"
    fi
  done
  gui_env=(LD_PRELOAD="$preload"
           ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0")
fi
# Each program runs its tests in one process: under the sanitizer, starting
# the window library once per test costs more than the tests.
gui_programs() {
  local failed=0 program
  while read -r program; do
    echo "-- $program"
    timeout 1800 "${xvfb[@]}" "${gui_env[@]}" "$program" < /dev/null || failed=1
  done < build-asan-gui/gui_test_programs.txt
  return $failed
}
run "GUI tests and programs under AddressSanitizer" gui_programs

# The molecular display's watch threads, serial refinement's workers, the
# file list's looks at files and the Kelvo space's search and inversion
# threads under ThreadSanitizer: only their test programs, with the window
# library built in; the display's geometry and watch-thread tests need no
# window.
configure build-tsan-gui -DKELVO_SANITIZER=thread -DKELVO_BUILD_BENCH=OFF
timed_build build-tsan-gui -j "$jobs" --target test_display test_display_headless test_e2e test_kspace
run "display tests under ThreadSanitizer" \
  "${xvfb[@]}" build-tsan-gui/tests/display/test_display
run "display geometry and watch thread under ThreadSanitizer" \
  build-tsan-gui/tests/display_headless/test_display_headless
run "serial refinement, the file list's looks and the axis explorer under ThreadSanitizer" \
  "${xvfb[@]}" build-tsan-gui/tests/e2e/test_e2e --gtest_filter='SerialRefiner.*:FileList.*:AxisExplorer.Leaving*'
run "Kelvo-space tests under ThreadSanitizer" \
  build-tsan-gui/tests/kspace/test_kspace
run "warp map view under ThreadSanitizer" \
  "${xvfb[@]}" build-tsan-gui/tests/e2e/test_e2e --gtest_filter='WarpMap.*'
run "entity metrics and the distance maker under ThreadSanitizer" \
  "${xvfb[@]}" build-tsan-gui/tests/e2e/test_e2e \
  --gtest_filter='EntityMetrics.*:DistanceMaker.*'
run "proton network view under ThreadSanitizer" \
  "${xvfb[@]}" build-tsan-gui/tests/e2e/test_e2e --gtest_filter='ProtonNetwork.*'
# The loop display, the whole paths road and the rules pass here too, but
# take minutes each: left out to keep the run within its time.
run "flip search and automatic routes under ThreadSanitizer" \
  "${xvfb[@]}" build-tsan-gui/tests/e2e/test_e2e \
  --gtest_filter='FixIssues.*:Paths.Automatic*'

if [ -f scripts/run-fuzzers.sh ]; then
  run "fuzzers" env FUZZ_BUILD_DIR="$fuzz_dir" bash scripts/run-fuzzers.sh
fi

ccache --show-stats || true
exit $status
