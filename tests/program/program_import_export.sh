#!/usr/bin/env bash
# 导入名片… and 导出名片… with real input. A right click on the grid opens
# the card menu and the item is chosen from the keyboard; the file's path is
# typed into Qt's own file dialog and confirmed. The import window then shows
# the file's cards and Return imports them: the card file holds them and the
# window lists them. The export window's Return asks for the file to write,
# and the file holds the live cards as CSV with the program's captions.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

main_title="澄岚名片管理系统"
pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, Del)
    values ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '否')"
source_csv="$PT_DIR/来源/名片.csv"
mkdir -p "$(dirname "$source_csv")"
printf '姓名,单位名称,办公电话\n李四,东海船舶,021-55550000\n王五,南方电子厂,020-87654321\n' \
    >"$source_csv"
exported="$PT_DIR/导出/全部.csv"
mkdir -p "$(dirname "$exported")"

# The visible windows titled $1 other than the window $2.
other_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        [[ $id == "$2" ]] || { echo "$id"; return 0; }
    done
    return 1
}
# Waits for a window titled $1 other than the window $2, and focuses it.
focus_next_window() {
    local found
    pt_wait_until "$PT_TIMEOUT" other_window "$1" "$2" ||
        pt_fail "no other window '$1' showed"
    found=$(other_window "$1" "$2")
    PT_WINDOW=$found
    pt_focus "$found"
}
gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"

# Import: the file dialog, then the import window with the same caption.
xdotool mousemove --window "$main" 200 40 click 3
pt_menu_choose "导入名片…"
pt_wait_window "导入名片"
dialog=$PT_WINDOW
pt_focus "$dialog"
pt_type "$source_csv"
pt_key Return
focus_next_window "导入名片" "$dialog"
import_window=$PT_WINDOW
pt_key Return
# The message that says how many cards came in, over the closed window.
focus_next_window "导入名片" "$import_window"
pt_key Return
pt_wait_until "$PT_TIMEOUT" gone "导入名片"

pt_expect_eq "张三,李四,王五" "$(pt_sql "select group_concat(Name, ',') from Dept")" "names after import"
pt_expect_eq "东海船舶|021-55550000|否" \
    "$(pt_sql "select Dept, JPhone, Del from Dept where Name = '李四'")" "the imported card"

# Export: the export window, then the save dialog with the same caption.
pt_focus "$main"
xdotool mousemove --window "$main" 200 40 click 3
pt_menu_choose "导出名片…"
pt_wait_window "导出名片"
export_window=$PT_WINDOW
pt_focus "$export_window"
pt_key Return
focus_next_window "导出名片" "$export_window"
pt_type "$exported"
pt_key Return
written() { [[ -s $exported ]]; }
pt_wait_until "$PT_TIMEOUT" written
focus_next_window "导出名片" "$export_window"
pt_key Return
pt_wait_until "$PT_TIMEOUT" gone "导出名片"

pt_expect_eq 4 "$(wc -l <"$exported")" "lines of the exported file"
grep -q '王五,南方电子厂' "$exported" || pt_fail "the exported file lacks 王五: $(cat "$exported")"

pt_focus "$main"
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
