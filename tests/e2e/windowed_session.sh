#!/usr/bin/env bash
# Runs inside the virtual X server: start the show, find its window, look at
# it, end it with Escape.  windowed_session.sh DEMO_WINDOWED FOLDER
set -euo pipefail
demo=$1
cd "$2"
fail() { echo "FAIL: $*" >&2; cat err.txt >&2 || true; kill "$pid" 2>/dev/null || true; exit 1; }

"$demo" >out.txt 2>err.txt &
pid=$!
wid=""
for _ in $(seq 1 200); do
    wid=$(xdotool search --name '^Zantor - Norix 1999$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "no window titled 'Zantor - Norix 1999'"

sleep 3
import -window root shot.png
brightest=$(convert shot.png -colorspace gray -format '%[fx:maxima]' info:)
echo "brightest pixel of the screen after 3 s: $brightest"
[ "${ZANTOR_E2E_BLANK_OK:-0}" = 1 ] || awk -v b="$brightest" 'BEGIN { exit !(b > 0.2) }' ||
    fail "the window is still black after 3 s"
[ -n "${ZANTOR_E2E_SHOT:-}" ] && cp shot.png "$ZANTOR_E2E_SHOT"

xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers Escape
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the show"
set +e
wait "$pid"
code=$?
set -e
[ "$code" -eq 0 ] || fail "exit code $code"
[ ! -s out.txt ] || fail "standard output was not empty: $(cat out.txt)"

# SIGTERM ends the show the way Escape does.
"$demo" >out.txt 2>err.txt &
pid=$!
for _ in $(seq 1 200); do
    xdotool search --name '^Zantor - Norix 1999$' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 1
kill -TERM "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the show"
set +e
wait "$pid"
code=$?
set -e
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
[ ! -s out.txt ] || fail "standard output was not empty after SIGTERM: $(cat out.txt)"
