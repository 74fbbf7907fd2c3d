#!/usr/bin/env bash
# What .editorconfig says of every tracked text file, checked whole: no tab
# indenting, no trailing blanks (Markdown may end a line so), a final newline,
# and C++ lines of at most 120 characters. Prints each offence; fails if any.
#   tests/scripts/source_style.sh SOURCE_DIR
set -euo pipefail
cd "$1"
patterns=('*.cpp' '*.h' '*.sh' '*.mjs' '*.html' '*.cmake' '*.json' '*.in' 'CMakeLists.txt' '*.md' '*.txt' '*.py')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- "${patterns[@]}" ':!:tests/golden/*')
else # the source archive: its files, without what a build or a test added
    names=()
    for p in "${patterns[@]}"; do names+=(-o -name "$p"); done
    mapfile -t files < <(find . \( -path ./build -o -path ./dist -o -path ./tests/golden -o -name node_modules \
                                   -o -name .git \) -prune -o -type f \( "${names[@]:1}" \) -print | sort)
fi
[ "${#files[@]}" -gt 50 ] || { echo "source_style: only ${#files[@]} files found" >&2; exit 1; }
offences=$(awk '
    /^\t/ { print FILENAME ":" FNR ": a tab indents" }
    /[ \t]$/ && FILENAME !~ /\.md$/ { print FILENAME ":" FNR ": trailing blanks" }
    FILENAME ~ /\.(cpp|h)$/ && length > 120 { print FILENAME ":" FNR ": " length " characters" }
' "${files[@]}")
# awk sees no final newline's absence: each file's last byte says it.
for f in "${files[@]}"; do
    if [ -s "$f" ] && [ "$(tail -c 1 "$f" | od -An -tx1 | tr -d ' ')" != "0a" ]; then
        offences+=$'\n'"$f: no newline at the end"
    fi
done
offences=$(sed '/^$/d' <<<"$offences")
if [ -n "$offences" ]; then
    echo "$offences"
    exit 1
fi
echo "source_style: ${#files[@]} files as .editorconfig says"
