# Sourced by the build and release scripts: Debian's source packages of the
# libraries the cross builds make static, a name for the cache folder that
# changes with their versions, the project's version and reproducible zips.

# apt as root, through sudo for anyone else, asking nothing.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# Source packages need a deb-src entry beside the deb one.
ensure_deb_src() {
    if [ -z "$(apt-cache showsrc libsdl2 2>/dev/null)" ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $sudo tee /etc/apt/sources.list.d/zantor-deb-src.sources >/dev/null
        $sudo apt-get update -qq
    fi
}

# The newest version of a source package whose files can be fetched (a
# security update's may be gone from the mirror while an older one is there).
fetch() {
    local package=$1 version
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
        if apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1; then
            echo "$version"
            return 0
        fi
    done
    echo "cannot fetch the source of $package" >&2
    return 1
}

# Fetches the source packages of zlib, libpng, SDL2 and libopenmpt into a
# fresh folder, removed when the script ends, and enters it.
fetch_library_sources() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cd "$work"
    fetch zlib >/dev/null
    fetch libpng1.6 >/dev/null || apt-get source -qq --download-only --tar-only libpng1.6 >/dev/null 2>&1 || true
    fetch libsdl2 >/dev/null
    fetch libopenmpt >/dev/null
}

# sdl2-<version>_openmpt-<version>, safe as a file name.
library_versions() {
    local versions
    versions="sdl2-$(apt-cache showsrc libsdl2 | sed -n 's/^Version: //p' | sort -rV | head -1)"
    versions+="_openmpt-$(apt-cache showsrc libopenmpt | sed -n 's/^Version: //p' | sort -rV | head -1)"
    echo "$versions" | tr -c 'A-Za-z0-9._\n-' _
}

# Installs the packages among "$@" that are missing.
install_missing() {
    local p missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        $sudo apt-get update -qq
        $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# The project's version, as CMakeLists.txt states it.
project_version() {
    sed -n 's/^project(zantor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# Every file's time is the last commit's, so two runs write the same bytes.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}

# zip_folder OUT.zip PARENT TOP: TOP (a folder inside PARENT) zipped with its
# path, entries sorted, no folder entries, no extra fields, the commit's time.
zip_folder() {
    local out top=$3
    out=$(realpath -m "$1")
    rm -f "$out"
    find "$2/$top" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd "$2" && find "$top" -type f -print | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$out")
}

# Text for Windows: CRLF line ends.
crlf() {
    sed 's/\r$//; s/$/\r/' "$1" >"$2"
}
