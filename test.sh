#!/usr/bin/env bash
# Builds and runs every test: unit tests, the golden frames, the whole show,
# demo_render and the end-to-end window test.
#   ./test.sh            optimised, under AddressSanitizer and UndefinedBehaviorSanitizer,
#                        the Windows build under Wine and the browser build
#   ./test.sh release    optimised only
#   ./test.sh sanitize   sanitizers only
#   ./test.sh windows    the Windows cross build and its tests under Wine only
#   ./test.sh web        the browser build, under Node and in headless Chromium only
set -euo pipefail
cd "$(dirname "$0")"
windows=no
web=no
case "${1:-all}" in
    all) configs=(Release Sanitize); windows=yes; web=yes ;;
    release) configs=(Release) ;;
    sanitize) configs=(Sanitize) ;;
    windows) configs=(); windows=yes ;;
    web) configs=(); web=yes ;;
    *) echo "usage: ./test.sh [release|sanitize|windows|web]" >&2; exit 2 ;;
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
if [ "$web" = yes ]; then
    bash scripts/web.sh --test
fi
