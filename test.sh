#!/usr/bin/env bash
# Builds and runs every test: unit tests, the golden frames, the whole show,
# demo_render and the end-to-end window test.
#   ./test.sh            optimised, under AddressSanitizer and UndefinedBehaviorSanitizer,
#                        and the Windows build under Wine
#   ./test.sh release    optimised only
#   ./test.sh sanitize   sanitizers only
#   ./test.sh windows    the Windows cross build and its tests under Wine only
set -euo pipefail
cd "$(dirname "$0")"
windows=no
case "${1:-all}" in
    all) configs=(Release Sanitize); windows=yes ;;
    release) configs=(Release) ;;
    sanitize) configs=(Sanitize) ;;
    windows) configs=(); windows=yes ;;
    *) echo "usage: ./test.sh [release|sanitize|windows]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh test
jobs=$(nproc)
for config in "${configs[@]}"; do
    dir=build/$(echo "$config" | tr 'A-Z' 'a-z')
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$config" -DZANTOR_TESTS=ON >/dev/null
    cmake --build "$dir" -j"$jobs"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done
if [ "$windows" = yes ]; then
    bash scripts/windows.sh --test
fi
