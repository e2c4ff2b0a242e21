#!/usr/bin/env bash
# An old program's Access card file at the program's path: the program asks
# whether to convert it, 是 is answered from the keyboard, the window then
# lists the converted cards and saves into the new file, and the old file
# lies beside it, byte for byte, under its backup name. The test uses the
# customers of the Jet 3 sample nwind.mdb through the tests' own table hook,
# since no program here writes an Access file with the old program's table.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
nwind=$(pt_access_sample nwind.mdb)

main_title="澄岚名片管理系统"
box_title="Namecards"
pt_install namecards
card_file=$(pt_card_file)
cp "$nwind" "$card_file"
chmod u+w "$card_file"
# The customers as mdb-export counts them: its records, less the header.
records=$(mdb-export -R $'\x1e' "$nwind" Customers | tr -cd '\036' | wc -c)
customers=$((records - 1))
export NAMECARDS_TEST_ACCESS_TABLE=Customers

box_gone() {
    ! xdotool search --onlyvisible --name "^$box_title\$" 2>/dev/null | grep -qx "$1"
}

pt_start "$PT_DIR/namecards"
pt_wait_window "$box_title"
question=$PT_WINDOW
pt_focus "$question"
pt_key Return
pt_wait_until "$PT_TIMEOUT" box_gone "$question"

# Values too long for the new columns were cut: a second box says so.
pt_wait_window "$box_title"
pt_focus
pt_key Return

pt_wait_window "$main_title"
main=$PT_WINDOW
pt_wait_until "$PT_TIMEOUT" pt_holds_open "$card_file"
pt_expect_eq "$(sha256sum <"$nwind")" "$(sha256sum <"$card_file.access-backup")" "the backup"
pt_expect_eq "$customers" "$(pt_sql "select count(*) from Dept")" "cards converted"
pt_expect_eq "Maria Anders|Alfreds Futterkiste|否" \
    "$(pt_sql "select Name, Dept, Del from Dept where ID = 1")" "the first card"

# The current card is the first customer: modifying it writes the new file.
pt_focus "$main"
pt_key alt+m
pt_type "玛丽亚"
pt_key alt+s
renamed() { [[ $(pt_sql "select Name from Dept where ID = 1") == "玛丽亚" ]]; }
pt_wait_until "$PT_TIMEOUT" renamed

pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
echo "PASS: $PT_NAME"
