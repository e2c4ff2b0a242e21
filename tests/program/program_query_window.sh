#!/usr/bin/env bash
# Query windows beside the main window, under a window manager: a query window
# is a top-level window of its own, not kept in front of the main window.
# Activating the main window while a query window is up gives it the keyboard:
# a card typed after Alt+N is saved with exactly the typed values, and the
# query window's field box still shows "全部". With two query windows open,
# each can be activated in turn, and the main window comes back over both;
# closing the main window then ends the program.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
command -v xclip >/dev/null || pt_fail "xclip is not installed (scripts/install-deps.sh)"

main_title="澄岚名片管理系统"
pt_install namecards
pt_start_window_manager

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
xdotool windowactivate --sync "$main"

active_is() {
    [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]
}

# The window manager's stacking order, bottom to top, as decimal ids.
stacking() {
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^[^#]*# //; s/, /\n/g' |
        while read -r id; do printf '%d\n' "$id"; done
}

# Succeeds when window $1 lies above window $2.
above() {
    local order upper lower
    order=$(stacking)
    upper=$(grep -nx "$1" <<<"$order" | cut -d: -f1)
    lower=$(grep -nx "$2" <<<"$order" | cut -d: -f1)
    [[ -n $upper && -n $lower ]] && ((upper > lower))
}

# The visible query windows, one id a line.
query_windows() {
    xdotool search --onlyvisible --name '^查询$' 2>/dev/null || true
}

# Succeeds when a query window shows that is not among the ids in $1.
new_query() {
    [[ -n $(comm -13 <(sort <<<"$1") <(query_windows | sort)) ]]
}

# Opens one more query window from the main window and prints its id; $1
# holds the ids of the query windows already open.
open_query() {
    pt_key alt+q
    pt_wait_until "$PT_TIMEOUT" new_query "$1"
    comm -13 <(sort <<<"$1") <(query_windows | sort) | head -n 1
}

# The text of a query window's field box: a click into it, select all, copy.
field_box_text() {
    local window=$1
    xdotool windowactivate --sync "$window"
    pt_wait_until "$PT_TIMEOUT" active_is "$window"
    printf '' | xclip -selection clipboard
    # The field box's edit: group box at (8, 8), the box at (120, 19) in it.
    xdotool mousemove --window "$window" 150 38 click 1
    pt_key ctrl+a ctrl+c
    pt_wait_until "$PT_TIMEOUT" clipboard_filled
    xclip -o -selection clipboard
}

clipboard_filled() {
    [[ -n $(xclip -o -selection clipboard 2>/dev/null) ]]
}

query=$(open_query "")
[[ -n $query ]] || pt_fail "no query window came"
pt_wait_until "$PT_TIMEOUT" active_is "$query"
xprop -id "$query" WM_TRANSIENT_FOR | grep -q 'not found' ||
    pt_fail "the query window is a transient window: $(xprop -id "$query" WM_TRANSIENT_FOR)"
# The keyboard in the field box (two Tabs from the Query button): what the
# query window gets from now on shows there.
pt_key Tab Tab

# The window manager's activation gives the main window the keyboard and
# brings it over the query window.
xdotool windowactivate --sync "$main"
pt_wait_until "$PT_TIMEOUT" active_is "$main"
pt_wait_until "$PT_TIMEOUT" above "$main" "$query"

pt_key alt+n
pt_type "张三"               # name, focused by New
pt_key Tab
pt_type "北方仪器公司"       # company
pt_key Tab Tab Tab           # department, position, office phone
pt_type "010-62751234"
pt_key Tab Tab               # fax, company address
pt_type "北京市海淀路5号"
pt_key alt+s

saved() {
    [[ $(pt_sql "select count(*) from Dept") == 1 ]]
}
pt_wait_until "$PT_TIMEOUT" saved
pt_expect_eq "张三|北方仪器公司|<NULL>|<NULL>|010-62751234|<NULL>|北京市海淀路5号|否" \
    "$(pt_sql "select Name, Dept, Part, Job, JPhone, Fax, JAddress, Del from Dept")" \
    "the card typed in the main window"
pt_expect_eq "全部" "$(field_box_text "$query")" "the query window's field box"

# A second query window; each of the three windows can be activated in turn.
xdotool windowactivate --sync "$main"
pt_wait_until "$PT_TIMEOUT" active_is "$main"
second=$(open_query "$query")
[[ -n $second && $second != "$query" ]] || pt_fail "no second query window came"
pt_wait_until "$PT_TIMEOUT" active_is "$second"
for window in "$query" "$second" "$main" "$query" "$main" "$second"; do
    xdotool windowactivate --sync "$window"
    pt_wait_until "$PT_TIMEOUT" active_is "$window"
done
pt_wait_until "$PT_TIMEOUT" above "$second" "$main"
xdotool windowactivate --sync "$main"
pt_wait_until "$PT_TIMEOUT" active_is "$main"
pt_wait_until "$PT_TIMEOUT" above "$main" "$query"
pt_wait_until "$PT_TIMEOUT" above "$main" "$second"

pt_key alt+x
pt_wait_exit "$PT_TIMEOUT"
pt_expect_eq 0 "$PT_STATUS" "exit status"
echo "PASS: $PT_NAME"
