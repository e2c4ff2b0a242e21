#!/usr/bin/env bash
# 打开名片文件… with real input: a right click on the grid opens the card
# menu, the item is chosen from the keyboard, the path of another card
# file is typed into Qt's own file dialog and confirmed. The window then lists
# that file's cards: the program holds it open, and modifying the current card
# writes the other file while the first one stays as it was.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

main_title="澄岚名片管理系统"
pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, Del)
    values ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '否')"
other="$PT_DIR/其他/cards.mdb"
"$PT_BIN/namecards-db" create "$other" >/dev/null || pt_fail "could not create $other"
sqlite3 "$other" "insert into Dept (Name, Dept, JPhone, JAddress, Del) values
    ('李四', '东海船舶', '021-55550000', '上海市浦东大道1号', '否'),
    ('王五', '南方电子厂', '020-87654321', '广州市天河路8号', '否')"

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"

# A right click on the grid's first row; the menu opens under the pointer
# with no item chosen.
xdotool mousemove --window "$main" 200 40 click 3
pt_menu_choose "打开名片文件…"
pt_wait_window "打开名片文件"
pt_focus
pt_type "$other"
pt_key Return

pt_wait_until "$PT_TIMEOUT" pt_holds_open "$other"
pt_focus "$main"
pt_key alt+m
pt_type "赵六"
pt_key alt+s

renamed() {
    [[ $(sqlite3 "$other" "select group_concat(Name, ',') from Dept") == "赵六,王五" ]]
}
pt_wait_until "$PT_TIMEOUT" renamed
pt_expect_eq "张三" "$(pt_sql "select group_concat(Name, ',') from Dept")" "the first card file"

pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
