#!/usr/bin/env bash
# Draws the interface pictures into assets/images/ (run from anywhere).
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -O2 -std=c++17 scripts/images/make_images.cpp -o "$tmp/make_images" \
  $(pkg-config --cflags --libs sdl2 SDL2_image)
"$tmp/make_images"
