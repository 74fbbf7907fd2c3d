#!/usr/bin/env bash
# Builds and runs every test: unit tests, the golden frames, the whole show,
# demo_render and the end-to-end window test.
#   ./test.sh            optimised, under AddressSanitizer and UndefinedBehaviorSanitizer,
#                        the Windows build under Wine, the browser build and the packages
#   ./test.sh optimised  optimised only
#   ./test.sh sanitize   sanitizers only (with a minute of fuzzing for each fuzz target)
#   ./test.sh windows    the Windows cross build and its tests under Wine only
#   ./test.sh web        the browser build, under Node and in headless Chromium only
#   ./test.sh release    the packages of scripts/release.sh: their contents, the Debian
#                        package installed and removed, a second run's bytes
set -euo pipefail
cd "$(dirname "$0")"
windows=no
web=no
packages=no
case "${1:-all}" in
    all) configs=(Release Sanitize); windows=yes; web=yes; packages=yes ;;
    optimised) configs=(Release) ;;
    release) configs=(); packages=yes ;;
    sanitize) configs=(Sanitize) ;;
    windows) configs=(); windows=yes ;;
    web) configs=(); web=yes ;;
    *) echo "usage: ./test.sh [optimised|sanitize|windows|web|release]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh test
jobs=$(nproc)
for config in "${configs[@]}"; do
    dir=build/$(echo "$config" | tr 'A-Z' 'a-z')
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$config" -DZANTOR_TESTS=ON >/dev/null
    cmake --build "$dir" -j"$jobs"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
    if [ "$config" = Sanitize ]; then
        bash tests/fuzz/run.sh 60 build/fuzz
    fi
done
if [ "$windows" = yes ]; then
    bash scripts/windows.sh --test
fi
if [ "$web" = yes ]; then
    bash scripts/web.sh --test
fi
if [ "$packages" = yes ]; then
    bash tests/release/packages.sh
fi
