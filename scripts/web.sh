#!/usr/bin/env bash
# Builds Zantor for the browser (WebAssembly) on Debian 12 with Debian's
# emscripten, and writes dist/zantor-web/ (index.html and the program's .js,
# .wasm and .data files, each also gzipped, with the licence notices beside them) and
# dist/zantor-<version>-web.zip (that site in a folder). SDL2, libopenmpt, zlib and
# libpng are built static from Debian's own source packages into a prefix
# cached outside the clone (~/.cache/zantor/web-<the sources' versions>), once.
#   scripts/web.sh           build
#   scripts/web.sh --test    build, then run the web tests (Node and headless Chromium)
#   scripts/web.sh --serve [PORT]
#                            build, then serve dist/zantor-web/ on 127.0.0.1, on
#                            PORT or else on a free port (the address is printed)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
mode=${1:-}
port=0
usage() { echo "usage: scripts/web.sh [--test | --serve [PORT]]" >&2; exit 2; }
case "$mode" in
    ""|--test) [ $# -le 1 ] || usage ;;
    --serve)
        [ $# -le 2 ] || usage
        port=${2:-0}
        [[ "$port" =~ ^[0-9]{1,5}$ ]] && [ "$port" -le 65535 ] || usage
        ;;
    *) usage ;;
esac

# shellcheck source=scripts/debian-sources.sh
source scripts/debian-sources.sh
packages=(emscripten nodejs cmake make pkg-config autoconf automake libtool autotools-dev dpkg-dev zip python3)
if [ "$mode" = --test ]; then
    packages+=(chromium)
    # Where Node comes with its own npm (NodeSource's), Debian's would conflict with it.
    command -v npm >/dev/null || packages+=(npm)
fi
install_missing "${packages[@]}"
# shellcheck source=scripts/cross-libraries.sh
source scripts/cross-libraries.sh

# emscripten's JavaScript tools find their modules (acorn) only here with Node 20.
export NODE_PATH=/usr/share/nodejs
export AR=emar
flags="-O2 -ffp-contract=off"

# Run in a folder holding the source packages; installs into $1.
build_libraries() {
    local into=$1
    tar xf zlib_*.orig.tar.*
    # shellcheck disable=SC2086
    build_zlib "$into" emcc $flags -DZ_HAVE_UNISTD_H

    tar xf libpng1.6_*.orig.tar.*
    emcmake cmake -S libpng-*/ -B png -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$into" \
        -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="$into/lib/libz.a" -DZLIB_INCLUDE_DIR="$into/include" >/dev/null
    cmake --build png -j"$jobs" >/dev/null
    cmake --install png >/dev/null

    tar xf libsdl2_*.orig.tar.*
    emcmake cmake -S SDL2-*/ -B sdl -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$into" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >/dev/null
    cmake --build sdl -j"$jobs" >/dev/null
    cmake --install sdl >/dev/null

    # The tarball's config.sub predates the wasm32 host: Debian's newer one knows it.
    tar xf libopenmpt_*.orig.tar.*
    (
        set -e
        cd libopenmpt-*/
        cp /usr/share/misc/config.sub /usr/share/misc/config.guess build-aux/
        emconfigure ./configure -q --host=wasm32-unknown-emscripten --prefix="$into" --enable-static \
        --disable-shared --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
        --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
        --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
        CXXFLAGS="$flags" CFLAGS="$flags" >/dev/null
        emmake make -s -j"$jobs" >/dev/null
        emmake make -s install >/dev/null
    )
}
cross_libraries web build_libraries
export ZANTOR_WEB_PREFIX=$prefix

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
build=${ZANTOR_BUILD_ROOT:-build}/web
cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE="$root/cmake/emscripten.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DZANTOR_TESTS=ON -DZANTOR_WERROR="${ZANTOR_WERROR:-OFF}" >/dev/null
cmake --build $build -j"$jobs"

dist=${ZANTOR_DIST:-dist}
site=$dist/zantor-web
rm -rf "$site"
mkdir -p "$site"
cp $build/index.html $build/zantor.js $build/zantor.wasm $build/zantor.data "$site/"
cp $build/zantor.js.gz $build/zantor.wasm.gz $build/zantor.data.gz "$site/"
cp LICENSE "$site/LICENSE.txt"
bash scripts/third-party.sh web "$site/THIRD-PARTY.txt"
chmod 644 "$site"/*
top=zantor-$(project_version)-web
stage=$build/package
rm -rf "$stage"
mkdir -p "$stage"
cp -a "$site" "$stage/$top"
zip_folder "$dist/$top.zip" "$stage" "$top"
echo "$site/ $dist/$top.zip"

case "$mode" in
--test)
    (cd tests/web && npm ci --no-audit --no-fund --silent)
    ctest --test-dir $build --output-on-failure -j"$jobs"
    ;;
--serve)
    echo "serving $site/ (Ctrl+C ends)"
    # Port 0: the system picks a free one, and the server names its address.
    exec python3 -u -m http.server --bind 127.0.0.1 --directory "$site" "$port"
    ;;
esac
