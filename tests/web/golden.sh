#!/usr/bin/env bash
# The golden tables written again by make_golden built for WebAssembly, run
# by Node: byte for byte the committed ones.
#   golden.sh MAKE_GOLDEN.js GOLDEN_FOLDER
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/node --no-experimental-fetch "$1" "$work/frame-digests.txt" "$work/frame-chain.txt"
status=0
for table in frame-digests.txt frame-chain.txt; do
    cmp "$2/$table" "$work/$table" || { echo "FAIL: $table differs under WebAssembly" >&2; status=1; }
done
exit $status
