#!/usr/bin/env bash
# screenshot.sh: the pictures of the user guide, taken of the real program.
#
#   docs/screenshot.sh [BUILD_FOLDER]
#       Makes every picture that docs/user-guide.md shows, into docs/images/:
#       the main window, its card menu, the find box, the search window, the
#       import window with a CSV file's columns, the export window, the
#       deleted cards, the duplicates and their merge, the connect window and
#       the user guide's own window, which shows the guide as this build
#       links it in (after changing the guide, build before taking the
#       pictures, and again after, to link them in). The cards are fresh demo
#       cards (namecards-db create --demo) with two cards added that repeat
#       two of them. Ends with a line for each picture in docs/images/ that the guide
#       does not show (each is linked into the program all the same), and
#       fails when the guide shows one that is not there.
#   docs/screenshot.sh BUILD_FOLDER OUTPUT [CARD_FILE]
#       Saves one picture of the main window as OUTPUT, over a copy of
#       CARD_FILE (by default fresh demo cards); scripts/run.sh uses this.
#
# BUILD_FOLDER is build/ unless given. This builds nothing: BUILD_FOLDER/bin
# must hold namecards and namecards-db. The program runs from a temporary
# folder over a copy of the cards, with a configuration folder of its own (no
# remembered connection), on a virtual screen of its own
# (scripts/with-xvfb.sh); the helpers of scripts/program-lib.sh drive it with
# real keys and clicks, and it is ended once the pictures are taken. Each
# picture is of one window (the card menu: of the main window with the menu
# open over it), saved with at most 128 colours, so that the pictures linked
# into the program stay small.
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$docs")

if [[ ${1:-} != --on-screen ]]; then
    build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || {
        echo "screenshot.sh: no build folder '${1:-$root/build}'" >&2
        exit 1
    }
    output=${2:+$(realpath -m "$2")}
    card_file=${3:+$(realpath "$3")}
    exec "$root/scripts/with-xvfb.sh" --screen 1280x1024x24 \
        bash "$0" --on-screen "$build" "$output" "$card_file"
fi

build=$2
output=$3
card_file=$4
images=$docs/images
main_title="澄岚名片管理系统"

# shellcheck source=scripts/program-lib.sh
# A busy machine draws slowly: every wait gets longer than a test's.
PT_TIMEOUT=${PT_TIMEOUT:-60}
source "$root/scripts/program-lib.sh"
pt_init "$build/bin"
export XDG_CONFIG_HOME="$PT_DIR/config"
# The pictures show the window as a user knows it, after the first start's
# hint near the card list.
mkdir -p "$XDG_CONFIG_HOME/namecards"
printf '[hints]\ncardMenuSeen=true\n' >"$XDG_CONFIG_HOME/namecards/namecards.ini"

# Saves the PNG $1 as $2 with at most 128 colours and no time stamps.
keep() {
    convert "$1" -strip -dither None -colors 128 "PNG8:$2" ||
        pt_fail "could not save $2"
    echo "saved $2"
}

# Saves the window $2 (default $PT_WINDOW) as docs/images/$1.png once it has
# been painted and settled.
picture() {
    pt_settled_screenshot "$PT_DIR/window.png" "${2:-$PT_WINDOW}"
    keep "$PT_DIR/window.png" "$images/$1.png"
}

# The visible windows titled $1 other than the window $2.
other_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        [[ $id == "$2" ]] || { echo "$id"; return 0; }
    done
    return 1
}

has_other_window() { other_window "$@" >/dev/null; }

# Waits for a window titled $1 other than the window $2 (the file dialog of
# the same title), makes it PT_WINDOW and focuses it.
focus_other_window() {
    pt_wait_until "$PT_TIMEOUT" has_other_window "$1" "$2"
    PT_WINDOW=$(other_window "$1" "$2")
    pt_focus
}

# Waits for the window titled $1 and focuses it.
focus_window() {
    pt_wait_window "$1"
    pt_focus
}

window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# Closes the focused window with Escape and waits until no window titled $1
# is left.
close_window() {
    pt_key Escape
    pt_wait_until "$PT_TIMEOUT" window_gone "$1"
}

# The card menu opened with a right click on the grid, as a user opens it: on
# the current card's name, the cell that is current already, so that the
# click changes nothing under the menu.
open_card_menu() {
    pt_focus "$main"
    xdotool mousemove --window "$main" 60 26 click 3
}

# Whether the screen differs from the picture $1.
screen_is_not() {
    pt_screenshot "$PT_DIR/now.png" root
    ! cmp -s <(convert "$1" rgb:-) <(convert "$PT_DIR/now.png" rgb:-)
}

status_bar_is_not() { ! pt_status_bar_is "$main" "$1"; }

if [[ -n $output ]]; then
    if [[ -n $card_file ]]; then
        pt_install namecards
        cp "$card_file" "$(pt_card_file)"
    else
        pt_install namecards --demo
    fi
    pt_start "$PT_DIR/namecards"
    pt_wait_window "$main_title"
    pt_settled_screenshot "$output"
    echo "saved $output"
    exit 0
fi

# The demo cards, and two that repeat 王建国 (the same name, the office
# number written without its dash) and 刘洋 (the same mobile number, with the
# country code), for the duplicates window.
pt_install namecards --demo
printf '%s\n' '姓名,单位名称,职务,办公电话,移动电话' \
    '王建国,北京澄岚软件技术有限公司,总监,01062751234,' \
    '刘洋,杭州青岚丝绸有限公司,外贸经理,,+8615858123456' >"$PT_DIR/repeated.csv"
