#!/usr/bin/env bash
# Sets up and builds the two programs (no tests or benchmarks), then runs
# kelvo with the given commands.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelvo-ccache}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kelvo drovenel
MAC_NATIVE_APP=1 exec build/app/kelvo "$@"
