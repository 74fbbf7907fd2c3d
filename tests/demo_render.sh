#!/usr/bin/env bash
# demo_render end to end: whole stages of every effect, their bytes against
# the golden table, the raw and PNG outputs, and its errors.
#   demo_render.sh DEMO_RENDER GOLDEN_TABLE
set -euo pipefail
# A build for the browser runs under Node.
case "$1" in
    *.js) render=(/usr/bin/node --no-experimental-fetch "$(realpath "$1")") ;;
    *) render=("$(realpath "$1")") ;;
esac
table=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Whole stages (clean under the sanitizer build); the last 100 frames of each
# and its palette are held to the golden digests byte for byte.
digest() { # FNV-1a 64 of the named files, concatenated
    /usr/bin/python3 - "$@" <<'PY'
import sys
h = 0xcbf29ce484222325
for name in sys.argv[1:]:
    for b in open(name, "rb").read():
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
print(f"{h:016x}")
PY
}
golden() { awk -v e="$1" -v k="$2" -v f="$3" '$1 == e && $2 == k && $3 == f { print $5 }' "$table"; }
for stage in "fire 1200" "3D1 2300" "3D2 1100" "Plasma 1400"; do
    set -- $stage
    last=$(($2 + 99))
    "${render[@]}" --effect "$1" --frames "$2-$last" --out "$work" || fail "$1 frames 0-$last"
    files=$(for f in $(seq "$2" "$last"); do printf '%s/%s-%05d.raw ' "$work" "$1" "$f"; done)
    # shellcheck disable=SC2086
    [ "$(digest $files)" = "$(golden "$1" frames "$2")" ] || fail "$1 frames $2-$last differ from the golden digest"
    [ "$(digest "$work/$1-palette.raw")" = "$(golden "$1" palette -)" ] || fail "$1 palette differs"
    rm -f "$work/$1"-*.raw "$work/$1-palette.raw"
done

# A range writes each frame; the PNG carries the same indices and the palette.
"${render[@]}" --effect Plasma --frames 3-5 --out "$work" --format png
"${render[@]}" --effect Plasma --frames 3-5 --out "$work"
ls "$work"/Plasma-0000[345].png >/dev/null || fail "PNG frames 3-5 missing"
[ ! -e "$work/Plasma-00002.png" ] || fail "frame 2 written"
/usr/bin/python3 - "$work" <<'PY' || fail "PNG and raw output disagree"
import struct, sys
from PIL import Image
work = sys.argv[1]
with Image.open(f"{work}/Plasma-00004.png") as png:
    assert png.mode == "P" and png.size == (320, 200)
    raw = open(f"{work}/Plasma-00004.raw", "rb").read()
    assert png.tobytes() == raw
    entries = struct.unpack("<256I", open(f"{work}/Plasma-palette.raw", "rb").read())
    pal = png.getpalette()
    assert all((pal[3 * i] << 16 | pal[3 * i + 1] << 8 | pal[3 * i + 2]) == entries[i] for i in range(256))
    assert entries[121] == 0x717175
PY

# The decoded credits sheet and texture as pictures.
"${render[@]}" --sheet --out "$work"
[ -s "$work/credits.png" ] && [ -s "$work/texture.png" ] || fail "--sheet wrote no pictures"

# Frames are files of their own: an existing one, or a link where one would
# go, is refused and left as it is; --force replaces the link, not what it names.
echo "someone's" >"$work/theirs"
mkdir "$work/linked"
ln -s "$work/theirs" "$work/linked/fire-00000.raw"
set +e
"${render[@]}" --effect fire --frames 0-0 --out "$work/linked" 2>"$work/err"
code=$?
set -e
[ "$code" -eq 1 ] && grep -qxF "demo_render: $work/linked/fire-00000.raw: exists (--force replaces it)" "$work/err" ||
    fail "a link at a frame's name: exit $code, $(cat "$work/err")"
[ "$(cat "$work/theirs")" = "someone's" ] || fail "written through a link"
"${render[@]}" --effect fire --frames 0-0 --out "$work/linked" --force || fail "--force over a link"
[ "$(cat "$work/theirs")" = "someone's" ] && [ ! -L "$work/linked/fire-00000.raw" ] &&
    [ "$(wc -c <"$work/linked/fire-00000.raw")" -eq 64000 ] || fail "--force did not replace the link alone"
