#!/usr/bin/env bash
# Installs what is missing for building and running, builds the program and
# its card-file tool (nothing else), makes the demo card file
# build/bin/Date/crm.mdb when there is none, and starts the program. Without
# a display it runs the program under Xvfb instead, saves a screenshot of its
# main window and ends it. The build folder and its configuration are those of
# scripts/test.sh; NAMECARDS_BUILD_DIR chooses another folder than build/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${NAMECARDS_BUILD_DIR:-build}

scripts/install-deps.sh --run
scripts/configure.sh "$build"
cmake --build "$build" -j "$(nproc)" --target namecards namecards-db

bin=$(cd "$build/bin" && pwd)
card_file="$bin/Date/crm.mdb"
if [[ ! -e $card_file ]]; then
    "$bin/namecards-db" create "$card_file" --demo
fi

if [[ -n ${DISPLAY:-} ]]; then
    exec "$bin/namecards"
fi

# No display: the program runs under Xvfb over a copy of the card file, and a
# screenshot of its main window is saved (the script names the file).
docs/screenshot.sh "$build" "$build/namecards-screenshot.png" "$card_file"
