#!/usr/bin/env bash
# namecards-db in a fresh folder: the demo card file beside the copied tool,
# the tool refusing to overwrite it, and file names that are not valid UTF-8.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

pt_install namecards-db --demo
cd "$PT_DIR" || pt_fail "cannot enter $PT_DIR"
pt_expect_eq "crm.mdb" "$(ls -A Date)" "files in Date"

live=$(pt_sql "select count(*) from Dept where del='否'")
((live >= 25)) || pt_fail "only $live live demo cards"
pt_expect_eq "|1
是|2" "$(pt_sql "select Del, count(*) from Dept where Del <> '否' group by Del order by Del")" \
    "cards flagged other than live"
pt_expect_eq "0" "$(pt_sql "select count(*) from Dept where Name is null or Name = ''")" \
    "demo cards without a name"

before=$(sha256sum Date/crm.mdb)
status=0
./namecards-db create Date/crm.mdb --demo >/dev/null 2>"$PT_DIR/stderr" || status=$?
pt_expect_eq 1 "$status" "exit status of create on an existing file"
grep -q "already exists" "$PT_DIR/stderr" || pt_fail "no clear message: $(cat "$PT_DIR/stderr")"
pt_expect_eq "$before" "$(sha256sum Date/crm.mdb)" "card file after the refused create"
pt_expect_eq "crm.mdb" "$(ls -A Date)" "files in Date after the refused create"

status=0
./namecards-db create >/dev/null 2>&1 || status=$?
pt_expect_eq 2 "$status" "exit status of create without FILE"

# File names are bytes: a folder and files whose names are not valid UTF-8.
mkdir $'cards\xff' || pt_fail "cannot make a folder with a non-UTF-8 name"
source=$'cards\xff/crm\xfe.mdb'
recovered=$'cards\xff/out\xe4.mdb'
./namecards-db create "$source" --demo >/dev/null || pt_fail "create on a non-UTF-8 name failed"
pt_expect_eq "$(pt_sql "select count(*) from Dept")" "$(sqlite3 "$source" "select count(*) from Dept")" \
    "cards in the file with a non-UTF-8 name"
status=0
./namecards-db check "$source" >"$PT_DIR/stdout" 2>&1 || status=$?
pt_expect_eq 1 "$status" "exit status of check on the demo file with its empty-flag card"
grep -q '^ID [0-9]*: Del is "", neither' "$PT_DIR/stdout" || pt_fail "check: $(cat "$PT_DIR/stdout")"
./namecards-db recover "$source" "$recovered" >/dev/null || pt_fail "recover on non-UTF-8 names failed"
pt_expect_eq "$(sqlite3 "$source" "select * from Dept order by ID")" \
    "$(sqlite3 "$recovered" "select * from Dept order by ID")" "cards recovered from an undamaged file"
pt_expect_eq "$(printf 'crm\xfe.mdb\nout\xe4.mdb')" "$(LC_ALL=C ls -A $'cards\xff')" \
    "files in the folder with a non-UTF-8 name"
