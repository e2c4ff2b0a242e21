#!/usr/bin/env bash
# 检查名片文件… with real input on a damaged card file: the program opens it
# read-only after its warning; the check lists the damage, 恢复到新文件… asks
# for a new file in Qt's own save dialog, recovers the cards into it and
# offers to open it, and the window then works on the new file.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

main_title="澄岚名片管理系统"
pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, Del) values
    ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '否'),
    ('李四', '东海船舶', '021-55550000', '上海市浦东大道1号', '否')"
# A free-list trunk page number past the end of the file: the quick check
# fails while the cards stay readable.
printf '\x00\x00\x7f\x7f\x00\x00\x00\x01' |
    dd of="$(pt_card_file)" bs=1 seek=32 conv=notrunc status=none
damaged=$(sha256sum "$(pt_card_file)")
recovered="$PT_DIR/恢复/cards.mdb"
mkdir -p "$PT_DIR/恢复"

pt_start "$PT_DIR/namecards"
pt_wait_window "Namecards" # the warning about the damaged file
pt_focus
pt_key Return
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"

pt_key Menu
pt_menu_choose "检查名片文件…"
pt_wait_window "检查名片文件"
pt_focus
# From the list of problems to 恢复到新文件….
pt_key Tab space
pt_wait_window "恢复到新文件"
pt_focus
pt_type "$recovered"
pt_key Return

pt_wait_until "$PT_TIMEOUT" test -f "$recovered"
# The offer to open the new file; 是 is its default.
question_shown() {
    local window
    for window in $(xdotool search --onlyvisible --name '^恢复到新文件$' 2>/dev/null); do
        PT_WINDOW=$window
        return 0
    done
    return 1
}
pt_wait_until "$PT_TIMEOUT" question_shown
pt_focus
pt_key Return

pt_wait_until "$PT_TIMEOUT" pt_holds_open "$recovered"
pt_expect_eq "张三|否
李四|否" "$(sqlite3 "$recovered" "select Name, Del from Dept order by ID")" "the recovered cards"
pt_expect_eq "$damaged" "$(sha256sum "$(pt_card_file)")" "the damaged file"

# The window now writes to the recovered file.
pt_focus "$main"
pt_key alt+m
pt_type "王五"
pt_key alt+s
renamed() {
    [[ $(sqlite3 "$recovered" "select Name from Dept where ID = 1") == "王五" ]]
}
pt_wait_until "$PT_TIMEOUT" renamed

pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
