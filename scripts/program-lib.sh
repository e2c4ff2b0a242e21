# shellcheck shell=bash disable=SC2034 # the PT_ variables are read by the test scripts
# program-lib.sh: helpers for program tests, sourced by each test script.
#
# A program test drives a real executable: it copies the executable into a
# temporary folder with Date/crm.mdb beside it, starts it under X (the script
# itself runs under scripts/with-xvfb.sh, see tests/program/CMakeLists.txt), drives it with xdotool
# and checks the card file with sqlite3, window titles and the exit status.
# Nothing waits on a fixed time: every wait polls a condition until a bound
# ($PT_TIMEOUT seconds unless given).
#
#   source "$(dirname "$0")/../../scripts/program-lib.sh"
#   pt_init "$1"                        # $1: folder of the built executables
#   pt_install namecards --demo         # $PT_DIR/namecards + $PT_DIR/Date/crm.mdb
#   pt_start "$PT_DIR/namecards"
#   pt_wait_window "澄岚名片管理系统"
#   pt_focus; pt_type "张三"; pt_key Return
#   pt_expect_eq "1" "$(pt_sql "select count(*) from Dept where Name='张三'")" "card saved"
#
# Functions:
#   pt_init BIN_DIR           Check the tools, make the temporary folder $PT_DIR
#                             (removed at exit unless PT_KEEP=1), remember
#                             BIN_DIR as $PT_BIN; at exit end a started program
#                             that still runs. The programs keep their user
#                             settings in $XDG_CONFIG_HOME, set to
#                             $PT_DIR/config: a test starts as a new user and
#                             never touches the settings of the one running it.
#   pt_install [NAME] [--demo]
#                             Copy $PT_BIN/NAME into $PT_DIR (no NAME: copy
#                             nothing) and create $PT_DIR/Date/crm.mdb with
#                             $PT_BIN/namecards-db (empty, or with --demo the
#                             demo cards).
#   pt_card_file              Print the path of the card file.
#   pt_access_sample NAME     Print the path of the Access sample NAME (a Jet
#                             file another program wrote, which a clone does
#                             not have): in the folder NAMECARDS_ACCESS_DATA
#                             names, else ../shared/data/access beside the
#                             checkout. Missing, the test is skipped with one
#                             line saying so (exit status 77), or fails where
#                             NAMECARDS_REQUIRE_ACCESS_DATA is set.
#   pt_start CMD [ARG...]     Start CMD in the background (working folder
#                             $PT_DIR, output to $PT_DIR/program.log); sets PT_PID.
#   pt_wait_window TITLE [SECONDS]
#                             Wait until a visible window titled exactly TITLE
#                             exists; sets PT_WINDOW to its id. Fails at once if
#                             the started program ends first.
#   pt_window_title [WINDOW]  Print the title of WINDOW (default $PT_WINDOW).
#   pt_focus [WINDOW]         Give WINDOW (default $PT_WINDOW) the keyboard
#                             focus and wait until it has it (there is no window
#                             manager under Xvfb, so this is needed before typing).
#   pt_type TEXT              Type TEXT into the focused window, any
#                             characters ("\n" is Return, "\t" Tab). Characters
#                             beyond ASCII are first bound to spare keycodes,
#                             once per test, so that the keyboard map stays the
#                             same while keys are sent (xdotool's own remapping
#                             per character loses characters in Qt programs).
#   pt_key KEY...             Press keys, xdotool names: Return, Tab, alt+n, ...
#   pt_menu_choose TEXT       Choose the item TEXT of the open card menu with
#                             Down and Return.
#   pt_sql SQL                Run SQL on the card file with sqlite3 and print
#                             the result: columns separated by "|", NULL as <NULL>.
#   pt_holds_open FILE        Succeed if the started program has FILE open (the
#                             card file it works on).
#   pt_wait_until SECONDS CMD [ARG...]
#                             Run CMD until it succeeds; fail after SECONDS.
#   pt_wait_exit [SECONDS]    Wait for the started program to end; sets
#                             PT_STATUS to its exit status.
#   pt_screenshot FILE [WINDOW]
#                             Save a PNG of WINDOW (default: the whole screen).
#   pt_settled_screenshot FILE [WINDOW]
#                             Save a PNG of WINDOW (default $PT_WINDOW) once it
#                             has been painted and settled: two pictures in a
#                             row the same and more than a plain fill.
#   pt_expect_eq EXPECTED ACTUAL [WHAT]
#                             Fail unless the two texts are equal.
#   pt_fail MESSAGE           Print MESSAGE, save a screenshot of the screen to
#                             $PT_ARTIFACTS (default: the working folder) when
#                             there is a display, and exit 1.

