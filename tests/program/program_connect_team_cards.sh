#!/usr/bin/env bash
# 连接团队名片库… with real input: a right click on the grid opens the card
# menu, the item is chosen from the keyboard, and the server's fields are typed
# into the window: the test server's socket folder as the server, the port
# left at its default, a database, a role and its password; Return connects.
# The window then shows the server's first card (copied out of its name edit),
# and a change saved from the window reaches the server while the card file
# stays as it was. Nothing is remembered, so no keyring is asked.
#   program_connect_team_cards.sh BIN_DIR TEAM_TABLE_TOOL
# The test server's folder comes in NAMECARDS_PG_SERVER.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
team_table=$2
[[ -n ${NAMECARDS_PG_SERVER:-} ]] || pt_fail "NAMECARDS_PG_SERVER is not set"
for tool in psql xclip; do
    command -v "$tool" >/dev/null || pt_fail "$tool is not installed (scripts/install-deps.sh)"
done

suffix=$(basename "$PT_DIR" | tr -dc 'a-zA-Z0-9' | tr '[:upper:]' '[:lower:]')
database=team_$suffix
role=colleague_$suffix
password="it's a \\ pass"
host=$(readlink -f "$NAMECARDS_PG_SERVER")
server="host=$host port=5432 user=postgres"
finish() {
    psql -q "$server dbname=postgres" -c "drop database if exists $database with (force)" \
        -c "drop role if exists $role" >/dev/null 2>&1 || true
    _pt_cleanup
}
trap finish EXIT
team_sql() {
    psql -qAtX "$server dbname=$database" -c "$1"
}

psql -q "$server dbname=postgres" -c "create database $database" \
    -c "create role $role login password '${password//\'/\'\'}' in role password_login" \
    >/dev/null || pt_fail "could not create the database and the role"
"$team_table" "$server dbname=$database" || pt_fail "could not create table Dept"
team_sql "grant select, insert, update on Dept to $role;
    insert into Dept (Name, Dept, JPhone, JAddress) values
        ('服务器甲', '澄岚公司', '010-62751234', '北京市海淀路5号'),
        ('服务器乙', '澄岚公司', '021-55550000', '上海市浦东大道1号')" >/dev/null ||
    pt_fail "could not fill table Dept"

main_title="澄岚名片管理系统"
pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, Del)
    values ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '否')"
export XDG_CONFIG_HOME=$PT_DIR/config
pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_focus "$main"

xdotool mousemove --window "$main" 200 40 click 3
pt_menu_choose "连接团队名片库…"
pt_wait_window "连接团队名片库"
pt_focus
# Server, port (its default stays), database, user, password; Return presses
# the default button, 连接.
pt_type "$host"
pt_key Tab Tab
pt_type "$database"
pt_key Tab
pt_type "$role"
pt_key Tab
pt_type "$password"
pt_key Return

connected() {
    [[ $(team_sql "select count(*) from pg_stat_activity
        where datname = '$database' and usename = '$role'") -ge 1 ]]
}
pt_wait_until "$PT_TIMEOUT" connected
gone() {
    ! xdotool search --onlyvisible --name '^连接团队名片库$' >/dev/null 2>&1
}
pt_wait_until "$PT_TIMEOUT" gone

# The current card is the server's first: its name, copied from the edit.
pt_focus "$main"
printf '' | xclip -selection clipboard
pt_key alt+m
pt_key ctrl+a ctrl+c
clipboard_filled() {
    [[ -n $(xclip -o -selection clipboard 2>/dev/null) ]]
}
pt_wait_until "$PT_TIMEOUT" clipboard_filled
pt_expect_eq "服务器甲" "$(xclip -o -selection clipboard)" "the card the window shows"
pt_type "赵六"
pt_key alt+s
renamed() {
    [[ $(team_sql "select string_agg(Name, ',' order by ID) from Dept") == "赵六,服务器乙" ]]
}
pt_wait_until "$PT_TIMEOUT" renamed
pt_expect_eq "张三" "$(pt_sql "select group_concat(Name, ',') from Dept")" "the card file"
[[ ! -e $XDG_CONFIG_HOME/namecards/namecards.conf ]] ||
    ! grep -q "$database" "$XDG_CONFIG_HOME/namecards/namecards.conf" ||
    pt_fail "a connection not to be remembered was remembered"

pt_focus "$main"
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
echo "PASS: $PT_NAME"
