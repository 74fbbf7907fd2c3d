# Sourced by the cross builds: Debian's source packages of the libraries they
# build static, and a name for the cache folder that changes with their versions.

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
