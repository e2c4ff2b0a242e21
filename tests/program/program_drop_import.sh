#!/usr/bin/env bash
# Files dropped on the main window, with a real drag between two programs
# ($2 drags the files it is given from a window of its own, as a file
# manager does): the pointer presses in that window, moves onto the main
# window's grid and is released there. The import window opens with both
# files, Return imports them, and the card file holds their cards.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
drag_source=$2

main_title="澄岚名片管理系统"
pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, Del)
    values ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '否')"
csv="$PT_DIR/拖入/名片.csv"
vcf="$PT_DIR/拖入/手机.vcf"
mkdir -p "$(dirname "$csv")"
printf '姓名,单位名称\n李四,东海船舶\n' >"$csv"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王五\r\nORG:南方电子厂\r\nEND:VCARD\r\n' >"$vcf"

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW

"$drag_source" "拖动文件" "$csv" "$vcf" >"$PT_DIR/drag.log" 2>&1 &
drag_pid=$!
stop_drag_source() { kill "$drag_pid" 2>/dev/null || true; }
trap 'stop_drag_source; _pt_cleanup' EXIT
pt_wait_window "拖动文件"
source_window=$PT_WINDOW

# Press in the source, move over the grid in steps (each one a motion the
# drag follows), and release once the main window has taken the drag.
xdotool mousemove --window "$source_window" 90 75 mousedown 1
for x in 100 150 200 250 300; do
    xdotool mousemove --sync --window "$main" "$x" 200
done
taken() { grep -qx accepted "$PT_DIR/drag.log"; }
pt_wait_until "$PT_TIMEOUT" taken
xdotool mouseup 1

pt_wait_window "导入名片"
import_window=$PT_WINDOW
pt_focus "$import_window"
pt_key Return
# The message with the counts, once the import window has closed.
message_shown() {
    local id
    for id in $(xdotool search --onlyvisible --name '^导入名片$' 2>/dev/null); do
        [[ $id != "$import_window" ]] && return 0
    done
    return 1
}
pt_wait_until "$PT_TIMEOUT" message_shown
pt_focus "$(xdotool search --onlyvisible --name '^导入名片$' | grep -vx "$import_window" | head -n 1)"
pt_key Return

grep -qx dropped "$PT_DIR/drag.log" || pt_fail "the drag source says: $(cat "$PT_DIR/drag.log")"
stop_drag_source
pt_expect_eq "张三,李四,王五" "$(pt_sql "select group_concat(Name, ',') from Dept")" "names after the drop"
pt_expect_eq "南方电子厂" "$(pt_sql "select Dept from Dept where Name = '王五'")" "the vCard's card"

pt_focus "$main"
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
