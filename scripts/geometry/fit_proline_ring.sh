#!/usr/bin/env bash
# Builds and runs the proline ring fit against the structures given, or the
# test structures by default. Needs the core library built in build/.
# A development tool: not run by the build or the tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$top/build" --target kelvo_core >/dev/null
out="$top/build/fit_proline_ring"
g++ -std=c++17 -O2 -I"$top" -I/usr/include/stb -I/usr/include/eigen3 "$top/scripts/geometry/fit_proline_ring.cpp" \
    "$top/build/core/libkelvo_core.a" -lz -pthread -o "$out"
if [ $# -eq 0 ]; then
  set -- "$top"/tests/data/*.pdb "$top"/tests/data/*.cif
fi
"$out" "$top/assets/geometry/proline.json" "$@"