set -euo pipefail
export LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=xcb

PT_TIMEOUT=${PT_TIMEOUT:-30}
_PT_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PT_NAME=$(basename "${0%.sh}")
PT_DIR=
PT_BIN=
PT_PID=
PT_WM=
PT_WINDOW=
PT_STATUS=
PT_VERSION=
declare -gA _PT_BOUND=() # keysym -> keycode bound by pt_type
_PT_SPARE=()             # keycodes still free for pt_type

pt_fail() {
    echo "FAIL: $PT_NAME: $*" >&2
    if [[ -n ${DISPLAY:-} ]] && command -v import >/dev/null; then
        local shot="${PT_ARTIFACTS:-$PWD}/$PT_NAME-failure.png"
        if import -window root "$shot" 2>/dev/null; then
            echo "screen at failure: $shot" >&2
        fi
    fi
    if [[ -n $PT_DIR && -s $PT_DIR/program.log ]]; then
        echo "--- program output ---" >&2
        cat "$PT_DIR/program.log" >&2
    fi
    exit 1
}

_pt_cleanup() {
    if [[ -n $PT_PID ]] && kill -0 "$PT_PID" 2>/dev/null; then
        kill "$PT_PID" 2>/dev/null || true
        wait "$PT_PID" 2>/dev/null || true
    fi
    pt_stop_window_manager
    if [[ -n $PT_DIR && ${PT_KEEP:-0} != 1 ]]; then
        rm -rf "$PT_DIR"
    elif [[ -n $PT_DIR ]]; then
        echo "kept $PT_DIR" >&2
    fi
}

