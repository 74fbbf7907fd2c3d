#!/usr/bin/env bash
# Builds the module check's fuzz targets with clang's libFuzzer (AddressSanitizer
# and UndefinedBehaviorSanitizer on) and runs each for SECONDS (default 60) from
# the committed seed corpus. New inputs go to a temporary corpus; a crash fails
# the run and its input is kept in FOLDER/crashes for the corpus.
#   tests/fuzz/run.sh [SECONDS] [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
out=${2:-build/fuzz}
mkdir -p "$out/crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I.)
read -r -a openmpt <<<"$(pkg-config --cflags --libs libopenmpt)"
clang++ "${flags[@]}" -o "$out/module_check_fuzz" tests/fuzz/module_check_fuzz.cpp platform/sound/xm_check.cpp
clang++ "${flags[@]}" -o "$out/module_play_fuzz" tests/fuzz/module_play_fuzz.cpp platform/sound/module_player.cpp \
    platform/sound/xm_check.cpp platform/system/files.cpp platform/system/interrupt.cpp platform/console/timer.cpp \
    "${openmpt[@]}"
for target in module_check_fuzz module_play_fuzz; do
    mkdir "$work/$target"
    echo "fuzz: $target for $seconds s"
    "$out/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/crashes/$target-" -print_final_stats=1 "$work/$target" tests/fuzz/corpus \
        2>"$work/$target.log" || {
        tail -n 60 "$work/$target.log" >&2
        echo "fuzz: $target found a failure: $(ls "$out/crashes")" >&2
        exit 1
    }
    grep -E '^(stat::number_of_executed_units|#[0-9]+ +DONE)' "$work/$target.log" || true
    grep -E 'cov: [0-9]+' "$work/$target.log" | tail -n 1
done
