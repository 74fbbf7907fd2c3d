#!/usr/bin/env bash
# The cross builds' library cache: the private source lists made from either
# apt layout (and apt reads them as asking for source indexes only), nothing
# written outside the given folders, a compile that fails stopping the build,
# and a prefix that exists only once its build has succeeded.
#   tests/scripts/cross_libraries.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
project=$(pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- the sources list, from each layout ----
one_line='deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
# deb http://example.org/commented-out bookworm main
deb-src http://deb.debian.org/debian bookworm main
  deb http://deb.debian.org/debian-security bookworm-security main'
deb822='Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'
deb822_security='Types: deb deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main'
sources_of() { # LAYOUT: the Sources indexes apt would fetch from the private list made from it
    local etc=$work/$1/etc root=$work/$1/apt
    mkdir -p "$etc/sources.list.d" "$root/lists/partial" "$root/cache"
    case $1 in
        one-line) echo "$one_line" >"$etc/sources.list" ;;
        deb822) echo "$deb822" >"$etc/sources.list.d/debian.sources"
                echo "$deb822_security" >"$etc/sources.list.d/security.sources" ;;
        both) head -n 3 <<<"$one_line" >"$etc/sources.list.d/extra.list"
              echo "$deb822_security" >"$etc/sources.list.d/security.sources" ;;
        none) echo "# nothing here" >"$etc/sources.list" ;;
    esac
    (
        source scripts/cross-libraries.sh
        deb_src_lists "$etc" "$root/sources.list.d"
        : >"$root/none.list"
        # shellcheck disable=SC2046
        apt-get $(private_apt_options "$root") update --print-uris
    ) | grep -o "[a-z-]*/dists/[a-z-]*/main/[a-z0-9-]*/[A-Za-z]*" | LC_ALL=C sort -u
}
main=debian/dists/bookworm/main/source/Sources
updates=debian/dists/bookworm-updates/main/source/Sources
security=debian-security/dists/bookworm-security/main/source/Sources
sorted() { printf '%s\n' "$@" | LC_ALL=C sort; }
[ "$(sources_of one-line)" = "$(sorted $main $security)" ] || fail "one-line layout: $(sources_of one-line)"
[ "$(sources_of deb822)" = "$(sorted $main $updates $security)" ] || fail "deb822 layout: $(sources_of deb822)"
[ "$(sources_of both)" = "$(sorted $main $security)" ] || fail "both layouts: $(sources_of both)"
if sources_of none >/dev/null 2>&1; then fail "a machine without sources was accepted"; fi

# ---- a library compile that fails stops the build ----
mkdir -p "$work/zlib/zlib-1.0" "$work/zlib/prefix"
echo 'int good(void) { return 1; }' >"$work/zlib/zlib-1.0/a.c"
echo '#error broken on purpose' >"$work/zlib/zlib-1.0/b.c"
echo 'int late(void) { return 2; }' >"$work/zlib/zlib-1.0/c.c"
touch "$work/zlib/zlib-1.0/zlib.h" "$work/zlib/zlib-1.0/zconf.h"
# A script of its own: errexit does not apply inside a subshell whose status is tested.
status=0
bash -c 'set -euo pipefail
    cd "$1/zlib"
    source "$2/scripts/cross-libraries.sh"
    export AR=ar
    build_zlib "$1/zlib/prefix" gcc -O2
    echo "went on"' - "$work" "$project" >"$work/zlib/out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a failing compile did not stop the build"
! grep -q "went on" "$work/zlib/out" || fail "the build went on after a failing compile"
[ ! -e "$work/zlib/prefix/lib/libz.a" ] || fail "a library was installed without one of its objects"
[ ! -e "$work/zlib/zlib-1.0/c.o" ] || fail "compiles went on after the failing one"

# ---- the cache: named after the versions, present only when complete ----
cached() { # BUILDER: cross_libraries with apt stood in for, in a script of its own
    bash -c 'set -euo pipefail
        source scripts/cross-libraries.sh
        cache_root="$1/cache with spaces"
        private_apt() { apt_options=(); }
        source_version() { echo "1.$1~x"; }
        apt-get() { :; }
        builder_ok() {
            mkdir -p "$1/lib/pkgconfig"
            echo "prefix=$1" >"$1/lib/pkgconfig/x.pc"
        }
        builder_broken() {
            mkdir -p "$1/lib"
            touch "$1/lib/half.a"
            false
            touch "$1/lib/rest.a"
        }
        cross_libraries kind "$2"
        echo "$prefix"' - "$work" "$1"
}
# (A cache folder whose path has spaces, as a home folder may.)
cache="$work/cache with spaces"
if cached builder_broken >/dev/null 2>&1; then fail "a failing library build succeeded"; fi
[ -z "$(ls -A "$cache" | grep -v '^apt$' || true)" ] || fail "a failed build left $(ls "$cache")"
prefix=$(cached builder_ok) || fail "a complete library build was not cached"
[ "$prefix" = "$cache/kind-zlib-1.zlib_x_libpng1.6-1.libpng1.6_x_libsdl2-1.libsdl2_x_libopenmpt-1.libopenmpt_x" ] ||
    fail "the cache is named $prefix"
[ "$(cat "$prefix/lib/pkgconfig/x.pc")" = "prefix=$prefix" ] || fail "the cache's files name $(cat "$prefix/lib/pkgconfig/x.pc")"
[ "$(ls "$cache")" = "$(basename "$prefix")" ] || fail "the cache holds $(ls "$cache")"
[ "$(cached builder_broken)" = "$prefix" ] || fail "a complete cache was not reused"
echo "cross libraries: passed"
