#!/usr/bin/env bash
# 查找重复名片… with real input: the card menu from the keyboard, the groups
# window, 合并… pressed with the keyboard and the merge view confirmed with
# Return. The kept card (the one with more filled fields) takes the mobile
# number it lacked, and the other card is marked deleted.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

main_title="澄岚名片管理系统"
pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, City, Moblio, Del) values
    ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '北京', null, '否'),
    ('李四', '东海船舶', '021-55550000', '上海市浦东大道1号', null, null, '否'),
    ('张三', '北方仪器', '01062751234', '北京市海淀路5号', null, '13901012345', '否')"

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"

pt_key Menu
pt_menu_choose "查找重复名片…"
pt_wait_window "查找重复名片"
pt_focus
# From the list: 保留这张名片, then 合并….
pt_key Tab Tab space
pt_wait_window "合并名片"
pt_focus
pt_key Return

merged() {
    [[ $(pt_sql "select Del from Dept where ID = 3") == "是" ]]
}
pt_wait_until "$PT_TIMEOUT" merged
pt_expect_eq "1|张三|北方仪器公司|010-62751234|北京|13901012345|否
2|李四|东海船舶|021-55550000|<NULL>|<NULL>|否
3|张三|北方仪器|01062751234|<NULL>|13901012345|是" \
    "$(pt_sql "select ID, Name, Dept, JPhone, City, Moblio, Del from Dept order by ID")" "the cards"

# The groups window, now without groups, closes with Escape.
pt_wait_window "查找重复名片"
pt_focus
pt_key Escape
pt_focus "$main"
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