pt_init() {
    [[ $# -eq 1 && -d $1 ]] || pt_fail "pt_init needs the folder of the built executables (got '${1:-}')"
    PT_BIN=$(cd "$1" && pwd)
    local tool
    for tool in sqlite3 xdotool xmodmap timeout; do
        command -v "$tool" >/dev/null || pt_fail "$tool is not installed (scripts/install-deps.sh)"
    done
    PT_DIR=$(mktemp -d "${TMPDIR:-/tmp}/namecards-$PT_NAME.XXXXXX")
    export XDG_CONFIG_HOME=$PT_DIR/config
    trap _pt_cleanup EXIT
}

pt_install() {
    local name='' demo=()
    while [[ $# -gt 0 ]]; do
        case $1 in
            --demo) demo=(--demo) ;;
            *) name=$1 ;;
        esac
        shift
    done
    if [[ -n $name ]]; then
        [[ -x $PT_BIN/$name ]] || pt_fail "$PT_BIN/$name has not been built"
        cp "$PT_BIN/$name" "$PT_DIR/$name"
    fi
    "$PT_BIN/namecards-db" create "$PT_DIR/Date/crm.mdb" "${demo[@]}" >/dev/null ||
        pt_fail "namecards-db could not create the card file"
}

pt_card_file() {
    echo "$PT_DIR/Date/crm.mdb"
}

pt_access_sample() {
    local folder=${NAMECARDS_ACCESS_DATA:-$_PT_SOURCE/../shared/data/access}
    if [[ -f $folder/$1 ]]; then
        echo "$folder/$1"
        return 0
    fi
    local missing="Access sample missing: $1 is not in '$folder'; set NAMECARDS_ACCESS_DATA to the folder that holds it, or put it in ../shared/data/access beside the checkout"
    [[ -z ${NAMECARDS_REQUIRE_ACCESS_DATA:-} ]] || pt_fail "$missing"
    echo "SKIP: $PT_NAME: $missing" >&2
    exit 77
}

pt_start() {
    [[ -z $PT_PID ]] || pt_fail "pt_start: a program is already running ($PT_PID)"
    (cd "$PT_DIR" && exec "$@") >"$PT_DIR/program.log" 2>&1 &
    PT_PID=$!
}

# The title as an exact extended regular expression.
_pt_title_pattern() {
    # shellcheck disable=SC2016 # a sed program, not shell text
    printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$(){}?+|]/\\&/g')"
}

pt_wait_window() {
    local title=$1 seconds=${2:-$PT_TIMEOUT}
    local found="$PT_DIR/.window-search" deadline=$((SECONDS + seconds))
    # A search fails at once when a window it is reading goes away under it
    # (a menu closing, say), so it is started again until the time is up.
    while :; do
        local left=$((deadline - SECONDS))
        ((left > 0)) || left=1
        timeout "$left" xdotool search --sync --onlyvisible \
            --name "$(_pt_title_pattern "$title")" >"$found" 2>/dev/null &
        local search=$!
        while kill -0 "$search" 2>/dev/null; do
            if [[ -n $PT_PID ]] && ! kill -0 "$PT_PID" 2>/dev/null; then
                kill "$search" 2>/dev/null || true
                wait "$search" 2>/dev/null || true
                pt_fail "the program ended before a window '$title' showed"
            fi
            sleep 0.1
        done
        if wait "$search" && PT_WINDOW=$(head -n 1 "$found") && [[ -n $PT_WINDOW ]]; then
            return 0
        fi
        ((SECONDS < deadline)) || pt_fail "no window '$title' within ${seconds}s"
        sleep 0.1
    done
}

pt_window_title() {
    xdotool getwindowname "${1:-$PT_WINDOW}"
}

pt_focus() {
    local window=${1:-$PT_WINDOW}
    [[ -n $window ]] || pt_fail "pt_focus: no window"
    timeout "$PT_TIMEOUT" xdotool windowfocus --sync "$window" ||
        pt_fail "window $window did not take the focus"
}

# Binds each keysym not bound yet to a keycode that the tests never press:
# one without symbols or one of the multimedia keys.
_pt_bind_keysyms() {
    local keysym expressions=()
    if [[ ${#_PT_BOUND[@]} -eq 0 && ${#_PT_SPARE[@]} -eq 0 ]]; then
        # The last free keycode stays free for xdotool.
        mapfile -t _PT_SPARE < <(xmodmap -pke |
            awk '$2 > 8 && (NF == 3 || $4 ~ /^XF86/) { print $2 }' | head -n -1)
    fi
    for keysym in "$@"; do
        [[ -z ${_PT_BOUND[$keysym]:-} ]] || continue
        [[ ${#_PT_SPARE[@]} -gt 0 ]] ||
            pt_fail "pt_type: more distinct characters than spare keycodes (${#_PT_BOUND[@]})"
        expressions+=(-e "keycode ${_PT_SPARE[0]} = $keysym $keysym")
        _PT_BOUND[$keysym]=${_PT_SPARE[0]}
        _PT_SPARE=("${_PT_SPARE[@]:1}")
    done
    [[ ${#expressions[@]} -eq 0 ]] || xmodmap "${expressions[@]}" || pt_fail "xmodmap failed"
}

pt_type() {
    local text=$1 keys=() unbound=() ch keysym i
    for ((i = 0; i < ${#text}; i++)); do
        ch=${text:i:1}
        case $ch in
            $'\n') keys+=(Return) ;;
            $'\t') keys+=(Tab) ;;
            *)
                printf -v keysym 'U%04X' "'$ch"
                ((16#${keysym#U} >= 0x20)) || pt_fail "pt_type: cannot type the control character $keysym"
                ((16#${keysym#U} < 0x7F)) || unbound+=("$keysym")
                keys+=("$keysym")
                ;;
        esac
    done
    [[ ${#keys[@]} -gt 0 ]] || return 0
    [[ ${#unbound[@]} -eq 0 ]] || _pt_bind_keysyms "${unbound[@]}"
    xdotool key --delay 20 -- "${keys[@]}"
}

pt_key() {
    xdotool key --delay 20 -- "$@"
}

# Chooses an item of the card menu, which is open with no item chosen, by
# its text: Down as often as the menu's table in main/CardMenu.cpp puts shown
# items before it (separators are skipped by the keys), then Return. Tests
# thus keep working when items are added.
pt_menu_choose() {
    local table="$_PT_SOURCE/main/CardMenu.cpp" n=0 text found=
    while IFS= read -r text; do
        n=$((n + 1))
        [[ $text == "$1" ]] && { found=1; break; }
    done < <(sed -n '/^std::vector<CardMenuRow> cardMenuRows()/,/^}/p' "$table" |
        grep -o 'QStringLiteral("[^"]*")' | sed 's/^QStringLiteral("//; s/")$//')
    [[ -n $found ]] || pt_fail "no item \"$1\" in the card menu"
    local keys=()
    for ((; n > 0; n--)); do keys+=(Down); done
    xdotool key --delay 20 -- "${keys[@]}" Return
}

pt_sql() {
    sqlite3 -batch -noheader -nullvalue '<NULL>' -cmd '.timeout 5000' "$(pt_card_file)" "$1"
}

pt_holds_open() {
    local wanted link
    wanted=$(readlink -f "$1") || return 1
    [[ -n $PT_PID ]] || pt_fail "pt_holds_open: no program was started"
    for link in /proc/"$PT_PID"/fd/*; do
        [[ $(readlink -f "$link" 2>/dev/null) == "$wanted" ]] && return 0
    done
    return 1
}

pt_wait_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || pt_fail "still not true after ${seconds}s: $*"
        sleep 0.1
    done
}

# Packs the build in folder $2 with CPack generator $1 into $PT_DIR/package,
# and sets PT_VERSION to the program's version.
pt_cpack() {
    command -v cpack >/dev/null || pt_fail "cpack is not installed (scripts/install-deps.sh)"
    PT_VERSION=$("$PT_BIN/namecards" --version) || pt_fail "namecards --version failed"
    PT_VERSION=${PT_VERSION%%$'\n'*}
    PT_VERSION=${PT_VERSION#namecards }
    cpack -G "$1" -B "$PT_DIR/package" --config "$2/CPackConfig.cmake" >"$PT_DIR/cpack.log" 2>&1 ||
        pt_fail "cpack failed: $(cat "$PT_DIR/cpack.log")"
}

# Starts openbox, for the keys and the close box that only a window manager
# handles (Alt+F4), and waits until it runs; it ends with the test at the
# latest.
pt_start_window_manager() {
    openbox >"$PT_DIR/openbox.log" 2>&1 &
    PT_WM=$!
    pt_wait_until "$PT_TIMEOUT" _pt_window_manager_running
}

pt_stop_window_manager() {
    if [[ -n $PT_WM ]]; then
        kill "$PT_WM" 2>/dev/null || true
        wait "$PT_WM" 2>/dev/null || true
        PT_WM=
    fi
}

_pt_window_manager_running() {
    kill -0 "$PT_WM" 2>/dev/null || pt_fail "openbox ended: $(cat "$PT_DIR/openbox.log")"
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

pt_wait_exit() {
    local seconds=${1:-$PT_TIMEOUT}
    [[ -n $PT_PID ]] || pt_fail "pt_wait_exit: no program was started"
    local deadline=$((SECONDS + seconds))
    while kill -0 "$PT_PID" 2>/dev/null; do
        ((SECONDS < deadline)) || pt_fail "the program did not end within ${seconds}s"
        sleep 0.1
    done
    PT_STATUS=0
    wait "$PT_PID" || PT_STATUS=$?
    PT_PID=
}

pt_screenshot() {
    local file=$1 window=${2:-root}
    import -window "$window" "$file" || pt_fail "could not save a screenshot to $file"
}

# The status bar of a main window, whose last panel holds the card count: its
# bottom 19 rows as raw pixels. Two windows of the same size show the same
# count exactly when these agree.
pt_status_bar() {
    local geometry width height
    geometry=$(xdotool getwindowgeometry --shell "$1")
    width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
    height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    import -window "$1" -crop "${width}x19+0+$((height - 19))" +repage rgb:- 2>/dev/null
}

pt_status_bar_is() {
    cmp -s <(pt_status_bar "$1") "$2"
}

pt_settled_screenshot() {
    local file=$1 window=${2:-$PT_WINDOW}
    local previous="$PT_DIR/.previous.png" current="$PT_DIR/.current.png"
    local deadline=$((SECONDS + PT_TIMEOUT)) colours
    pt_screenshot "$previous" "$window"
    while :; do
        ((SECONDS < deadline)) || pt_fail "the window did not settle within ${PT_TIMEOUT}s"
        sleep 0.2
        pt_screenshot "$current" "$window"
        colours=$(convert "$current" -format '%k' info:)
        if ((colours > 2)) && cmp -s <(convert "$previous" rgb:-) <(convert "$current" rgb:-); then
            break
        fi
        mv "$current" "$previous"
    done
    mv "$current" "$file"
}

pt_expect_eq() {
    local expected=$1 actual=$2 what=${3:-value}
    [[ $expected == "$actual" ]] || pt_fail "$what: expected '$expected', got '$actual'"
}