"$PT_BIN/namecards-db" import "$(pt_card_file)" "$PT_DIR/repeated.csv" >/dev/null ||
    pt_fail "namecards-db could not add the repeated cards"
# A spreadsheet's contacts, whose columns the import window maps: 微信 to
# none. The window names the file: it lies in a folder of a fixed name, so
# that the picture is the same from run to run.
samples=${TMPDIR:-/tmp}/名片示例
mkdir -p "$samples"
contacts="$samples/客户名单.csv"
printf '%s\n' '姓名,公司,职位,工作电话,手机,电子邮件,地址,微信' \
    '周明,杭州云栖数据科技有限公司,销售经理,0571-8865 1234,13857112345,zhouming@yunqi-data.com,杭州市西湖区文三路90号,zhouming88' \
    '吴丽华,南京金陵印务有限公司,总经理,025-8432 1100,13951723456,wulh@jinling-print.com,南京市玄武区中山路18号,' \
    '郑凯,青岛海丰冷链物流有限公司,调度主管,0532-8897 6655,13706391234,zhengkai@haifeng-cold.com,青岛市市南区香港中路8号,zk_qd' \
    >"$contacts"

mkdir -p "$images"
pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"
picture main-window "$main"
pt_status_bar "$main" >"$PT_DIR/all-cards.rgb"

# The card menu: a window of its own over the main window, taken from the
# screen once it has changed it and settled, cut to the main window; once
# closed, the screen settles again.
pt_settled_screenshot "$PT_DIR/before-menu.png" root
open_card_menu
pt_wait_until "$PT_TIMEOUT" screen_is_not "$PT_DIR/before-menu.png"
pt_settled_screenshot "$PT_DIR/screen.png" root
geometry=$(xdotool getwindowgeometry --shell "$main")
crop=$(sed -n 's/^WIDTH=//p; s/^HEIGHT=//p; s/^X=//p; s/^Y=//p' <<<"$geometry" | paste -sd ' ')
read -r left top width height <<<"$crop"
convert "$PT_DIR/screen.png" -crop "${width}x${height}+${left}+${top}" +repage "$PT_DIR/menu.png"
keep "$PT_DIR/menu.png" "$images/card-menu.png"
pt_key Escape
pt_wait_until "$PT_TIMEOUT" screen_is_not "$PT_DIR/screen.png"
pt_settled_screenshot "$PT_DIR/after-menu.png" root

# The find box narrowing the list to the cards of Beijing (pinyin initials),
# once the status bar shows their number. Here and below the focus leaves
# the edit typed into before the picture is taken, so that no blinking text
# cursor makes one run's picture differ from another's: Enter puts it on the
# first card found, and Ctrl+F brings it back so that Escape closes the box.
pt_focus "$main"
pt_key ctrl+f
pt_type "bj"
pt_wait_until "$PT_TIMEOUT" status_bar_is_not "$PT_DIR/all-cards.rgb"
pt_key Return
picture quick-find "$main"
pt_key ctrl+f Escape
pt_wait_until "$PT_TIMEOUT" pt_status_bar_is "$main" "$PT_DIR/all-cards.rgb"

# The search window: 城 completes the field box to 城市 and moves on to the
# content; Tab then goes on to 查询.
pt_focus "$main"
pt_key alt+q
focus_window "查询"
pt_key Tab Tab
pt_type "城"
pt_type "北京"
pt_key Tab
picture query-window
pt_key alt+c
pt_wait_until "$PT_TIMEOUT" window_gone "查询"

# The import window over the spreadsheet's contacts: its path typed into the
# file dialog of the same title.
open_card_menu
pt_menu_choose "导入名片…"
focus_window "导入名片"
dialog=$PT_WINDOW
pt_type "$contacts"
pt_key Return
focus_other_window "导入名片" "$dialog"
picture import-window
close_window "导入名片"
rm -r "$samples"

open_card_menu
pt_menu_choose "导出名片…"
focus_window "导出名片"
picture export-window
close_window "导出名片"

open_card_menu
pt_menu_choose "已删除的名片…"
focus_window "已删除的名片"
picture deleted-cards
close_window "已删除的名片"

# The duplicates, then 合并… on the first group.
open_card_menu
pt_menu_choose "查找重复名片…"
focus_window "查找重复名片"
duplicates=$PT_WINDOW
picture duplicates
pt_key Tab Tab space
focus_window "合并名片"
picture merge-window
close_window "合并名片"
PT_WINDOW=$duplicates
pt_focus
close_window "查找重复名片"

# The connect window, filled in as a colleague would fill it in.
open_card_menu
pt_menu_choose "连接团队名片库…"
focus_window "连接团队名片库"
pt_type "cards.example.com"
pt_key Tab Tab
pt_type "cards"
pt_key Tab
pt_type "zhang"
pt_key Tab Tab
picture connect-window
close_window "连接团队名片库"

# F1: the guide in its own window, as it is linked into this build.
pt_focus "$main"
pt_key F1
focus_window "使用说明"
picture user-guide-window

pt_focus "$main"
pt_key alt+x
pt_wait_exit

# The pictures the guide shows must be there; the others only weigh on the
# program.
status=0
shown=$(grep -o '](images/[^)]*\.png)' "$docs/user-guide.md" | sed 's/^](images\///; s/)$//' | sort -u)
for name in $shown; do
    [[ -f $images/$name ]] || {
        echo "screenshot.sh: the guide shows images/$name, which is not there" >&2
        status=1
    }
done
for file in "$images"/*.png; do
    grep -qx "$(basename "$file")" <<<"$shown" ||
        echo "screenshot.sh: the guide does not show images/$(basename "$file")"
done
exit "$status"
