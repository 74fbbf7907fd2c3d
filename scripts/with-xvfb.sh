#!/usr/bin/env bash
# Runs a command with DISPLAY set to a virtual X server of its own (1280x1024,
# 24 bits), which ends with the command. The server takes a free display
# number itself and says which (-displayfd), so runs side by side never race
# for one. The command's exit status is the script's.
#   scripts/with-xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
if [ $# -eq 0 ]; then
    echo "usage: scripts/with-xvfb.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi
dir=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true; [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
number=""
read -r -t 60 number <"$dir/display" || true
if [ -z "$number" ]; then
    echo "scripts/with-xvfb.sh: the virtual X server did not start: $(cat "$dir/log")" >&2
    exit 1
fi
status=0
DISPLAY=:$number "$@" || status=$?
exit "$status"
