#!/usr/bin/env bash
# Makes every package of one commit in dist/, reproducibly (the same bytes
# when run twice on a commit: times from the commit, sorted archives, no
# build paths in the programs):
#   zantor_<version>_amd64.deb              the Linux programs, installed the Debian way for games
#   zantor-<version>-windows-x86_64.zip     the Windows programs (scripts/windows.sh)
#   zantor-<version>-web.zip                the browser site (scripts/web.sh)
#   zantor-<version>.tar.gz                 the source of the commit (git archive), with its date
#   SHA256SUMS                              of the four
# A tree with uncommitted changes is refused (they would be in the programs but
# not in the source). The new dist/ is written whole beside the old one and
# replaces it only at the end: a failure or an interruption leaves the
# previous release as it was.
#   scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# shellcheck source=scripts/debian-sources.sh
source scripts/debian-sources.sh
bash scripts/install-deps.sh play
install_missing libavformat-dev libavcodec-dev libavutil-dev libswscale-dev dpkg-dev binutils gzip git zip
version=$(project_version)

if [ ! -e .git ]; then
    echo "scripts/release.sh: not a git checkout; a release is made from a commit" >&2
    exit 1
fi
changes=$(git status --porcelain --untracked-files=no)
if [ -n "$changes" ]; then
    echo "scripts/release.sh: uncommitted changes, which the source archive would not hold; commit or stash them:" >&2
    echo "$changes" >&2
    exit 1
fi

new=$(mktemp -d "$PWD/dist.new-XXXX")
chmod 755 "$new"
old=""
shlibs=""
finish() {
    rm -rf "$new" ${shlibs:+"$shlibs"}
    # Interrupted between the two renames at the end: the old release goes back.
    if [ -n "$old" ] && [ -e "$old" ]; then
        if [ -e dist ]; then rm -rf "$old"; else mv "$old" dist; fi
    fi
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export ZANTOR_DIST=$new

# ---- the Linux package ----
build=${ZANTOR_BUILD_ROOT:-build}/package
data=/usr/share/games/zantor
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DZANTOR_TESTS=OFF -DZANTOR_DATA_DIR=$data >/dev/null
cmake --build $build -j"$jobs" --target demo demo_windowed demo_capture demo_render
stage=$(realpath -m "$build/deb")
rm -rf "$stage"
install -d "$stage/DEBIAN" "$stage/usr/games" "$stage$data" "$stage/usr/share/applications" \
    "$stage/usr/share/man/man6" "$stage/usr/share/doc/zantor"
# No program called "demo" on a user's PATH: the games' own names.
for pair in demo:zantor demo_windowed:zantor-windowed demo_capture:zantor-capture demo_render:zantor-render; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note -o "$stage/usr/games/${pair#*:}" \
        "$build/${pair%%:*}"
done
install -m 644 assets/zantor.xm "$stage$data/"
install -m 644 scripts/package/zantor.desktop "$stage/usr/share/applications/"
# Only pictures: no scalable icon is claimed, since the artwork is pixels.
for size in 16 32 48 64 128 256; do
    install -D -m 644 "assets/icon/zantor-$size.png" "$stage/usr/share/icons/hicolor/${size}x$size/apps/zantor.png"
done
date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
for page in zantor zantor-capture zantor-render; do
    sed "s/@VERSION@/$version/; s/@DATE@/$date/; s|@DATADIR@|$data|" "scripts/package/$page.6.in" |
        gzip -9n >"$stage/usr/share/man/man6/$page.6.gz"
done
# The windowed show has the full-screen show's options: its page.
echo ".so man6/zantor.6" | gzip -9n >"$stage/usr/share/man/man6/zantor-windowed.6.gz"
{
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: zantor"
    echo
    echo "Files: *"
    echo "Copyright: 2026 The Zantor project"
    echo "License: Expat"
    sed 's/^$/./; s/^/ /' LICENSE
    echo
    echo "Comment: the libraries the programs use, with their licences, follow."
    bash scripts/third-party.sh linux /dev/stdout | sed 's/^$/./; s/^/ /'
} >"$stage/usr/share/doc/zantor/copyright"
{
    echo "zantor ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version; see CHANGELOG.md in the source."
    echo
    echo " -- The Zantor project <zantor@example.org>  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$stage/usr/share/doc/zantor/changelog.gz"

# The libraries the programs need, as dpkg-shlibdeps finds them.
shlibs=$(mktemp -d)
mkdir -p "$shlibs/debian"
printf 'Source: zantor\n\nPackage: zantor\nArchitecture: any\n' >"$shlibs/debian/control"
programs=()
for program in "$stage"/usr/games/*; do programs+=("-e$program"); done
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "${programs[@]}" | sed -n 's/^shlibs:Depends=//p')
rm -rf "$shlibs"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: zantor
Version: $version
Architecture: amd64
Maintainer: The Zantor project <zantor@example.org>
Installed-Size: $size
Depends: $depends
Section: games
Priority: optional
Description: 1999 real-time audiovisual demo, re-created
 A tracker module plays while four 320x200, 256-colour effects follow the
 song position: a blue fire with glowing blobs, two Gouraud-shaded objects
 over a computed background, a texture-mapped cube, and a plasma with a
 wireframe star, with pieces of a credits picture stamped over them.
 .
 zantor plays the show full screen, zantor-windowed in a window;
 zantor-capture writes it to a video file and zantor-render an effect's
 frames to files.
CONTROL
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage"/usr/games/*
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
deb=$new/zantor_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null


# ---- the Windows zip, the web site, the source ----
bash scripts/windows.sh
bash scripts/web.sh
# The date travels with the source, for its own builds' manual pages and zips.
echo "$SOURCE_DATE_EPOCH" >"$new/source-date-epoch"
git archive --format=tar --prefix="zantor-$version/" --add-file="$new/source-date-epoch" HEAD |
    gzip -9n >"$new/zantor-$version.tar.gz"
rm -r "$new/source-date-epoch" "$new/zantor-web"

files=("zantor_${version}_amd64.deb" "zantor-$version-windows-x86_64.zip" "zantor-$version-web.zip"
       "zantor-$version.tar.gz")
(cd "$new" && sha256sum "${files[@]}" >SHA256SUMS)
[ "$(ls "$new" | LC_ALL=C sort)" = "$(printf '%s\n' "${files[@]}" SHA256SUMS | LC_ALL=C sort)" ] ||
    { echo "scripts/release.sh: the release holds other files: $(ls "$new")" >&2; exit 1; }

if [ -e dist ]; then
    old=$(mktemp -u "$PWD/dist.old-XXXX")
    mv dist "$old"
fi
mv "$new" dist
printf 'dist/%s\n' "${files[@]}" SHA256SUMS
