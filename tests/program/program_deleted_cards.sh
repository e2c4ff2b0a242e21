#!/usr/bin/env bash
# 已删除的名片… with real input: the card menu from the keyboard, the first
# two deleted cards selected with Shift+Down, 恢复 pressed with the keyboard;
# the file then holds them live and the third one still deleted.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

main_title="澄岚名片管理系统"
pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, Del) values
    ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '否'),
    ('李四', '东海船舶', '021-55550000', '上海市浦东大道1号', '是'),
    ('王五', '南方电子厂', '020-87654321', '广州市天河路8号', '是'),
    ('赵六', '西部矿业', '029-12345678', '西安市雁塔路2号', '是')"

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"

xdotool mousemove --window "$main" 200 40 click 3
pt_menu_choose "已删除的名片…"
pt_wait_window "已删除的名片"
pt_focus
# The list has the focus with its first card selected.
pt_key shift+Down Tab space

restored() {
    [[ $(pt_sql "select group_concat(Del, ',') from (select Del from Dept order by ID)") == "否,否,否,是" ]]
}
pt_wait_until "$PT_TIMEOUT" restored
pt_key Escape

pt_focus "$main"
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
