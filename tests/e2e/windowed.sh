#!/usr/bin/env bash
# End-to-end: the real programs under a virtual X server, with SDL's silent
# audio driver.  windowed.sh DEMO_WINDOWED DEMO ZANTOR_XM DEMO_RENDER
set -euo pipefail
demo=$(realpath "$1")
fullscreenDemo=$(realpath "$2")
module=$(realpath "$3")
demoRender=$(realpath "$4")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy

fail() { echo "FAIL: $*" >&2; exit 1; }
read -r -a launch <<<"${ZANTOR_LAUNCH:-}"

# A missing module: the message, exit code 1, no window needed.
mkdir "$work/empty"
set +e
(cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY "${launch[@]}" "$demo" >"$work/missing.out" 2>"$work/missing.err")
code=$?
set -e
[ "$code" -eq 1 ] || fail "missing module exited with $code"
printf '\nMIDAS error: zantor.xm: No such file or directory\n' | cmp -s - "$work/missing.out" ||
    fail "missing module printed: $(cat "$work/missing.out")"

# Standard output a pipe no one reads: an ordinary write error, still exit 1.
/usr/bin/python3 - "$work/empty" "$demo" "${launch[@]}" <<'PY' || fail "a closed standard output"
import os, subprocess, sys
folder, demo, launch = sys.argv[1], sys.argv[2], sys.argv[3:]
read, write = os.pipe()
os.close(read)
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
code = subprocess.run(launch + [demo], cwd=folder, stdout=write, stderr=subprocess.DEVNULL, env=env).returncode
sys.exit(0 if code == 1 else f"exit {code}")
PY

# No display at all: the console error on standard error, the music stopped, exit 1.
mkdir "$work/nodisplay"
cp "$module" "$work/nodisplay/zantor.xm"
set +e
(cd "$work/nodisplay" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR timeout 60 "${launch[@]}" "$demo" >"$work/nodisplay.out" 2>"$work/nodisplay.err")
code=$?
set -e
[ "$code" -eq 1 ] || fail "no display exited with $code: $(cat "$work/nodisplay.err")"
# Ours alone: no library's own complaint before it.
[ "$(cat "$work/nodisplay.err")" = "zantor: cannot open the display: no display available" ] ||
    fail "no display reported: $(cat "$work/nodisplay.err")"
[ ! -s "$work/nodisplay.out" ] || fail "no display printed to standard output"

# The command line: usage on request, refused options, the version.
"$demo" --help >"$work/help.out" || fail "--help exited $?"
grep -q -- '--nosound' "$work/help.out" || fail "--help printed: $(cat "$work/help.out")"
set +e
"$demo" --bogus >"$work/bogus.out" 2>"$work/bogus.err"
code=$?
set -e
[ "$code" -eq 2 ] && [ ! -s "$work/bogus.out" ] && grep -q "unknown option '--bogus'" "$work/bogus.err" ||
    fail "--bogus exited $code: $(cat "$work/bogus.err")"
"$demo" --version | grep -q '^Zantor' || fail "--version"
code=0
"$demo" --help >/dev/full || code=$?
[ "$code" -eq 1 ] || fail "--help into a full disk exited $code"

# No sound device: the sound library's message and a hint, no audio back end's
# own diagnostics, exit 1; with --nosound the show plays (checked below).
set +e
(cd "$work/nodisplay" && SDL_AUDIODRIVER=alsa "${launch[@]}" "$demo" >"$work/nosound.out" 2>"$work/nosound.err")
code=$?
set -e
[ "$code" -eq 1 ] || fail "no sound device exited with $code"
grep -q -- '^MIDAS error: .*(--nosound plays the show without sound)$' "$work/nosound.out" ||
    fail "no sound device printed: $(cat "$work/nosound.out")"
[ ! -s "$work/nosound.err" ] || fail "audio diagnostics reached the terminal: $(cat "$work/nosound.err")"

# The show in a window, ended with Escape.
mkdir "$work/show"
cp "$module" "$work/show/zantor.xm"
xvfb=$here/../../scripts/with-xvfb.sh
session() { bash "$xvfb" bash "$here/windowed_session.sh" "$@"; }
session "$demo" "$work/show"
session "$fullscreenDemo" "$work/show" --fullscreen
SDL_AUDIODRIVER=alsa session "$demo" "$work/show" --nosound
bash "$xvfb" bash "$here/desktop_box.sh" "$demo" "$work/empty"
"${launch[@]}" "$demoRender" --effect fire --frames 1-1 --format png --out "$work/reference" >/dev/null
bash "$xvfb" bash "$here/player_session.sh" "$work/show" "$work/reference/fire-00001.png" "${launch[@]}" "$demo"
echo "end-to-end: passed"
