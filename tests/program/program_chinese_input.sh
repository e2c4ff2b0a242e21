#!/usr/bin/env bash
# Chinese typed the way users type it: through a real pinyin input method.
# fcitx5 runs on a private session bus with a private configuration in which
# pinyin is the second engine of the group, and `fcitx5-remote -o` switches it
# on. Pinyin typed into the office phone is refused; a long phrase committed
# into the name is cut to the name's twelve GBK bytes; in the query window
# committed text completes the field caption, the focus rule moves on to the
# content, and a committed city name is searched for.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

# shellcheck source=tests/program/pinyin-input.sh
source "$(dirname "$0")/pinyin-input.sh"

pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, City, Del) values
    ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '北京', '否'),
    ('李四', '东海船舶', '021-55550000', '上海市浦东大道1号', '上海', '否'),
    ('王五', '南方电子厂', '020-87654321', '广州市天河路8号', '广州', '否')"

main_title="澄岚名片管理系统"
pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"
pt_wait_until "$PT_TIMEOUT" im_contexts_grouped 1

pt_key alt+n
pinyin on
type_pinyin zhonghuarenmingongheguo # name, focused by New
pinyin off
pt_key Tab
pt_type "ACME"        # company
pt_key Tab Tab Tab    # department, position, office phone
pt_type "010"
pinyin on
type_pinyin bei
pinyin off
pt_key Tab Tab        # fax, company address
pt_type "No.1"
pt_key alt+s

saved() {
    [[ $(pt_sql "select count(*) from Dept") == 4 ]]
}
pt_wait_until 10 saved
name=$(pt_sql "select Name from Dept where Dept = 'ACME'")
pt_expect_eq "010" "$(pt_sql "select JPhone from Dept where Dept = 'ACME'")" "office phone"
[[ -n $name && 中华人民共和国 == "$name"* ]] || pt_fail "name: '$name' is not a prefix of 中华人民共和国"
bytes=$(printf '%s' "$name" | iconv -f UTF-8 -t GB18030 | wc -c)
((bytes <= 12)) || pt_fail "name: '$name' takes $bytes GBK bytes"

query_hidden() {
    ! xdotool search --onlyvisible --name '^查询$' >/dev/null 2>&1
}
focused_on() {
    [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]
}
# True when the query window's content box shows the focus frame: the style
# draws it in the blue of the highlight where an unfocused box has grey. The
# box is declared at 268,19 in the group box at 8,8; its left edge is read.
# Keys typed before the focus gets there would go to the input method's
# composition in the field box, which the move of the focus drops.
content_focused() {
    import -window "$query" -crop 1x16+276+30 +repage txt:- 2>/dev/null |
        sed -n 's/.*: (\([0-9]*\),[0-9]*,\([0-9]*\)).*/\1 \2/p' |
        awk '$2 - $1 > 60 { blue = 1 } END { exit !blue }'
}
pt_key alt+q
pt_wait_window "查询"
query=$PT_WINDOW
pt_wait_until "$PT_TIMEOUT" focused_on "$query"
pt_wait_until "$PT_TIMEOUT" im_contexts_grouped 2
pt_key Tab Tab         # the field box, its text selected
pinyin on
type_pinyin chengshi   # 城市, a caption; the focus moves to the content
pt_wait_until "$PT_TIMEOUT" content_focused
type_pinyin shanghai
pinyin off
pt_key alt+q
pt_wait_until "$PT_TIMEOUT" query_hidden

# The search listed the Shanghai card alone and made it the current one:
# Modify and Save change that card.
pt_focus "$main"
pt_key alt+m End
pt_type "1"
pt_key alt+s
changed() {
    [[ $(pt_sql "select group_concat(Name) from Dept where Name like '%1'") == "李四1" ]]
}
pt_wait_until "$PT_TIMEOUT" changed

pt_focus "$main"
pt_key alt+x
pt_wait_exit "$PT_TIMEOUT"
pt_expect_eq 0 "$PT_STATUS" "exit status"
