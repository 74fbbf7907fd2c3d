#!/usr/bin/env bash
# Installs what is missing, builds, and plays the show in a window.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh play
cmake -S . -B build/play -DCMAKE_BUILD_TYPE=Release -DZANTOR_TESTS=OFF >/dev/null
cmake --build build/play -j"$(nproc)" --target demo demo_windowed module_copy
cd build/play && exec ./demo_windowed "$@"
