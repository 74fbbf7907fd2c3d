#!/usr/bin/env bash
# Runs inside the virtual X server: start the show, find its window, look at
# it, end it with Escape; then once more, ended by SIGTERM. With --fullscreen
# the window must cover the 1280x1024 screen, the 4:3 picture letterboxed.
#   windowed_session.sh DEMO FOLDER [--fullscreen]
set -euo pipefail
# shellcheck source=tests/e2e/show_window.sh
source "$(dirname "$(realpath "$0")")/show_window.sh"
demo=$1
cd "$2"
fullscreen=${3:-}
options=()
[ "$fullscreen" = --nosound ] && options=(--nosound)
# A launcher the sanitized build runs the programs under (see tests/CMakeLists.txt).
read -r -a launch <<<"${ZANTOR_LAUNCH:-}"
pid=""
fail() { echo "FAIL ($demo $fullscreen): $*" >&2; cat err.txt >&2 || true; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }

# Prints the id of the show's window once it exists.
wait_for_window() {
    show_window || fail "no window titled 'Zantor - Norix 1999'"
}

# The window system holds the window to 320x240 at least (read back from its size hints).
expect_minimum_size() {
    xprop -id "$(wait_for_window)" WM_NORMAL_HINTS | grep -q 'minimum size: 320 by 240' ||
        fail "$1: the window's minimum size is not 320x240: $(xprop -id "$(wait_for_window)" WM_NORMAL_HINTS)"
}

# The window carries the project's class (as its desktop entry names it) and its icon.
expect_identity() {
    local wid
    wid=$(wait_for_window)
    # Read whole first: grep -q stops reading early, and xprop's broken pipe would fail the test.
    local class icon
    class=$(xprop -id "$wid" WM_CLASS)
    icon=$(xprop -id "$wid" _NET_WM_ICON)
    grep -q '"zantor", "zantor"' <<<"$class" || fail "window class: $class"
    grep -q 'Icon (64 x 64)' <<<"$icon" || fail "no 64x64 window icon"
}

# Expects the show to end within 10 s, with exit code 0 and nothing on standard output.
expect_clean_exit() {
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "$1 did not end the show"
    local code=0
    wait "$pid" || code=$?
    [ "$code" -eq 0 ] || fail "exit code $code after $1"
    [ ! -s out.txt ] || fail "standard output was not empty after $1: $(cat out.txt)"
}

"${launch[@]}" "$demo" "${options[@]}" >out.txt 2>err.txt &
pid=$!
wait_for_window >/dev/null
sleep 3
# Looked up again: SDL may replace its first window when the renderer starts.
wid=$(wait_for_window)
import -window root shot.png
brightest=$(convert shot.png -colorspace gray -format '%[fx:maxima]' info:)
echo "brightest pixel of the screen after 3 s: $brightest"
awk -v b="$brightest" 'BEGIN { exit !(b > 0.2) }' || fail "the window is still black after 3 s"
if [ -n "${ZANTOR_E2E_SHOT:-}" ]; then cp shot.png "$ZANTOR_E2E_SHOT"; fi
if [ "$fullscreen" = --fullscreen ]; then
    xdotool getwindowgeometry "$wid" | grep -q 'Geometry: 1280x1024' ||
        fail "full screen window is $(xdotool getwindowgeometry "$wid" | grep Geometry)"
    # 1280x1024 holds a 1280x960 picture with 32 black rows above and below.
    band=$(convert shot.png -crop 1280x32+0+0 -colorspace gray -format '%[fx:maxima]' info:)
    awk -v b="$band" 'BEGIN { exit !(b == 0) }' || fail "no black band above the picture"
    # Alt+Enter: a window of the largest multiple of 320x240 in 90% of the screen.
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key --clearmodifiers alt+Return
    sleep 1
    xdotool getwindowgeometry "$(wait_for_window)" | grep -q 'Geometry: 960x720' ||
        fail "Alt+Enter from full screen gave $(xdotool getwindowgeometry "$(wait_for_window)" | grep Geometry)"
    expect_minimum_size "after leaving full screen"
fi
xdotool windowfocus --sync "$wid" 2>/dev/null || true
if [ "$fullscreen" != --fullscreen ]; then
    # Alt+Enter: the window takes the screen, and gives it back.
    geometry() { xdotool getwindowgeometry "$(wait_for_window)" | sed -n 's/.*Geometry: //p'; }
    before=$(geometry)
    expect_minimum_size "once open"
    expect_identity
    xdotool key --clearmodifiers alt+Return
    sleep 1
    [ "$(geometry)" = 1280x1024 ] || fail "Alt+Enter left the window at $(geometry), not the screen's 1280x1024"
    xdotool key --clearmodifiers alt+Return
    sleep 1
    [ "$(geometry)" = "$before" ] || fail "the second Alt+Enter left the window at $(geometry), not $before"
    expect_minimum_size "after full screen and back"
    # F12: the frame shown, 320x200 with its palette, beside the module.
    rm -f zantor-*.png
    xdotool key --clearmodifiers F12
    sleep 0.5
    [ "$(identify -format '%w %h %[type]' zantor-0001.png 2>/dev/null)" = "320 200 Palette" ] ||
        fail "F12 wrote no 320x200 indexed zantor-0001.png: $(ls)"
    grep -qx 'zantor: saved zantor-0001.png' err.txt || fail "F12 said nothing of the file saved"
    kill -0 "$pid" 2>/dev/null || fail "the show ended on a viewer's key"
    rm -f zantor-*.png
fi
xdotool key --clearmodifiers Escape
expect_clean_exit Escape

"${launch[@]}" "$demo" "${options[@]}" >out.txt 2>err.txt &
pid=$!
wait_for_window >/dev/null
sleep 1
kill -TERM "$pid"
expect_clean_exit SIGTERM
