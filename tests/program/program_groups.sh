#!/usr/bin/env bash
# Groups with real input under a window manager: three cards selected with
# Ctrl+click, 加入分组… from the card menu opened over them, 新建分组… named
# through a real pinyin input method (fcitx5, see pinyin-input.sh), then
# Ctrl+G opens the 分组 window beside the main window, and choosing the new
# group lists its three cards with the count 3. The count panel is read as
# pixels: the status bar is compared with that of the program over a card
# file holding exactly three cards.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

# shellcheck source=tests/program/pinyin-input.sh
source "$(dirname "$0")/pinyin-input.sh"

pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, City, Del) values
    ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '北京', '否'),
    ('李四', '东海船舶', '021-55550000', '上海市浦东大道1号', '上海', '否'),
    ('王五', '南方电子厂', '020-87654321', '广州市天河路8号', '广州', '否'),
    ('赵六', '西山书店', '010-88886666', '北京市西山路1号', '北京', '否'),
    ('钱七', '东方贸易', '0571-1234567', '杭州市西湖路2号', '杭州', '否')"
three_cards="$PT_DIR/three.mdb"
"$PT_BIN/namecards-db" create "$three_cards" >/dev/null || pt_fail "could not create $three_cards"
sqlite3 "$three_cards" "insert into Dept (Name, Dept, JPhone, JAddress, Del) values
    ('甲', '甲公司', '1', '甲地', '否'), ('乙', '乙公司', '2', '乙地', '否'),
    ('丙', '丙公司', '3', '丙地', '否')"

main_title="澄岚名片管理系统"
pt_start_window_manager

# The status bar of a list of three cards.
pt_start "$PT_DIR/namecards" "$three_cards"
pt_wait_window "$main_title"
pt_settled_screenshot "$PT_DIR/three.png"
pt_status_bar "$PT_WINDOW" >"$PT_DIR/three-cards.rgb"
xdotool windowactivate --sync "$PT_WINDOW"
pt_key alt+x
pt_wait_exit "$PT_TIMEOUT"

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_settled_screenshot "$PT_DIR/five.png"
cmp -s "$PT_DIR/three-cards.rgb" <(pt_status_bar "$main") &&
    pt_fail "the status bar does not tell three cards from five"
xdotool windowactivate --sync "$main"
pt_wait_until "$PT_TIMEOUT" im_contexts_grouped 1

# The grid's rows are 16 pixels high under its 18-pixel title row: the
# first, third and fifth card (张三, 王五, 钱七), the later ones with Ctrl.
row_y() { echo $((27 + 16 * $1)); }
xdotool mousemove --window "$main" 100 "$(row_y 0)" click 1
xdotool keydown ctrl
xdotool mousemove --window "$main" 100 "$(row_y 2)" click 1
xdotool mousemove --window "$main" 100 "$(row_y 4)" click 1
xdotool keyup ctrl

# The card menu, opened with the right button over the selected cards.
xdotool mousemove --window "$main" 100 "$(row_y 2)" click 3
pt_menu_choose "加入分组…"
pt_wait_window "加入分组"
choice=$PT_WINDOW
xdotool windowactivate --sync "$choice"
pt_key Tab space # 新建分组…, after the list of groups
pt_wait_window "新建分组"
xdotool windowactivate --sync "$PT_WINDOW"
# The two dialogs' input contexts join fcitx5's group over X when fcitx5 gets
# to them, which takes the focus from the name's edit: once the main window's
# and both dialogs' are grouped, the focus goes round the dialog's three
# controls back to the edit, and fcitx5 sees it there.
pt_wait_until "$PT_TIMEOUT" im_contexts_grouped 3
pt_key shift+Tab Tab
pinyin on
type_pinyin kehu # 客户
pinyin off
pt_key Return
# The new group is checked in the list; Return is 确定.
xdotool windowactivate --sync "$choice"
pt_key Return
joined() {
    [[ $(pt_sql "select group_concat(ID) from (select ID from CardGroup where Name = '客户'
        and ID is not null order by ID)") == "1,3,5" ]]
}
pt_wait_until "$PT_TIMEOUT" joined

# Ctrl+G opens the 分组 window beside the main window; Down chooses
# the group after 全部名片 once the groups are read (the last row: a Down
# more stays on it).
xdotool windowactivate --sync "$main"
pt_key ctrl+g
pt_wait_window "分组"
groups=$PT_WINDOW
# Left and right edges of the windows' client areas.
edges() {
    xdotool getwindowgeometry --shell "$1" |
        awk -F= '/^X=/ { x = $2 } /^WIDTH=/ { w = $2 } END { print x, x + w }'
}
read -r main_left main_right < <(edges "$main")
read -r groups_left groups_right < <(edges "$groups")
((groups_left >= main_right || groups_right <= main_left)) ||
    pt_fail "the 分组 window ($groups_left-$groups_right) is not beside the main window ($main_left-$main_right)"
xdotool windowactivate --sync "$groups"
chosen() {
    pt_key Down
    pt_status_bar_is "$main" "$PT_DIR/three-cards.rgb"
}
pt_wait_until "$PT_TIMEOUT" chosen

xdotool windowactivate --sync "$main"
pt_key alt+x
pt_wait_exit "$PT_TIMEOUT"
pt_expect_eq 0 "$PT_STATUS" "exit status"
echo "PASS: $PT_NAME"
