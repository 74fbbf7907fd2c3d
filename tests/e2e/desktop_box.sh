#!/usr/bin/env bash
# Runs inside the virtual X server: a show started as the desktop entry starts
# it (--desktop), with no module, shows its failure in a message box as well as
# printing it, and waits there; without --desktop it never opens one.
#   desktop_box.sh DEMO FOLDER
set -euo pipefail
demo=$1
cd "$2"
read -r -a launch <<<"${ZANTOR_LAUNCH:-}"
fail() { echo "FAIL (desktop box): $*" >&2; exit 1; }

"${launch[@]}" "$demo" --desktop >out.txt 2>err.txt &
pid=$!
box=""
for _ in $(seq 1 300); do
    # Read whole first: grep -q stops reading early, and a broken pipe would fail the check.
    tree=$(xwininfo -root -tree)
    box=$(grep -F '"Zantor - Norix 1999"' <<<"$tree" || true)
    [ -n "$box" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$box" ] || fail "no message box: $(cat out.txt err.txt)"
kill -0 "$pid" 2>/dev/null || fail "it did not wait for the box to be closed"
# Its quit requests wait for the show, which waits for the box: a hard stop.
kill -KILL "$pid"
wait "$pid" || true
printf '\nMIDAS error: zantor.xm: No such file or directory\n' | cmp -s - out.txt || fail "it printed: $(cat out.txt)"

# Without --desktop: the message alone, at once.
set +e
timeout 30 "${launch[@]}" "$demo" >out.txt 2>err.txt
code=$?
set -e
[ "$code" -eq 1 ] || fail "without --desktop: exit $code"
