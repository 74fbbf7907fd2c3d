#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing, with sudo when not root.
#   install-deps.sh play   what building and playing the show needs
#   install-deps.sh test   that, and what the tests, benchmarks and asset tools need
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev libopenmpt-dev libpng-dev)
if [ "${1:-test}" = test ]; then
    packages+=(
        libfreetype-dev fonts-dejavu-core
        libgtest-dev libgmock-dev libbenchmark-dev libxmp-dev libebur128-dev fluid-soundfont-gm
        libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
        xvfb xauth xdotool x11-utils xfonts-base imagemagick python3 python3-pil binutils clang libclang-rt-14-dev
    )
fi
# shellcheck source=scripts/debian-sources.sh
source "$(dirname "$0")/debian-sources.sh"
install_missing "${packages[@]}"