# A frame that cannot be written whole (a file size limit, as a full disk
# would) is removed, and the message says why.
if [ "${render[0]}" != /usr/bin/node ]; then
    set +e
    (ulimit -f 20; trap '' XFSZ; exec "${render[@]}" --effect fire --frames 0-0 --out "$work/limited") 2>"$work/err"
    code=$?
    set -e
    [ "$code" -eq 1 ] && grep -qxF "demo_render: cannot write $work/limited/fire-00000.raw: File too large" "$work/err" ||
        fail "a frame past the size limit: exit $code, $(cat "$work/err")"
    [ ! -e "$work/limited/fire-00000.raw" ] || fail "a partial frame was left"
fi
# Errors: a bad argument exits 2, naming what is wrong, then the usage.
while IFS='|' read -r args reason; do
    set +e
    # shellcheck disable=SC2086
    "${render[@]}" $args >"$work/out" 2>"$work/err"
    code=$?
    set -e
    [ "$code" -eq 2 ] || fail "'$args' exited $code"
    [ ! -s "$work/out" ] || fail "'$args' wrote to standard output"
    head -n 1 "$work/err" | grep -qF "demo_render: $reason" || fail "'$args' printed: $(head -n 1 "$work/err")"
    grep -q '^usage: demo_render' "$work/err" || fail "'$args' printed no usage"
done <<EOF
|--out DIR is missing
--effect fire --out x|--frames is missing
--effect plasma --frames 0-1 --out $work/refused|--effect 'plasma': no such effect
--effect fire --frames 5-2 --out $work/refused|--frames '5-2': the first frame comes after the last
--effect fire --frames x --out $work/refused|--frames 'x': expected two frame numbers
--effect fire --frames 0-1 --out $work/refused --format jpg|--format 'jpg': raw or png
--effect fire --frames 0-99999 --out $work/refused|--frames 0-99999 would write 100000 files (6400 MB); at most 20000 frames
--effect fire --frames 0-1 --out $work/refused --bogus|unknown option '--bogus'
--effect fire --frames 0-1 --out|--out needs a value
EOF

# Installed under another name (a native build), it names itself so.
if [ "${#render[@]}" -eq 1 ]; then
    ln -s "${render[0]}" "$work/zantor-render"
    code=0
    "$work/zantor-render" --effect plasma --frames 0-1 --out "$work/refused" >/dev/null 2>"$work/err" || code=$?
    [ "$code" -eq 2 ] && head -n 1 "$work/err" | grep -qF "zantor-render: --effect 'plasma': no such effect" &&
        grep -q '^usage: zantor-render --effect' "$work/err" && grep -q '^       zantor-render --sheet' "$work/err" ||
        fail "installed as zantor-render it printed: $(cat "$work/err")"
fi
[ ! -e "$work/refused" ] || fail "a refused command line wrote $(ls "$work/refused")"

# --help and --version: standard output, exit 0.
"${render[@]}" --help >"$work/out" || fail "--help exited $?"
grep -q '^usage: demo_render' "$work/out" || fail "--help printed: $(cat "$work/out")"
"${render[@]}" --version | grep -q '^demo_render (Zantor ' || fail "--version"
code=0
"${render[@]}" --help >/dev/full || code=$?
[ "$code" -eq 1 ] || fail "--help into a full disk exited $code"
rm -f "$work/out"

# The output folder is made when missing; one that cannot be made exits 1 with the reason.
"${render[@]}" --effect fire --frames 2-2 --out "$work/new/folder" || fail "a missing folder was not made"
[ -s "$work/new/folder/fire-00002.raw" ] || fail "nothing written into the new folder"
touch "$work/file"
set +e
"${render[@]}" --effect fire --frames 0-0 --out "$work/file/sub" 2>"$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "an impossible folder exited $code"
grep -q "cannot create $work/file/sub: Not a directory" "$work/err" || fail "an impossible folder printed: $(cat "$work/err")"
echo "demo_render: passed"
