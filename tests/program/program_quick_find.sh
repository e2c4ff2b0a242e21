#!/usr/bin/env bash
# The find box through a real pinyin input method: Ctrl+F opens it, pinyin
# typed into it and committed by fcitx5 narrows the list, and the count panel
# shows the number found; Escape lists every card again with its count, and
# the card found stays current. The count panel is read as pixels: the
# status bar is compared with that of the program over a card file holding
# exactly the number of cards the find should list. fcitx5 runs through
# pinyin-input.sh, on a private bus with a fresh configuration.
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
one_card="$PT_DIR/one.mdb"
"$PT_BIN/namecards-db" create "$one_card" >/dev/null || pt_fail "could not create $one_card"
sqlite3 "$one_card" "insert into Dept (Name, Dept, JPhone, JAddress, City, Del) values
    ('赵六', '西山书店', '010-88886666', '北京市西山路1号', '北京', '否')"

main_title="澄岚名片管理系统"

# The status bar of a list of one card.
pt_start "$PT_DIR/namecards" "$one_card"
pt_wait_window "$main_title"
pt_settled_screenshot "$PT_DIR/one.png"
pt_status_bar "$PT_WINDOW" >"$PT_DIR/one-card.rgb"
pt_focus "$PT_WINDOW"
pt_key alt+x
pt_wait_exit "$PT_TIMEOUT"

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_settled_screenshot "$PT_DIR/three.png"
pt_status_bar "$main" >"$PT_DIR/three-cards.rgb"
cmp -s "$PT_DIR/one-card.rgb" "$PT_DIR/three-cards.rgb" &&
    pt_fail "the status bar does not tell one card from three"
pt_focus "$main"
pt_wait_until "$PT_TIMEOUT" im_contexts_grouped 1

pt_key ctrl+f
pinyin on
type_pinyin beijing # 北京: the city and address of 张三 alone
pinyin off
pt_wait_until "$PT_TIMEOUT" pt_status_bar_is "$main" "$PT_DIR/one-card.rgb"

pt_key Escape
pt_wait_until "$PT_TIMEOUT" pt_status_bar_is "$main" "$PT_DIR/three-cards.rgb"

# The card found is still the current one: Modify and Save change it.
pt_key alt+m End
pt_type "1"
pt_key alt+s
changed() {
    [[ $(pt_sql "select group_concat(Name) from Dept where Name like '%1'") == "张三1" ]]
}
pt_wait_until "$PT_TIMEOUT" changed

pt_focus "$main"
pt_key alt+x
pt_wait_exit "$PT_TIMEOUT"
pt_expect_eq 0 "$PT_STATUS" "exit status"
