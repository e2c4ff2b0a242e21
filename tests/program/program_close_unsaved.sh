#!/usr/bin/env bash
# Closing the window with Alt+F4 while a new card is being typed: the program
# asks whether to save it; answering Yes (the default, Enter) saves the card
# and ends the program with status 0.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

pt_install namecards

# Alt+F4 is the window manager's key.
pt_start_window_manager

pt_start "$PT_DIR/namecards"
pt_wait_window "澄岚名片管理系统"
xdotool windowactivate --sync "$PT_WINDOW"

pt_key alt+n
pt_type "张三"               # name, focused by New
pt_key Tab
pt_type "北方仪器公司"       # company
pt_key Tab Tab Tab           # department, position, office phone
pt_type "010-62751234"
pt_key Tab Tab               # fax, company address
pt_type "北京市海淀路5号"
# The window manager takes Alt+F4 from the keyboard, and a key can be lost
# while it grabs its keys again after the keyboard map changed (pt_type binds
# keycodes): press again until the question shows, a few times at most.
question_shown() {
    xdotool search --onlyvisible --name '^Namecards$' >/dev/null 2>&1
}
for _ in 1 2 3; do
    pt_key alt+F4
    deadline=$((SECONDS + 5))
    until question_shown || ((SECONDS >= deadline)); do sleep 0.1; done
    question_shown && break
done

pt_wait_window "Namecards"   # the question, captioned with the program's title
xdotool windowactivate --sync "$PT_WINDOW"
pt_key Return
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status after saving on close"

pt_expect_eq "张三|北方仪器公司|010-62751234|北京市海淀路5号|否" \
    "$(pt_sql "select Name, Dept, JPhone, JAddress, Del from Dept")" \
    "the card saved on close"
echo "PASS: $PT_NAME"
