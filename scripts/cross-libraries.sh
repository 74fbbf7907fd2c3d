# Sourced by scripts/windows.sh and scripts/web.sh: SDL2, libopenmpt, zlib and
# libpng built static from Debian's own source packages into a prefix cached
# outside the clone, ~/.cache/zantor/<kind>-<the four source versions>.
#
# The source packages are found through a sources list of the project's own,
# kept in the cache and handed to apt by its options, so nothing under /etc is
# written; it is made from whichever layout the machine uses (one-line
# sources.list files, deb822 .sources files, or both).
#
# A prefix is built under a temporary name and renamed only when every step
# has succeeded, so an interrupted or failed build is never taken for a cache.

cache_root=${ZANTOR_CACHE:-$HOME/.cache/zantor}

# deb_src_lists ETC OUT: the deb-src twins of every deb entry in ETC (an apt
# configuration folder such as /etc/apt) written to OUT/zantor.list (one-line)
# and OUT/zantor.sources (deb822). Fails when ETC names no source at all.
deb_src_lists() {
    local etc=$1 out=$2 f
    local lists=() sources=()
    [ -f "$etc/sources.list" ] && lists+=("$etc/sources.list")
    for f in "$etc"/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
    for f in "$etc"/sources.list.d/*.sources; do [ -f "$f" ] && sources+=("$f"); done
    mkdir -p "$out"
    rm -f "$out/zantor.list" "$out/zantor.sources"
    if [ ${#lists[@]} -gt 0 ]; then
        sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "${lists[@]}" | LC_ALL=C sort -u >"$out/zantor.list"
        [ -s "$out/zantor.list" ] || rm "$out/zantor.list"
    fi
    if [ ${#sources[@]} -gt 0 ]; then
        # A stanza's Types keep only deb-src; a blank line between files keeps their stanzas apart.
        awk 'FNR == 1 && NR > 1 { print "" }
             tolower($1) == "types:" { print "Types: deb-src"; next }
             { print }' "${sources[@]}" >"$out/zantor.sources"
        grep -qi '^types:' "$out/zantor.sources" || rm "$out/zantor.sources"
    fi
    if [ ! -f "$out/zantor.list" ] && [ ! -f "$out/zantor.sources" ]; then
        echo "no Debian package source in $etc/sources.list or $etc/sources.list.d/" >&2
        return 1
    fi
}

# apt's options for the private lists under ROOT.
private_apt_options() {
    local root=$1
    echo "-o Dir::Etc::SourceList=$root/none.list -o Dir::Etc::SourceParts=$root/sources.list.d" \
        "-o Dir::State::Lists=$root/lists -o Dir::Cache=$root/cache -o APT::Sandbox::User=$(id -un)"
}

# Makes the private lists (fetched again when a week old or missing) and sets
# the array apt_options for apt-get and apt-cache.
private_apt() {
    local root=$cache_root/apt
    mkdir -p "$root/lists/partial" "$root/cache/archives/partial"
    : >"$root/none.list"
    deb_src_lists "${ZANTOR_APT_ETC:-/etc/apt}" "$root/sources.list.d"
    # shellcheck disable=SC2207
    apt_options=($(private_apt_options "$root"))
    if [ -z "$(find "$root/lists" -maxdepth 1 -name '*Sources*' -mtime -7 -print -quit)" ]; then
        apt-get "${apt_options[@]}" update -qq
    fi
}

# The newest version of a source package whose description the mirror still
# has (a security update's may be gone while an older one is there), its .dsc
# fetched into the current folder.
source_version() {
    local package=$1 version
    for version in $(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
        if apt-get "${apt_options[@]}" source -qq --download-only --dsc-only "$package=$version" >/dev/null 2>&1; then
            echo "$version"
            return 0
        fi
    done
    echo "cannot fetch the source of $package" >&2
    return 1
}

# cross_libraries KIND BUILDER: sets prefix to the cached libraries, building
# them first if needed with "BUILDER FOLDER", run in a folder holding the four
# source packages. The cache is named after exactly the versions fetched. Meant
# for a script under errexit: the first failing step ends it, and the
# temporary folders go with it.
cross_libraries() {
    local kind=$1 builder=$2 package version name="" here i
    local packages=(zlib libpng1.6 libsdl2 libopenmpt)
    local versions=()
    here=$(pwd)
    cross_work=$(mktemp -d)
    cross_part=""
    trap 'rm -rf "$cross_work" ${cross_part:+"$cross_part"}' EXIT
    private_apt
    cd "$cross_work"
    for package in "${packages[@]}"; do
        version=$(source_version "$package")
        versions+=("$version")
        name+="${name:+_}${package}-$version"
    done
    prefix=$cache_root/$kind-$(echo "$name" | tr -c 'A-Za-z0-9._\n-' _)
    if [ ! -d "$prefix" ]; then
        for i in "${!packages[@]}"; do
            apt-get "${apt_options[@]}" source -qq --download-only "${packages[$i]}=${versions[$i]}" >/dev/null
        done
        cross_part=$prefix.part-$$
        rm -rf "$cross_part"
        mkdir -p "$cross_part"
        "$builder" "$cross_part"
        promote "$cross_part" "$prefix"
    fi
    cd "$here"
    rm -rf "$cross_work"
    trap - EXIT
}

# promote PART PREFIX: PART's references to itself made PREFIX's and PART
# renamed to PREFIX (a prefix another run finished first is kept).
promote() {
    local part=$1 prefix=$2 files file
    # pkg-config and CMake files name the folder they were installed to.
    files=$(grep -rlIF -- "$part" "$part" || [ $? -eq 1 ])
    while IFS= read -r file; do
        [ -z "$file" ] || sed -i "s|$part|$prefix|g" "$file"
    done <<<"$files"
    if ! mv -T "$part" "$prefix" 2>/dev/null; then
        [ -d "$prefix" ] || { echo "cannot rename $part to $prefix" >&2; return 1; }
        rm -rf "$part"
    fi
}

# build_zlib PREFIX COMPILER-AND-FLAGS...: zlib's objects, each compile a
# statement of its own so errexit stops at the first that fails.
build_zlib() {
    local prefix=$1 c
    shift
    (
        set -e
        cd zlib-*/
        for c in *.c; do
            "$@" -c "$c"
        done
        $AR rcs libz.a ./*.o
        install -D -m 644 libz.a "$prefix/lib/libz.a"
        install -D -m 644 zlib.h zconf.h -t "$prefix/include"
    )
}
