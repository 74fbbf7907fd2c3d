#!/usr/bin/env bash
# Writes the licence notices of every library linked into the programs shipped
# for one platform, and of the soundfont the music's instruments are sampled
# from, from the copyright files of Debian 12's packages of them (the Windows
# and browser builds compile Debian's own sources of the same versions).
#   third-party.sh linux|windows|web OUTPUT
set -euo pipefail
case "$1" in
    linux) packages=("libsdl2-2.0-0 SDL2" "libopenmpt0 libopenmpt" "libpng16-16 libpng" "zlib1g zlib"
                     "libavcodec59 FFmpeg (zantor-capture only; Debian's build of it is under the GNU GPL)") ;;
    windows) packages=("libsdl2-2.0-0 SDL2" "libopenmpt0 libopenmpt" "libpng16-16 libpng" "zlib1g zlib"
                       "mingw-w64-common the mingw-w64 runtime"
                       "gcc-mingw-w64-base the GCC runtime libraries (libstdc++, libgcc, winpthreads)") ;;
    web) packages=("libsdl2-2.0-0 SDL2" "libopenmpt0 libopenmpt" "libpng16-16 libpng" "zlib1g zlib"
                   "emscripten emscripten's runtime (musl, libc++, the JavaScript support)") ;;
    *) echo "usage: third-party.sh linux|windows|web OUTPUT" >&2; exit 2 ;;
esac
packages+=("fluid-soundfont-gm the FluidR3 GM soundfont (the instruments' samples in zantor.xm)")
# shellcheck source=scripts/debian-sources.sh
source "$(dirname "$0")/debian-sources.sh"
install_missing fluid-soundfont-gm >&2
{
    echo "Zantor is under the MIT licence (LICENSE). The programs for this platform"
    echo "also contain or use the following libraries, and its music the following"
    echo "samples, under the licences below."
    for entry in "${packages[@]}"; do
        package=${entry%% *}
        name=${entry#* }
        version=$(dpkg-query -W -f='${Version}' "$package")
        echo
        echo "================================================================================"
        echo "$name — Debian 12 package $package $version"
        echo "================================================================================"
        echo
        cat "/usr/share/doc/$package/copyright"
    done
} >"$2"
