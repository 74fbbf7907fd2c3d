#!/usr/bin/env bash
# Installs what is missing, builds, and plays the show in a window.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target demo demo_windowed module_copy
cd build/release && exec ./demo_windowed
