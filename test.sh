#!/usr/bin/env bash
# Builds and runs every test: unit tests, the golden frames, the whole show,
# demo_render and the end-to-end window test. Warnings are errors here.
#   ./test.sh [CONFIGURATION...]   none: all of them, in this order
#     optimised   the optimised build
#     sanitize    under AddressSanitizer and UndefinedBehaviorSanitizer (with a
#                 minute of fuzzing for each fuzz target)
#     windows     the Windows cross build and its tests under Wine
#     web         the browser build, under Node and in headless Chromium
#     release     the packages of scripts/release.sh: their contents, the Debian
#                 package in a private root, a second run's bytes
set -euo pipefail
cd "$(dirname "$0")"
usage() { sed -n 's/^#   //p' "$0"; }
all=(optimised sanitize windows web release)
[ $# -gt 0 ] || set -- "${all[@]}"
for config in "$@"; do
    case "$config" in
        -h|--help) usage; exit 0 ;;
        optimised|sanitize|windows|web|release) ;;
        *) echo "./test.sh: unknown configuration '$config'" >&2; usage >&2; exit 2 ;;
    esac
done
bash scripts/install-deps.sh test
export ZANTOR_WERROR=ON
jobs=$(nproc)
for config in "$@"; do
    case "$config" in
    optimised|sanitize)
        type=Release
        [ "$config" = sanitize ] && type=Sanitize
        dir=build/$(echo "$type" | tr 'A-Z' 'a-z')
        cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DZANTOR_TESTS=ON -DZANTOR_WERROR=ON >/dev/null
        cmake --build "$dir" -j"$jobs"
        ctest --test-dir "$dir" --output-on-failure -j"$jobs"
        if [ "$config" = sanitize ]; then
            bash tests/fuzz/run.sh 60 build/fuzz
        fi
        ;;
    windows) bash scripts/windows.sh --test ;;
    web) bash scripts/web.sh --test ;;
    release) bash tests/release/packages.sh ;;
    esac
done
