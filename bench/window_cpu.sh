#!/usr/bin/env bash
# The windowed show's processor use under Xvfb, where OpenGL is Mesa's
# llvmpipe (on the processor): the share of one core the whole process used
# over 20 s of the fire stage in its first window (960x720 on a 1280x1024
# screen), and the share its own main thread used. With --paused, the same
# over 20 s of the show paused (Space pressed 3 s in).
#   bench/window_cpu.sh DEMO_WINDOWED [--paused]
set -euo pipefail
program=$(realpath "$1")
paused=${2:-}
case "$paused" in ""|--paused) ;; *) echo "usage: bench/window_cpu.sh DEMO_WINDOWED [--paused]" >&2; exit 2 ;; esac
if [ -z "${ZANTOR_BENCH_XVFB:-}" ]; then  # on a virtual X server of its own
    ZANTOR_BENCH_XVFB=1 exec bash "$(dirname "$0")/../scripts/with-xvfb.sh" bash "$0" "$program" $paused
fi
display=$DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$(dirname "$program")/zantor.xm" "$work/"
cd "$work"
DISPLAY=$display "$program" --nosound &
pid=$!
sleep 3
if [ -n "$paused" ]; then
    wid=$(DISPLAY=$display xdotool search --pid "$pid" 2>/dev/null | head -1)
    DISPLAY=$display xdotool windowfocus --sync "$wid" key space
    sleep 1
fi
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
share() { awk -v t="$1" -v hz="$hz" 'BEGIN { printf "%.1f", t * 100 / (20 * hz) }'; }
echo "window $size${paused:+, paused}: process $(share $((process1 - process0))) % of a core, main thread $(share $((main1 - main0))) %"
