#!/usr/bin/env bash
# The packages scripts/release.sh makes: each archive holds exactly its files;
# lintian finds no error in the Debian package, whose dependencies this system
# has or can install, which starts the show from the home folder with the
# installed music, and has its manual page and a valid desktop entry; the Windows
# programs are stripped and carry an icon and a version; and a second run from
# other build folders writes the same bytes. The Debian package is never
# installed on the machine: its files are laid over /usr in a mount namespace
# of the test's own, and each of its dependencies met by a version apt offers.
#   tests/release/packages.sh        (from the clone's top folder, as root or with sudo)
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=scripts/debian-sources.sh
source scripts/debian-sources.sh
install_missing lintian desktop-file-utils man-db xvfb xauth xdotool unzip
version=$(project_version)
deb=zantor_${version}_amd64.deb
windows=zantor-$version-windows-x86_64.zip
web=zantor-$version-web.zip
source=zantor-$version.tar.gz

if [ ! -e .git ]; then
    echo "packages: skipped: a release is made from a git commit, and this folder is not a git checkout"
    exit 0
fi
bash scripts/release.sh
first=$(cat dist/SHA256SUMS)
(cd dist && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files"
release_whole() { # WHEN: dist/ holds exactly the first release, and no temporary folder is left
    [ "$(cat dist/SHA256SUMS)" = "$first" ] || fail "$1: dist/SHA256SUMS changed"
    (cd dist && sha256sum -c --quiet SHA256SUMS) || fail "$1: dist/ does not match its SHA256SUMS"
    [ "$(ls dist | LC_ALL=C sort)" = "$(printf '%s\n' "$deb" "$windows" "$web" "$source" SHA256SUMS | LC_ALL=C sort)" ] ||
        fail "$1: dist/ holds $(ls dist)"
    [ -z "$(find . -maxdepth 1 -name 'dist.*')" ] || fail "$1: left $(find . -maxdepth 1 -name 'dist.*')"
}
release_whole "after the release"

# ---- exactly the files listed ----
expect_list() { # WHAT, then the actual list on standard input against the arguments
    local what=$1
    shift
    diff <(LC_ALL=C sort) <(printf '%s\n' "$@" | LC_ALL=C sort) >/dev/null ||
        fail "$what holds other files than listed"
}
unzip -Z1 "dist/$windows" | expect_list "$windows" \
    "zantor-$version/demo.exe" "zantor-$version/demo_windowed.exe" "zantor-$version/zantor.xm" \
    "zantor-$version/README.txt" "zantor-$version/LICENSE.txt" "zantor-$version/THIRD-PARTY.txt" \
    "zantor-$version/Zantor without sound.cmd"
unzip -Z1 "dist/$web" | expect_list "$web" \
    "zantor-$version-web/index.html" "zantor-$version-web/zantor.js" "zantor-$version-web/zantor.wasm" \
    "zantor-$version-web/zantor.data" "zantor-$version-web/LICENSE.txt" "zantor-$version-web/THIRD-PARTY.txt" \
    "zantor-$version-web/zantor.js.gz" "zantor-$version-web/zantor.wasm.gz" "zantor-$version-web/zantor.data.gz"
for file in zantor.js zantor.wasm zantor.data; do # each precompressed copy is its file
    cmp -s <(unzip -p "dist/$web" "zantor-$version-web/$file.gz" | gzip -dc) \
        <(unzip -p "dist/$web" "zantor-$version-web/$file") || fail "$web: $file.gz is not $file gzipped"
done
tar tzf "dist/$source" | grep -v '/$' | expect_list "$source" $(git ls-files | sed "s|^|zantor-$version/|") \
    "zantor-$version/source-date-epoch"
dpkg-deb -c "dist/$deb" | awk '$1 !~ /^d/ { print $6 }' | expect_list "$deb" \
    ./usr/games/zantor ./usr/games/zantor-windowed ./usr/games/zantor-capture ./usr/games/zantor-render \
    ./usr/share/games/zantor/zantor.xm ./usr/share/applications/zantor.desktop \
    $(for size in 16 32 48 64 128 256; do echo "./usr/share/icons/hicolor/${size}x$size/apps/zantor.png"; done) \
    ./usr/share/man/man6/zantor.6.gz \
    ./usr/share/man/man6/zantor-windowed.6.gz ./usr/share/man/man6/zantor-capture.6.gz \
    ./usr/share/man/man6/zantor-render.6.gz ./usr/share/doc/zantor/copyright ./usr/share/doc/zantor/changelog.gz
readme=$(unzip -p "dist/$windows" "zantor-$version/README.txt")
grep -q $'\r$' <<<"$readme" || fail "README.txt has no CRLF line ends"

# ---- the Windows programs: stripped, with an icon and a version ----
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "dist/$windows" -d "$work"
for exe in demo.exe demo_windowed.exe; do
    file=$work/zantor-$version/$exe
    sections=$(x86_64-w64-mingw32-objdump -h "$file")
    ! grep -q '\.debug' <<<"$sections" || fail "$exe is not stripped"
    resources=$(x86_64-w64-mingw32-windres -i "$file" -O rc 2>/dev/null)
    grep -q 'ICON' <<<"$resources" || fail "$exe has no icon"
    grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" || fail "$exe has no version $version"
done

# ---- the Windows programs: ASLR and DEP in their PE headers ----
for exe in demo.exe demo_windowed.exe; do
    characteristics=$(x86_64-w64-mingw32-objdump -p "$work/zantor-$version/$exe" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')
    for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        grep -q "$flag" <<<"$characteristics" || fail "$exe is built without $flag"
    done
done

# ---- the Debian package, in a private root: nothing of the machine's own changes ----
lintian_says=$(lintian -I "dist/$deb" 2>&1 || true)
! grep -q '^E:' <<<"$lintian_says" || fail "lintian reports errors: $lintian_says"
! grep -q 'hardening' <<<"$lintian_says" || fail "lintian finds the programs unhardened: $lintian_says"
# Each dependency met by a version apt offers (one alternative of each clause,
# its candidate satisfying the relation), asking nothing of the package
# database; whatever zantor the machine has (or has not) stays exactly as it is.
IFS=',' read -ra clauses <<<"$(dpkg-deb -f "dist/$deb" Depends)"
for clause in "${clauses[@]}"; do
    met=no
    IFS='|' read -ra alternatives <<<"$clause"
    for alternative in "${alternatives[@]}"; do
        read -r name relation wanted <<<"$(tr -d '()' <<<"$alternative")"
        candidate=$(apt-cache policy "$name" | sed -n 's/^ *Candidate: //p')
        [ -n "$candidate" ] && [ "$candidate" != "(none)" ] || continue
        if [ -z "$relation" ] || dpkg --compare-versions "$candidate" "$relation" "$wanted"; then
            met=yes
            break
        fi
    done
    [ "$met" = yes ] || fail "the package's dependency '$clause' cannot be met"
done
installed_before=$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}' zantor 2>/dev/null || true)
dpkg-deb -x "dist/$deb" "$work/root"
# The package's files laid over /usr in a mount namespace of the test's own,
# where the installed programs find them as they would after an install.
cat >"$work/installed.sh" <<'INSTALLED'
set -euo pipefail
root=$1 work=$2 version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
mount -t overlay overlay -o lowerdir="$root/usr/games:/usr/games" /usr/games
mount -t overlay overlay -o lowerdir="$root/usr/share:/usr/share" /usr/share
# Debian puts /usr/games on a user's PATH (/etc/profile), not always on root's.
export PATH=$PATH:/usr/games
# Each output read whole before it is searched: grep -q leaving early would end the
# writer with SIGPIPE, which pipefail takes for a failure.
said=$(zantor --version) || fail "zantor --version exited with $?"
[ "$said" = "Zantor $version (Linux x86_64) - Norix 1999, re-created" ] || fail "zantor --version printed $said"
for page in zantor zantor-windowed zantor-capture zantor-render; do
    man -w "$page" >/dev/null || fail "no manual page for $page"
done
grep -q 'about 1.8 GB' <<<"$(man zantor-capture 2>/dev/null)" || fail "zantor-capture(6) does not give the default output's size"
grep -q -- '--sheet' <<<"$(man zantor-render 2>/dev/null)" || fail "zantor-render(6) does not give its options"
# The installed programs name themselves as installed, and say where the music is looked for.
grep -qF "looked for in the current folder, then /usr/share/games/zantor." <<<"$(zantor --help)" ||
    fail "zantor --help: $(zantor --help)"
said=$(zantor-capture --codec bogus 2>&1 || true)
[ "$(head -n 1 <<<"$said")" = "zantor-capture: --codec 'bogus': lossless or h264" ] ||
    fail "zantor-capture does not name itself: $said"
said=$(zantor-render --effect plasma --frames 0-1 --out "$work/refused" 2>&1 || true)
grep -q "^zantor-render: --effect 'plasma': no such effect" <<<"$said" || fail "zantor-render does not name itself: $said"
desktop-file-validate /usr/share/applications/zantor.desktop || fail "the desktop entry is not valid"
# The show from a folder without the music: the installed copy plays.
mkdir -p "$work/home"
bash scripts/with-xvfb.sh bash "$work/show.sh" "$work"
INSTALLED
cat >"$work/show.sh" <<'SHOW'
set -euo pipefail
work=$1 home=$1/home
fail() { echo "FAIL: $*" >&2; exit 1; }
(cd "$home" && HOME=$home SDL_AUDIODRIVER=dummy zantor-windowed --nosound >"$work/out" 2>&1) &
show=$!
window=""
for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Zantor - Norix 1999$' 2>/dev/null | tail -n 1 || true)
    [ -n "$window" ] && break
    kill -0 $show 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || fail "zantor-windowed opened no window from the home folder: $(cat "$work/out")"
sleep 2
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers Escape
code=0
wait $show || code=$?
[ "$code" -eq 0 ] || fail "zantor-windowed ended with $code: $(cat "$work/out")"
SHOW
$sudo unshare --mount --propagation private bash "$work/installed.sh" "$work/root" "$work" "$version"
[ "$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}' zantor 2>/dev/null || true)" = "$installed_before" ] ||
    fail "the machine's own zantor package changed"
[ -n "$installed_before" ] || ! command -v zantor >/dev/null || fail "a zantor was left on this machine"

# ---- a release interrupted (as Ctrl+C does, the whole process group) leaves the last one whole ----
again=$(mktemp -d "$PWD/build/again-XXXX")
ZANTOR_BUILD_ROOT=$again setsid bash scripts/release.sh >/dev/null 2>&1 &
release=$!
sleep 8
kill -INT -- -$release
wait $release && fail "the interrupted release succeeded"
release_whole "after an interrupted release"

# ---- the source archive is a project of its own: its date, its tests ----
mkdir "$work/source"
tar xzf "dist/$source" -C "$work/source"
unpacked=$work/source/zantor-$version
[ "$(cd "$unpacked" && bash -c 'source scripts/debian-sources.sh; echo "$SOURCE_DATE_EPOCH"')" = \
  "$(git log -1 --format=%ct)" ] || fail "the source archive does not carry the commit's date"
(cd "$unpacked" && ./test.sh --help >/dev/null) || fail "./test.sh --help failed in the source archive"
(cd "$unpacked" && ./test.sh optimised release) >"$work/source.log" 2>&1 ||
    fail "./test.sh failed in the source archive: $(tail -20 "$work/source.log")"
grep -q "packages: skipped: " "$work/source.log" || fail "the source archive's package test did not say why it skipped"

# ---- the same bytes from other build folders ----
ZANTOR_BUILD_ROOT=$again bash scripts/release.sh >/dev/null
second=$(cat dist/SHA256SUMS)
rm -rf "$again"
[ "$first" = "$second" ] || fail "a second run wrote other bytes:
$first
---
$second"
echo "packages: passed"
