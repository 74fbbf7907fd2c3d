#!/usr/bin/env bash
# End-to-end on the Windows build: demo_windowed.exe under Wine on a virtual X
# server with SDL's silent audio driver; its window appears with the show's
# title and Escape ends it at once with exit code 0; then the player's keys
# (player_session.sh) on it.
#   wine_windowed.sh DEMO_WINDOWED_EXE ZANTOR_XM WINEPREFIX DEMO_RENDER_EXE
set -euo pipefail
demo=$(realpath "$1")
module=$(realpath "$2")
demoRender=$(realpath "$4")
export WINEPREFIX=$3 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" SDL_AUDIODRIVER=dummy
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/zantor.xm"
# A Wine server left from tests run without a display would serve this run too.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
fail() { echo "FAIL: $*" >&2; exit 1; }

# Without a display: what the user asked for reaches a redirected output, and
# a folder named zantor.xm is named for what it is. (Failures that end the
# program also show a box, which needs a display; here it cannot appear.)
mkdir "$work/folder" "$work/folder/zantor.xm"
(cd "$work/folder" && env -u DISPLAY "$wine" "$demo" --help >help.txt 2>&1) || fail "--help exited $?"
grep -q -- '--nosound' "$work/folder/help.txt" || fail "--help printed: $(cat "$work/folder/help.txt")"
set +e
(cd "$work/folder" && env -u DISPLAY timeout 60 "$wine" "$demo" >out.txt 2>err.txt)
code=$?
set -e
[ "$code" -eq 1 ] || fail "a folder named zantor.xm: exit $code"
tr -d '\r' <"$work/folder/out.txt" | grep -qx 'MIDAS error: zantor.xm: not a regular file (a directory)' ||
    fail "a folder named zantor.xm printed: $(cat "$work/folder/out.txt")"
# That Wine server has no display: the windowed run needs its own.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true

cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
cd "$1"
# Xvfb has no window manager, and Wine waits up to 2 s for one to withdraw a
# window it expects to be managed: here no window is.
"$2" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
"$2" "$3" >out.txt 2>err.txt &
pid=$!
source "$4"
wid=$(show_window) || { echo "FAIL: no window titled 'Zantor - Norix 1999': $(cat out.txt err.txt)" >&2; kill "$pid" 2>/dev/null; exit 1; }
sleep 2
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "FAIL: Escape did not end the show within 5 s" >&2; kill "$pid"; exit 1; }
code=0
wait "$pid" || code=$?
[ "$code" -eq 0 ] || { echo "FAIL: exit code $code: $(cat err.txt)" >&2; exit 1; }
echo "wine end-to-end: passed"
SESSION
here=$(dirname "$(realpath "$0")")
bash "$here/../../scripts/with-xvfb.sh" bash "$work/session.sh" "$work" "$wine" "$demo" "$here/show_window.sh"
(cd "$work" && "$wine" "$demoRender" --effect fire --frames 1-1 --format png --out reference >/dev/null)
# Each virtual X server its own Wine server.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
bash "$here/../../scripts/with-xvfb.sh" bash "$here/player_session.sh" "$work" "$work/reference/fire-00001.png" "$wine" "$demo"
