#!/usr/bin/env bash
# Cross-builds Zantor for 64-bit Windows on Debian 12 and packs
# dist/zantor-<version>-windows-x86_64.zip: one folder zantor-<version>/ with
# demo.exe and demo_windowed.exe (stripped, with icon and version), a starter
# without sound, zantor.xm, README.txt, LICENSE.txt and THIRD-PARTY.txt
# (CRLF). SDL2, libopenmpt, zlib and libpng are built static from
# Debian's own source packages into a prefix cached outside the clone
# (~/.cache/zantor/windows-<the sources' versions>), so later runs take about a minute.
#   scripts/windows.sh [--test]   --test: also build the tests and run them under Wine
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
runTests=${1:-}

# shellcheck source=scripts/debian-sources.sh
source scripts/debian-sources.sh
install_missing g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine64 dpkg-dev cmake make \
    pkg-config autoconf automake libtool zip xvfb xauth xdotool libgtest-dev
# shellcheck source=scripts/cross-libraries.sh
source scripts/cross-libraries.sh

host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib

# Run in a folder holding the source packages; installs into $1.
build_libraries() {
    local into=$1
    tar xf zlib_*.orig.tar.*
    build_zlib "$into" "$CC" -O2

    tar xf libpng1.6_*.orig.tar.*
    cmake -S libpng-*/ -B png -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$into" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="$into/lib/libz.a" -DZLIB_INCLUDE_DIR="$into/include" >/dev/null
    cmake --build png -j"$jobs" >/dev/null
    cmake --install png >/dev/null

    tar xf libsdl2_*.orig.tar.*
    cmake -S SDL2-*/ -B sdl -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$into" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >/dev/null
    cmake --build sdl -j"$jobs" >/dev/null
    cmake --install sdl >/dev/null

    tar xf libopenmpt_*.orig.tar.*
    (
        set -e
        cd libopenmpt-*/
        ./configure -q --host=$host --prefix="$into" --enable-static --disable-shared \
        --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc --without-zlib \
        --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-portaudio \
        --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
        CXXFLAGS="-O2" CFLAGS="-O2" >/dev/null
        make -s -j"$jobs" >/dev/null
        make -s install >/dev/null
    )

    cmake -S /usr/src/googletest -B gtest -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$into" -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build gtest -j"$jobs" >/dev/null
    cmake --install gtest >/dev/null
}
cross_libraries windows build_libraries
export ZANTOR_WINDOWS_PREFIX=$prefix

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
build=${ZANTOR_BUILD_ROOT:-build}/windows
tests=OFF
[ "$runTests" = --test ] && tests=ON
cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DZANTOR_TESTS=$tests -DZANTOR_WERROR="${ZANTOR_WERROR:-OFF}" >/dev/null
cmake --build $build -j"$jobs"

version=$(project_version)
top=zantor-$version
stage=$build/package
rm -rf "$stage"
dist=${ZANTOR_DIST:-dist}
mkdir -p "$stage/$top" "$dist"
for exe in demo.exe demo_windowed.exe; do
    $host-strip --strip-all -o "$stage/$top/$exe" "$build/$exe"
done
cp assets/zantor.xm "$stage/$top/"
crlf scripts/windows-readme.txt "$stage/$top/README.txt"
crlf LICENSE "$stage/$top/LICENSE.txt"
bash scripts/third-party.sh windows "$stage/third-party.txt"
crlf "$stage/third-party.txt" "$stage/$top/THIRD-PARTY.txt"
# For a user who starts programs by double-clicking and has no sound device.
printf '@echo off\r\nrem Plays the show full screen without sound.\r\nstart "" "%%~dp0demo.exe" --nosound\r\n' \
    >"$stage/$top/Zantor without sound.cmd"
chmod 644 "$stage/$top"/*
chmod 755 "$stage/$top"/*.exe
zip_folder "$dist/$top-windows-x86_64.zip" "$stage" "$top"
echo "$dist/$top-windows-x86_64.zip"

if [ "$runTests" = --test ]; then
    export WINEPREFIX=$root/$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # The prefix made once, before tests that run side by side would race to make it.
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w || true
    ctest --test-dir $build --output-on-failure -j"$jobs"
fi
