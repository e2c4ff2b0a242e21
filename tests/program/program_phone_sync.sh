#!/usr/bin/env bash
# 与手机同步… with real input against the test run's CardDAV server: the card
# menu opens the sync window, the server's address is typed, the user's
# Chinese name comes through a real pinyin input method (fcitx5), then the
# password; the first sync goes both ways with Return (立即同步 is the default
# button). The phone's card comes into the card file, this file's card goes
# to the server, and a card the phone changes afterwards comes after a second
# 立即同步.
#   program_phone_sync.sh BIN_DIR
# The test server's folder comes in NAMECARDS_CARDDAV_SERVER.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
[[ -n ${NAMECARDS_CARDDAV_SERVER:-} ]] || pt_fail "NAMECARDS_CARDDAV_SERVER is not set"
command -v curl >/dev/null || pt_fail "curl is not installed (scripts/install-deps.sh)"

# shellcheck source=tests/program/pinyin-input.sh
source "$(dirname "$0")/pinyin-input.sh"

server=$(cat "$NAMECARDS_CARDDAV_SERVER/url")
# A user of this test's own: 名片 and a number, so that runs do not meet.
number=$(basename "$PT_DIR" | tr -dc '0-9' | head -c 6)
number=${number:-$RANDOM}
user="名片$number"
password="sync-$number"
echo "$user:$password" >>"$NAMECARDS_CARDDAV_SERVER/users"
# The user's name in the address, percent-encoded (Radicale runs on Python).
book="${server}$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' \
    "$user")/cards/"
phone() { # METHOD PATH-IN-BOOK [BODY]
    curl -s -o /dev/null -w '%{http_code}' -u "$user:$password" -X "$1" \
        -H 'Content-Type: text/vcard; charset=utf-8' ${3:+--data-binary "$3"} "$book$2"
}
made=$(curl -s -o /dev/null -w '%{http_code}' -u "$user:$password" -X MKCOL \
    -H 'Content-Type: application/xml' --data '<?xml version="1.0"?>
<mkcol xmlns="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype>
<collection/><CR:addressbook/></resourcetype></prop></set></mkcol>' "$book")
pt_expect_eq 201 "$made" "the address book made"
card() { # FN
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-li\r\nFN:%s\r\nN:%s;;;;\r\nTEL;TYPE=CELL:13912345678\r\nEND:VCARD\r\n' "$1" "$1"
}
pt_expect_eq 201 "$(phone PUT li.vcf "$(card 李四)")" "the phone's card"

main_title="澄岚名片管理系统"
pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, Del) values ('张三', '北方仪器公司', '010-62751234', '否')"
export XDG_CONFIG_HOME=$PT_DIR/config
pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"
pt_wait_until "$PT_TIMEOUT" im_contexts_grouped 1

xdotool mousemove --window "$main" 200 40 click 3
pt_menu_choose "与手机同步…"
pt_wait_window "与手机同步"
sync_window=$PT_WINDOW
pt_focus
pt_type "$server"
pt_key Tab
pinyin on
type_pinyin mingpian
pinyin off
pt_type "$number"
pt_key Tab
pt_type "$password"
# Alt+O moves to 两者都要 but checks it only when Qt's 100 ms click animation
# ends, after a Return typed at once; Space checks the focused button there
# and then.
pt_key alt+o space Return

arrived() {
    [[ $(pt_sql "select count(*) from Dept where Name = '李四' and Moblio = '13912345678'") == 1 ]]
}
pt_wait_until "$PT_TIMEOUT" arrived
sent() {
    [[ $(curl -s -u "$user:$password" -X PROPFIND -H 'Depth: 1' "$book" | grep -o '\.vcf<' | wc -l) == 2 ]]
}
pt_wait_until "$PT_TIMEOUT" sent
pt_expect_eq 2 "$(pt_sql "select count(*) from CardSync where ETag is not null")" "cards paired"

# The phone renames 李四; a second 立即同步 brings it.
pt_expect_eq 201 "$(phone PUT li.vcf "$(card 李思)")" "the phone's change"
pt_focus "$sync_window"
pt_key Return
renamed() {
    [[ $(pt_sql "select group_concat(Name, ',') from Dept where Del = '否' order by ID") == "张三,李思" ]]
}
pt_wait_until "$PT_TIMEOUT" renamed

pt_key Escape
pt_focus "$main"
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
echo "PASS: $PT_NAME"
