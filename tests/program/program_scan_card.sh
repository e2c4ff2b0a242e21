#!/usr/bin/env bash
# 扫描名片… with real input: the card menu from the keyboard, the picture of a
# card named in Qt's own file dialog, the recognised card shown in add mode
# beside its 名片图像 window, 保存 with Alt+S. The card and its picture are
# then in the card file.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
draw=$2

main_title="澄岚名片管理系统"
pt_install namecards
picture="$PT_DIR/card.png"
"$draw" "$picture" 姓名=欧阳明远 单位名称=杭州青岚丝绸有限公司 职务=销售总监 \
    办公电话=0571-87654321 "单位地址=杭州市西湖区文三路 398 号" 城市=杭州 \
    E_mail=mingyuan@qinglan.com 移动电话=13957112345 ||
    pt_fail "could not draw the card"

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"

xdotool mousemove --window "$main" 200 40 click 3
pt_menu_choose "扫描名片…"
pt_wait_window "扫描名片"
pt_focus
pt_type "$picture"
pt_key Return

pt_wait_window "名片图像"
# Add mode puts the focus in the name's edit: its text is what was read.
pt_focus "$main"
pt_key ctrl+a ctrl+c
name_shown() {
    [[ $(xclip -o -selection clipboard 2>/dev/null) == "欧阳明远" ]]
}
pt_wait_until "$PT_TIMEOUT" name_shown
[[ $(pt_sql "select count(*) from Dept") == 0 ]] || pt_fail "a card was saved before 保存"

pt_key alt+s
saved() {
    [[ $(pt_sql "select count(*) from CardImage" 2>/dev/null) == 1 ]]
}
pt_wait_until "$PT_TIMEOUT" saved
pt_expect_eq "欧阳明远|杭州青岚丝绸有限公司|销售总监|0571-87654321|杭州市西湖区文三路 398 号|杭州|mingyuan@qinglan.com|13957112345|否" \
    "$(pt_sql "select Name, Dept, Job, JPhone, JAddress, City, E_Mail, Moblio, Del from Dept")" \
    "the saved card"
pt_expect_eq "1|FFD8FF|1" \
    "$(pt_sql "select i.ID = d.ID, hex(substr(i.Picture, 1, 3)), length(i.Picture) <= 204800
               from CardImage i join Dept d")" "its picture"

pt_focus "$main"
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
