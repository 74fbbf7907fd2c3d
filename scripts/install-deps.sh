#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing, with sudo when not root.
#   install-deps.sh play   what building and playing the show needs
#   install-deps.sh test   that, and what the tests, benchmarks and asset tools need
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev libopenmpt-dev libpng-dev)
if [ "${1:-test}" = test ]; then
    packages+=(
        libfreetype-dev fonts-dejavu-core
        libgtest-dev libgmock-dev libbenchmark-dev libxmp-dev
        libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
        xvfb xauth xdotool x11-utils imagemagick python3 python3-pil binutils
    )
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
