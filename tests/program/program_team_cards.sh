#!/usr/bin/env bash
# Two namecards processes on one team database: a card saved in one becomes,
# within two seconds and with no action in the other, the card the other shows
# (its list was empty) and its count, so that the other can delete it. The
# count panel is read as pixels: the other window's status bar must come to
# match that of the window that saved, which counts the card itself.
#   program_team_cards.sh BIN_DIR TEAM_TABLE_TOOL
# The test server's folder comes in NAMECARDS_PG_SERVER.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
team_table=$2
[[ -n ${NAMECARDS_PG_SERVER:-} ]] || pt_fail "NAMECARDS_PG_SERVER is not set"
command -v psql >/dev/null || pt_fail "psql is not installed (scripts/install-deps.sh)"

database=team_$(basename "$PT_DIR" | tr -dc 'a-zA-Z0-9' | tr 'A-Z' 'a-z')
server="host=$NAMECARDS_PG_SERVER port=5432 user=postgres"
cards="$server dbname=$database"
second=
finish() {
    if [[ -n $second ]]; then
        kill "$second" 2>/dev/null || true
        wait "$second" 2>/dev/null || true
    fi
    psql -q "$server dbname=postgres" -c "drop database if exists $database with (force)" \
        >/dev/null 2>&1 || true
    _pt_cleanup
}
trap finish EXIT
team_sql() {
    psql -qAtX "$cards" -c "$1"
}

psql -q "$server dbname=postgres" -c "create database $database" >/dev/null ||
    pt_fail "could not create the database"
"$team_table" "$cards" || pt_fail "could not create table Dept"

pt_install namecards
pt_start "$PT_DIR/namecards" "$cards"
pt_wait_window "澄岚名片管理系统"
first=$PT_WINDOW
(cd "$PT_DIR" && exec "$PT_DIR/namecards" "$cards") >"$PT_DIR/second.log" 2>&1 &
second=$!
other_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^澄岚名片管理系统$' 2>/dev/null); do
        [[ $id == "$first" ]] || { echo "$id"; return 0; }
    done
    return 1
}
pt_wait_until 30 other_window >/dev/null
other=$(other_window)
# One above the other, so that neither hides the other's status bar: both
# made as low as the screen needs, which only shortens the list.
width=$(xdotool getwindowgeometry --shell "$first" | sed -n 's/^WIDTH=//p')
xdotool windowsize "$first" "$width" 500 windowmove "$first" 0 0 \
    windowsize "$other" "$width" 500 windowmove "$other" 0 512
placed() {
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$other")
    [[ $(sed -n 's/^Y=//p' <<<"$geometry") == 512 && $(sed -n 's/^HEIGHT=//p' <<<"$geometry") == 500 ]]
}
pt_wait_until 10 placed
pt_settled_screenshot "$PT_DIR/other-empty.png" "$other"
pt_status_bar "$other" >"$PT_DIR/empty.rgb"
pt_wait_until 10 pt_status_bar_is "$first" "$PT_DIR/empty.rgb"

pt_focus "$first"
pt_key alt+n
pt_type "Zhang San"
pt_key Tab
pt_type "Acme"
pt_key Tab Tab Tab
pt_type "010-62751234"
pt_key Tab Tab
pt_type "Road 1"
pt_key alt+s
saved() {
    [[ $(team_sql "select count(*) from Dept") == 1 ]]
}
pt_wait_until 10 saved
start=$SECONDS
counts_card() {
    ! pt_status_bar_is "$first" "$PT_DIR/empty.rgb"
}
pt_wait_until 10 counts_card
pt_status_bar "$first" >"$PT_DIR/one.rgb"
pt_wait_until 2 pt_status_bar_is "$other" "$PT_DIR/one.rgb"
echo "the other window counted the card within $((SECONDS - start)) s"

# The other window only listens: its Delete finds a card to delete once the
# notice has put the card into its list.
start=$SECONDS
pt_focus "$other"
asked() {
    pt_key alt+d
    xdotool search --onlyvisible --name '^删除名片$' >/dev/null 2>&1
}
pt_wait_until 2 asked
pt_wait_window "删除名片"
pt_focus
pt_key y
pt_wait_window "删除成功提示"
pt_focus
pt_key Return
pt_expect_eq "Zhang San|是" "$(team_sql "select Name, Del from Dept")" "the card the other deleted"
echo "the other window listed the card within $((SECONDS - start)) s"

pt_focus "$first"
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status of the first window"

pt_focus "$other"
pt_key alt+x
status=0
wait "$second" || status=$?
second=
pt_expect_eq 0 "$status" "exit status of the other window"
