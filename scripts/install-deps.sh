#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing:
# compilers and build tools, the libraries, GoogleTest and Google Benchmark,
# Xvfb, xdotool and xclip (reads the clipboard back) for the GUI tests, Debian's python3 (the tests' reference
# CSV reader), clang with its sanitizer and libFuzzer
# runtimes for the fuzzers, llvm-symbolizer for sanitizer reports, and lld,
# which links faster.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache git
  gemmi-dev tao-pegtl-dev libstb-dev libeigen3-dev nlohmann-json3-dev libglm-dev
  libsdl2-dev libsdl2-image-dev libglew-dev libgl-dev libgl1-mesa-dri
  libcurl4-openssl-dev libfftw3-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev fonts-dejavu-core
  xvfb xauth xdotool xclip python3
  clang libclang-rt-14-dev llvm lld
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
