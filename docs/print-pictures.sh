#!/usr/bin/env bash
# print-pictures.sh: makes the user guide's pictures of the three print
# layouts from the PDF that namecards-db print writes of the demo cards: the
# first page of each, drawn by pdftoppm (poppler-utils).
#
#   docs/print-pictures.sh [BUILD_FOLDER [OUTPUT_FOLDER]]
#
# Defaults: build and docs/images, where it writes print-list.png,
# print-cards.png and print-labels.png. It builds nothing: BUILD_FOLDER/bin
# must hold namecards-db.
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$docs")
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || {
    echo "print-pictures.sh: no build folder '${1:-$root/build}'" >&2
    exit 1
}
output=$(realpath -m "${2:-$docs/images}")
command -v pdftoppm >/dev/null || {
    echo "print-pictures.sh: pdftoppm (poppler-utils) is not installed" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$output"
"$build/bin/namecards-db" create "$work/demo.mdb" --demo >/dev/null
for layout in list cards labels; do
    "$build/bin/namecards-db" print "$work/demo.mdb" "$work/$layout.pdf" --layout "$layout" >/dev/null
    pdftoppm -png -r 72 -f 1 -l 1 -singlefile "$work/$layout.pdf" "$work/$layout"
    mv "$work/$layout.png" "$output/print-$layout.png"
    echo "print-pictures.sh: wrote $output/print-$layout.png"
done
