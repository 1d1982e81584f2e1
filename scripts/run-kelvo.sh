#!/usr/bin/env bash
# Sets up and builds the programs, then runs kelvo with the given commands.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/app/kelvo ]; then
  MAC_NATIVE_APP=1 exec build/app/kelvo "$@"
fi
echo "Built the libraries; the programs are not built yet."
