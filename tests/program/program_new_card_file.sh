#!/usr/bin/env bash
# 新建名片文件… with real input: the menu key opens the card menu, the second
# item is chosen from the keyboard, a new name without its suffix is typed into
# Qt's own save dialog and confirmed. The program makes an empty card file
# with the suffix added and lists it: a card added then goes into the new file,
# and the first one stays as it was.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

main_title="澄岚名片管理系统"
pt_install namecards --demo
demo_cards=$(pt_sql "select count(*) from Dept")
made="$PT_DIR/新名片"

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"

pt_key Menu
pt_menu_choose "新建名片文件…"
pt_wait_window "新建名片文件"
pt_focus
pt_type "$made"
pt_key Return

pt_wait_until "$PT_TIMEOUT" pt_holds_open "$made.mdb"
pt_expect_eq "0" "$(sqlite3 "$made.mdb" "select count(*) from Dept")" "cards in the new file"

pt_focus "$main"
pt_key alt+n
pt_type "张三"
pt_key Tab
pt_type "北方仪器公司"
pt_key Tab Tab Tab
pt_type "010-62751234"
pt_key Tab Tab
pt_type "北京市海淀路5号"
pt_key alt+s

saved() {
    [[ $(sqlite3 "$made.mdb" "select count(*) from Dept") == 1 ]]
}
pt_wait_until "$PT_TIMEOUT" saved
pt_expect_eq "张三|北方仪器公司|010-62751234|北京市海淀路5号|否" \
    "$(sqlite3 "$made.mdb" "select Name, Dept, JPhone, JAddress, Del from Dept")" "the saved card"
pt_expect_eq "$demo_cards" "$(pt_sql "select count(*) from Dept")" "cards in the first file"

pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
