#!/usr/bin/env bash
# The windowed show's processor use under Xvfb, where OpenGL is Mesa's
# llvmpipe (on the processor): the share of one core the whole process used
# over 20 s of the fire stage in its first window (960x720 on a 1280x1024
# screen), and the share its own main thread used.
#   bench/window_cpu.sh DEMO_WINDOWED
set -euo pipefail
program=$(realpath "$1")
if [ -z "${ZANTOR_BENCH_XVFB:-}" ]; then  # on a virtual X server of its own
    ZANTOR_BENCH_XVFB=1 exec bash "$(dirname "$0")/../scripts/with-xvfb.sh" bash "$0" "$program"
fi
display=$DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$(dirname "$program")/zantor.xm" "$work/"
cd "$work"
DISPLAY=$display "$program" --nosound &
pid=$!
sleep 3
ticks() { awk '{ print $14 + $15 }' "$1"; }
hz=$(getconf CLK_TCK)
process0=$(ticks /proc/$pid/stat)
main0=$(ticks /proc/$pid/task/$pid/stat)
sleep 20
process1=$(ticks /proc/$pid/stat)
main1=$(ticks /proc/$pid/task/$pid/stat)
size=$(DISPLAY=$display xdotool search --pid "$pid" 2>/dev/null | head -1 | xargs -r -I{} env DISPLAY=$display xdotool getwindowgeometry {} | sed -n 's/.*Geometry: //p')
kill $pid
wait $pid 2>/dev/null || true
echo "window $size: process $(( (process1 - process0) * 100 / (20 * hz) )) % of a core, main thread $(( (main1 - main0) * 100 / (20 * hz) )) %"
