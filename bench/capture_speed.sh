#!/usr/bin/env bash
# How fast demo_capture writes each preset: the whole show (or a part) captured
# into a temporary folder, the program's own summary line for each.
#   bench/capture_speed.sh DEMO_CAPTURE ZANTOR_XM [OPTIONS...]
# With no OPTIONS: --preset upload at 1920x1080 and 3840x2160, and --preset
# archive; otherwise one capture with those options (say --from 0:40 --to 1:00).
set -euo pipefail
capture=$(realpath "$1")
module=$(realpath "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/zantor.xm"
cd "$work"
run() {
    echo "demo_capture $*"
    "$capture" "$@" --out "out.${out_extension}" 2>&1 | tr '\r' '\n' | tail -n 1
    rm -f "out.${out_extension}"
}
if [ $# -gt 0 ]; then
    out_extension=mp4
    case " $* " in *" --preset upload "*) ;; *) out_extension=mkv ;; esac
    run "$@"
    exit 0
fi
out_extension=mp4
run --preset upload
run --preset upload --size 3840x2160
out_extension=mkv
run --preset archive
