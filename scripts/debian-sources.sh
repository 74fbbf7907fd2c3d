# Sourced by the build and release scripts: apt as root, missing packages
# installed, the project's version and reproducible zips.

# apt as root, through sudo for anyone else, asking nothing.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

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

# Every file's time is the last commit's, so two runs write the same bytes; in
# a release's source archive, the date it carries. Anywhere else, the newest
# source file's time.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    if [ -e "$top/.git" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct)
    elif [ -f "$top/source-date-epoch" ]; then
        SOURCE_DATE_EPOCH=$(cat "$top/source-date-epoch")
    else
        SOURCE_DATE_EPOCH=$(find "$top" -path "$top/build" -prune -o -type f -printf '%T@\n' | sort -n | tail -1 | cut -d. -f1)
    fi
    unset top
fi
export SOURCE_DATE_EPOCH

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
