#!/usr/bin/env bash
# The windowed show's processor use under Xvfb, where OpenGL is Mesa's
# llvmpipe (on the processor): the share of one core the whole process used
# over 20 s of the fire stage in its first window (960x720 on a 1280x1024
# screen), and the share its own main thread used.
#   bench/window_cpu.sh DEMO_WINDOWED
set -euo pipefail
program=$(realpath "$1")
display=:$((RANDOM % 400 + 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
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
