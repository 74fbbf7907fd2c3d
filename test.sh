#!/usr/bin/env bash
# Builds and runs every test: unit tests, the whole show, demo_render and the
# end-to-end window test, first optimised, then again under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
jobs=$(nproc)
for config in Release Sanitize; do
    dir=build/$(echo "$config" | tr 'A-Z' 'a-z')
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$config" >/dev/null
    cmake --build "$dir" -j"$jobs"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done
