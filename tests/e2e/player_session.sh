#!/usr/bin/env bash
# Runs inside the virtual X server: the player's keys on the real program.
# Paused, Home shows the show's first frame, `.` steps to the next and F12
# saves it: the saved frame must be the fire's frame 1 exactly (REFERENCE,
# written by demo_render); Escape then ends the paused show with exit code 0.
#   player_session.sh FOLDER REFERENCE_PNG COMMAND...
set -euo pipefail
# shellcheck source=tests/e2e/show_window.sh
source "$(dirname "$(realpath "$0")")/show_window.sh"
cd "$1"
reference=$2
shift 2
pid=""
fail() { echo "FAIL (player keys): $*" >&2; cat player-err.txt >&2 || true; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }
rm -f zantor-0001.png
"$@" --window --nosound --start 40 >player-out.txt 2>player-err.txt &
pid=$!
wid=$(show_window) || fail "no window titled 'Zantor - Norix 1999'"
sleep 1.5
xdotool windowfocus --sync "$wid" 2>/dev/null || true
for key in space Home period F12; do
    xdotool key --clearmodifiers "$key"
    sleep 0.3
done
for _ in $(seq 1 50); do [ -s zantor-0001.png ] && break; sleep 0.1; done
[ -s zantor-0001.png ] || fail "F12 while paused saved no zantor-0001.png"
cmp -s zantor-0001.png "$reference" || fail "paused at the start and stepped once, the frame saved is not the fire's frame 1"
kill -0 "$pid" 2>/dev/null || fail "the show ended while paused"
xdotool key --clearmodifiers Escape
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the paused show"
code=0
wait "$pid" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
echo "player keys: passed"
