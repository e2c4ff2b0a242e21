#!/usr/bin/env bash
# screenshot.sh: saves a picture of the main window, or with --card-menu of
# the main window with its card menu open on the grid.
#
#   docs/screenshot.sh [--card-menu] [BUILD_FOLDER [OUTPUT [CARD_FILE]]]
#
# Defaults: build, docs/main-window.png (docs/card-menu.png with --card-menu),
# and a fresh file of demo cards. It
# builds nothing: BUILD_FOLDER/bin must hold namecards and namecards-db. The
# program runs from a temporary folder over a copy of the card file, on a
# virtual screen of its own (scripts/with-xvfb.sh), and is ended once the picture is taken;
# the program-test helpers of scripts/program-lib.sh do the driving.
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$docs")

if [[ ${1:-} != --on-screen ]]; then
    menu=
    if [[ ${1:-} == --card-menu ]]; then
        menu=1
        shift
    fi
    build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || {
        echo "screenshot.sh: no build folder '${1:-$root/build}'" >&2
        exit 1
    }
    default_output=$docs/main-window.png
    [[ -z $menu ]] || default_output=$docs/card-menu.png
    output=$(realpath -m "${2:-$default_output}")
    card_file=${3:+$(realpath "$3")}
    exec "$root/scripts/with-xvfb.sh" --screen 1024x768x24 bash "$0" --on-screen "$build" "$output" "$card_file" "$menu"
fi

# shellcheck source=scripts/program-lib.sh
source "$root/scripts/program-lib.sh"
pt_init "$2/bin"
if [[ -n $4 ]]; then
    pt_install namecards
    cp "$4" "$(pt_card_file)"
else
    pt_install namecards --demo
fi
pt_start "$PT_DIR/namecards"
pt_wait_window "澄岚名片管理系统"
if [[ -z ${5:-} ]]; then
    pt_settled_screenshot "$3"
else
    # The menu is a window of its own: the picture is of the screen, taken
    # once the menu has changed it and settled, cut to what is not background.
    pt_settled_screenshot "$PT_DIR/before.png" root
    xdotool mousemove --window "$PT_WINDOW" 200 40 click 3
    menu_shown() {
        pt_screenshot "$PT_DIR/now.png" root
        ! cmp -s <(convert "$PT_DIR/before.png" rgb:-) <(convert "$PT_DIR/now.png" rgb:-)
    }
    pt_wait_until "$PT_TIMEOUT" menu_shown
    pt_settled_screenshot "$PT_DIR/screen.png" root
    convert "$PT_DIR/screen.png" -trim +repage "$3"
fi
echo "saved $3"
